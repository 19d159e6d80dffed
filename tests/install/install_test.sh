#!/bin/bash
# The program as a desktop gets it: `cmake --install` of the build into a
# temporary prefix, then the program started by its desktop entry's
# command on the test display.  It must show its main window with the
# libraries of its own installed folder (not the build tree's), and close
# cleanly on SIGTERM, having printed nothing.
#
# usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp="$(mktemp -d /tmp/vr-install-test.XXXXXX)"
pid=""
cleanup() {
  if [[ -n "$pid" ]]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf -- "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
: "${DISPLAY:?the test display is missing (run under scripts/harness)}"
: "${PULSE_SERVER:?the test sound server is missing (run under scripts/harness)}"

prefix="$tmp/usr"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

folder="$prefix/lib/veltrisco-recorder"
for f in bin/veltrisco-recorder lib/veltrisco-recorder/Recorder lib/veltrisco-recorder/help.html \
         lib/veltrisco-recorder/libvrmsgslot.so lib/veltrisco-recorder/libvrwmf.so \
         lib/veltrisco-recorder/libvrwmfav.so lib/veltrisco-recorder/libvrffparts.so \
         lib/veltrisco-recorder/libvrlame.so lib/veltrisco-recorder/libasfcodec8.so \
         lib/veltrisco-recorder/libasfcodec9.so lib/veltrisco-recorder/libasfcodec10.so \
         lib/veltrisco-recorder/libasfcodec11.so share/applications/veltrisco-recorder.desktop \
         share/icons/hicolor/scalable/apps/veltrisco-recorder.svg \
         share/icons/hicolor/48x48/apps/veltrisco-recorder.png \
         share/icons/hicolor/128x128/apps/veltrisco-recorder.png \
         share/icons/hicolor/256x256/apps/veltrisco-recorder.png \
         share/doc/veltrisco-recorder/README.md; do
  [[ -e "$prefix/$f" ]] || fail "$f was not installed"
done
desktop-file-validate "$prefix/share/applications/veltrisco-recorder.desktop" ||
  fail "the desktop entry is not valid"

# Nothing installed points back into the build tree.
for f in "$folder"/Recorder "$folder"/*.so; do
  if readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$(basename "$f") still looks for libraries in $build"
  fi
done

# The desktop entry's command, found through PATH as a desktop finds it.
exec_line="$(sed -n 's/^Exec=//p' "$prefix/share/applications/veltrisco-recorder.desktop")"
icon="$(sed -n 's/^Icon=//p' "$prefix/share/applications/veltrisco-recorder.desktop")"
[[ -e "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "icon $icon not installed"
mkdir -p "$tmp/config"
export XDG_CONFIG_HOME="$tmp/config" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
cd "$tmp"
PATH="$prefix/bin:$PATH" $exec_line >"$tmp/program.log" 2>&1 &
pid=$!

# Its main window, within a bounded wait (the sanitizer build starts slowly
# on a loaded machine).
window=""
for ((i = 0; i < 600; i++)); do
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/program.log" >&2; fail "the installed program ended at start"; }
  window="$(xdotool search --onlyvisible --pid "$pid" --name '^Veltrisco Recorder$' 2>/dev/null | head -n 1 || true)"
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { cat "$tmp/program.log" >&2; fail "the installed program showed no main window"; }

# The libraries it runs with are the installed ones.  The splash screen
# shows first and carries the program's name too, and the WMA libraries are
# bound after it: give them a bounded while to be mapped.
maps=""
for ((i = 0; i < 100; i++)); do
  maps="$(cat "/proc/$pid/maps")"
  missing=""
  for lib in libvrmsgslot.so libasfcodec11.so libvrwmf.so; do
    grep -qF "$folder/$lib" <<<"$maps" || missing+=" $lib"
  done
  [[ -z "$missing" ]] && break
  sleep 0.1
done
if [[ -n "$missing" ]]; then
  echo "the program's own libraries it has mapped:" >&2
  grep -oE '/[^ ]*lib(vr|asf)[^ ]*\.so' <<<"$maps" | sort -u >&2 || true
  cat "$tmp/program.log" >&2
  fail "not loaded from $folder:$missing"
fi
if grep -qF "$build/" <<<"$maps"; then fail "the installed program loaded a file of the build tree"; fi

kill -TERM "$pid"
status=""
for ((i = 0; i < 300; i++)); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
[[ -n "$status" ]] || fail "the installed program did not end on SIGTERM"
pid=""
[[ "$status" == 0 ]] || { cat "$tmp/program.log" >&2; fail "the installed program exited with status $status"; }
# A start and a close print nothing.
if [[ -s "$tmp/program.log" ]]; then
  cat "$tmp/program.log" >&2
  fail "the program wrote the above to its standard output or error"
fi
echo "installed into $prefix, started, closed: ok"
