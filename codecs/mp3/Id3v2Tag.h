// The ID3v2 tag at the head of an MP3 file, rewritten through the file's
// descriptor.  The frames the program sets take the place of the first
// frame of their kind; every other frame stays as it was stored (pictures,
// user texts, ratings, frames of any version); and the tag goes into the
// room the file keeps at its head (the old tag with its padding).  Only a
// tag larger than that room makes more room in front of the audio.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "codecs/mp3/Id3v2Check.h"
#include "platform/wintypes.h"

namespace id3v2 {

// The room a file keeps at its head for a tag of nBytes: whole pages, with
// a margin for a later, longer tag.
size_t RoomFor(size_t nBytes);

// An ID3v2.3 tag of nRoom bytes that holds no frame yet: the room of a new
// file, where its tag goes once the file is finished.
std::vector<BYTE> EmptyRoom(size_t nRoom);

// Gives an empty UTF-16 description of a COMM or USLT frame of 2.3 or 2.4
// its byte-order mark (the ID3 library leaves it out, and strict readers
// then drop the frame).
void MarkEmptyUtf16Description(Frame* pFrame);

// Puts ours into tag: each of the kinds (ID3v2.3 ids, the frames of ours
// and those the program clears) replaces or, without a frame of ours,
// removes the first frame of that kind in the tag (named as the tag's
// version names it); a kind the tag lacks is added at the end.  ours are
// ID3v2.3 frames without flags.
void SetFrames(Frames* pTag, const std::vector<Frame>& ours, const std::vector<std::string>& kinds);

// Writes tag at the head of the file behind fd, in place of the nOld bytes
// of the tag there (0: none).  It goes into that room when it fits;
// otherwise the room grows by whole pages: where the room holds only zeros
// from a block boundary of the file system to its end (a take's room ends
// on one), the file system puts them in there in one step, and no byte of
// the audio is copied; else the rest of the file moves along
// (ReplaceFileHead).  Before each step that
// changes the file, between() may stop it there (false), as a kill would:
// the file then holds its old tag, or that tag, a run of zeros and all
// that followed it (or what ReplaceFileHead leaves).  False when the tag
// did not go in.
bool PutTag(int fd, const Frames& tag, size_t nOld, const std::function<bool()>& between = nullptr);

}  // namespace id3v2
