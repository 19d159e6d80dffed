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
"""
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


def main():
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), json.loads(sys.argv[5]))
    else:
        sys.exit(2)


if __name__ == "__main__":
    main()
