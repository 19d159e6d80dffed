"""ID3 peer of the MP3 tag tests, over mutagen.

  id3peer.py dump FILE
      prints the tags as tab-separated UTF-8 lines:
        v2 <major version>
        frame <id> <encoding> <description> <text>     (one per frame)
        v1 <field> <value>                             (title, artist,
                                 album, year, comment, track, genre)
  id3peer.py write FILE VERSION ENCODING FIELDS_JSON
      replaces the file's ID3v2 tag with one of version 3 or 4 whose text
      frames use ENCODING (0 to 3); FIELDS_JSON maps frame ids to texts.
      An ID3v1 tag is kept as it was.
  id3peer.py others FILE VARIANT
      gives the file (which has no ID3v2 tag) one that holds, beside the
      title "Before", the frames other taggers add: a picture, a user text,
      lyrics, a rating and the encoder's name.  VARIANT: v22, v23 or v24,
      with "u" appended for an unsynchronised tag, "f" for a 2.4 tag with
      a footer, "p" for a 2.4 tag whose frame sizes are plain 32-bit
      numbers (as some taggers wrote them) instead of sync-safe ones.
  id3peer.py others-dump FILE
      prints the tag's version, its title and those frames (the picture as
      a digest of its bytes), one per line.
"""
import hashlib
import json
import struct
import sys

from mutagen import id3


def dump(path):
    out = {"v2": None, "v1": None}
    try:
        tag = id3.ID3(path, translate=False, load_v1=False)
        frames = []
        for f in tag.values():
            item = {"id": f.FrameID, "encoding": int(getattr(f, "encoding", -1))}
            if isinstance(f, id3.WXXX):
                item["text"] = f.url
                item["desc"] = f.desc
            elif isinstance(f, (id3.COMM, id3.USLT)):
                item["text"] = f.text if isinstance(f.text, str) else "\n".join(f.text)
                item["desc"] = f.desc
                item["lang"] = f.lang
            elif hasattr(f, "text"):
                item["text"] = "/".join(str(t) for t in f.text)
            frames.append(item)
        out["v2"] = {"version": list(tag.version), "frames": frames}
    except id3.ID3NoHeaderError:
        pass
    with open(path, "rb") as fh:
        fh.seek(0, 2)
        if fh.tell() >= 128:
            fh.seek(-128, 2)
            raw = fh.read(128)
            if raw[:3] == b"TAG":
                def s(b):
                    return b.split(b"\0", 1)[0].decode("latin-1")
                comment = raw[97:127]
                track = comment[29] if comment[28] == 0 else 0
                out["v1"] = {"title": s(raw[3:33]), "artist": s(raw[33:63]),
                             "album": s(raw[63:93]), "year": s(raw[93:97]),
                             "comment": s(comment[:28] if comment[28] == 0 else comment),
                             "track": track, "genre": raw[127]}
    lines = []
    if out["v2"]:
        lines.append("v2\t%d" % out["v2"]["version"][1])
        for f in out["v2"]["frames"]:
            lines.append("frame\t%s\t%d\t%s\t%s" % (f["id"], f["encoding"], f.get("desc", ""), f.get("text", "")))
    if out["v1"]:
        for k, v in out["v1"].items():
            lines.append("v1\t%s\t%s" % (k, v))
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))


def write(path, version, encoding, fields):
    tag = id3.ID3()
    for fid, text in fields.items():
        if fid == "WXXX":
            tag.add(id3.WXXX(encoding=0, desc="", url=text))
        elif fid == "COMM":
            tag.add(id3.COMM(encoding=encoding, lang="eng", desc="", text=[text]))
        elif fid == "USLT":
            tag.add(id3.USLT(encoding=encoding, lang="eng", desc="", text=text))
        else:
            tag.add(getattr(id3, fid)(encoding=encoding, text=[text]))
    # An ID3v1 tag already there stays as it is.
    with open(path, "rb") as fh:
        data = fh.read()
    v1 = data[-128:] if len(data) >= 128 and data[-128:-125] == b"TAG" else b""
    try:
        id3.delete(path, delete_v1=False, delete_v2=True)
    except Exception:
        pass
    tag.save(path, v2_version=version, v1=0)
    with open(path, "ab") as fh:
        fh.write(v1)


# Bytes that look like MPEG sync words and markers: unsynchronisation has
# work to do on them.
PICTURE = b"\xff\xd8\xff\xe0" + bytes(range(256)) * 16 + b"\xff\x00\xff\xfb\x90\xff"


def syncsafe(n):
    return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])


def unsync(data):
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] >= 0xE0 or data[i + 1] == 0):
            out.append(0)
    return bytes(out)


def others_v22():
    def frame(fid, data):
        return fid + struct.pack(">I", len(data))[1:] + data
    return b"".join([
        frame(b"TT2", b"\x00Before"),
        frame(b"PIC", b"\x00JPG\x03Cover\x00" + PICTURE),
        frame(b"TXX", b"\x00MOOD\x00calm"),
        frame(b"ULT", b"\x00eng\x00La la"),
        frame(b"POP", b"a@b\x00\xc4\x00\x00\x00\x07"),
        frame(b"TSS", b"\x00Lavf"),
    ])


def others_tag(version):
    tag = id3.ID3()
    tag.add(id3.TIT2(encoding=0, text=["Before"]))
    tag.add(id3.APIC(encoding=0, mime="image/jpeg", type=3, desc="Cover", data=PICTURE))
    tag.add(id3.TXXX(encoding=0, desc="MOOD", text=["calm"]))
    tag.add(id3.USLT(encoding=0, lang="eng", desc="", text="La la"))
    tag.add(id3.POPM(email="a@b", rating=196, count=7))
    tag.add(id3.TSSE(encoding=0, text=["Lavf"]))
    return tag


def others(path, variant):
    version = int(variant[2])
    unsynced, footer, plain = "u" in variant[3:], "f" in variant[3:], "p" in variant[3:]
    if version == 2:
        frames, flags = others_v22(), 0
    else:
        # mutagen's own frames of that version, taken out of its tag.
        scratch = path + ".tag"
        open(scratch, "wb").close()
        others_tag(version).save(scratch, v2_version=version, padding=lambda info: 0)
        raw = open(scratch, "rb").read()
        frames, flags = raw[10:], 0
    if unsynced and version < 4:
        frames, flags = unsync(frames), 0x80
    elif unsynced:
        # Each frame's data, marked on the frame and on the tag.
        out, pos = bytearray(), 0
        while pos + 10 <= len(frames) and frames[pos] != 0:
            n = frames[pos + 4] << 21 | frames[pos + 5] << 14 | frames[pos + 6] << 7 | frames[pos + 7]
            data = unsync(frames[pos + 10:pos + 10 + n])
            out += frames[pos:pos + 4] + syncsafe(len(data)) + bytes([frames[pos + 8], frames[pos + 9] | 0x02]) + data
            pos += 10 + n
        frames, flags = bytes(out), 0x80
    elif plain:
        out, pos = bytearray(), 0
        while pos + 10 <= len(frames) and frames[pos] != 0:
            n = frames[pos + 4] << 21 | frames[pos + 5] << 14 | frames[pos + 6] << 7 | frames[pos + 7]
            out += frames[pos:pos + 4] + struct.pack(">I", n) + frames[pos + 8:pos + 10 + n]
            pos += 10 + n
        frames = bytes(out)
    padding = b"" if footer else bytes(700)
    if footer:
        flags |= 0x10
    body = frames + padding
    head = b"ID3" + bytes([version, 0, flags]) + syncsafe(len(body))
    tag = head + body + (b"3DI" + head[3:] if footer else b"")
    with open(path, "rb") as fh:
        audio = fh.read()
    with open(path, "wb") as fh:
        fh.write(tag + audio)


def others_dump(path):
    tag = id3.ID3(path)
    lines = ["version %d.%d" % tag.version[:2], "TIT2 %s" % tag.get("TIT2")]
    for a in tag.getall("APIC"):
        lines.append("APIC %s %s %s" % (a.mime, a.desc, hashlib.sha1(a.data).hexdigest()[:16]))
    lines.append("TXXX %s" % tag.get("TXXX:MOOD"))
    lines.append("USLT %s" % "|".join(f.text for f in tag.getall("USLT")))
    for p in tag.getall("POPM"):
        lines.append("POPM %s %d %d" % (p.email, p.rating, p.count))
    lines.append("TSSE %s" % tag.get("TSSE"))
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))


def main():
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), json.loads(sys.argv[5]))
    elif sys.argv[1] == "others":
        others(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "others-dump":
        others_dump(sys.argv[2])
    else:
        sys.exit(2)


if __name__ == "__main__":
    main()
