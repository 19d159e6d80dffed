/*
 * Picks and starts the desktop's sound settings program. SoundSettingsCommand chooses an argument
 * list by asking the caller's isInstalled predicate about each candidate, so the choice depends
 * only on that predicate. StartProgram launches the list through GLib without waiting for it.
 */
#include "app/core/SoundSettings.h"

#include <glib.h>

const wchar_t* const kNoSoundSettingsText =
    L"No sound settings program was found.\r\n"
    L"Please install pavucontrol or the sound settings of your desktop.";

std::vector<std::string> SoundSettingsCommand(SoundPanel panel,
                                              const std::function<bool(const std::string&)>& isInstalled) {
    // pavucontrol is preferred over every control centre. Properties falls through to the last
    // tab; Playback, for example, gives {"pavucontrol", "--tab=3"}.
    if (isInstalled("pavucontrol")) {
        // Its tabs: 3 output devices, 4 input devices, 5 configuration.
        const char* tab = panel == SoundPanel::Recording ? "--tab=4" : panel == SoundPanel::Playback ? "--tab=3"
                                                                                                    : "--tab=5";
        return {"pavucontrol", tab};
    }
    // Tried in this order. The first entry whose program (c[0]) is installed wins and is returned
    // with its arguments as listed.
    const std::vector<std::vector<std::string>> centres = {
        {"gnome-control-center", "sound"},
        {"cinnamon-settings", "sound"},
        {"kcmshell5", "kcm_pulseaudio"},
        {"mate-volume-control"},
    };
    for (const auto& c : centres)
        if (isInstalled(c[0])) return c;
    // An empty list means none was found, and StartProgram returns false for it.
    return {};
}

bool IsProgramInstalled(const std::string& name) {
    // The result is a newly allocated full path or null. It is freed at once because only its
    // presence matters.
    gchar* found = g_find_program_in_path(name.c_str());
    const bool ok = found != nullptr;
    g_free(found);
    return ok;
}

bool StartProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<gchar*> args;
    // The c_str pointers stay valid for the synchronous spawn call because argv outlives it.
    // GLib's argv type is non-const, hence the cast, and the list must end with a null.
    for (const std::string& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
    args.push_back(nullptr);
    GError* error = nullptr;
    // A null working directory and environment mean the child inherits ours. G_SPAWN_SEARCH_PATH
    // finds argv[0] on PATH. No pid is asked for, so nothing waits on the child.
    const gboolean ok = g_spawn_async(nullptr, args.data(), nullptr,
                                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                               G_SPAWN_STDERR_TO_DEV_NULL),
                                      nullptr, nullptr, nullptr, &error);
    // The error's text is dropped; only success or failure is reported.
    if (error) g_error_free(error);
    return ok != FALSE;
}
