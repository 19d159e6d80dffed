// Checks an ID3v2 tag frame by frame before id3lib gets to parse it.
//
// id3lib trusts the sizes inside a tag: a compressed frame whose sizes lie
// makes it free an invalid pointer or ask for gigabytes, and even an honest
// compressed frame upsets it.  So id3lib only ever sees a clean copy of a
// tag: the same version, every frame inside the tag, compressed frames
// inflated here (their declared size bounded and equal to what zlib gives),
// unsynchronisation undone, no extended header, no encrypted frames.  A
// frame that fails a check is left out; so are the frames after a frame
// whose size runs past the tag.
//
// The same walk gives the frames of a tag as they are stored, for a tag
// that is written again with them (Id3v2Tag.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace id3v2 {

// Largest decompressed size of one frame that is believed.
constexpr size_t kMaxExpandedFrame = 16u << 20;

// Size of the ID3v2 tag that starts at p (header, body and footer), 0 when
// p does not start a well-formed tag header.
size_t TagSize(const BYTE* p, size_t n);

struct CleanTag {
    std::vector<BYTE> bytes;  // the clean tag, header included; empty: no tag
    bool changed = false;     // a frame was dropped or rewritten
    bool expanded = false;    // a compressed frame was inflated
};

// The clean copy of the tag at p (n bytes available, fewer than the header
// claims when the file ends early).  bExpand false leaves compressed frames
// out instead of inflating them.
CleanTag Clean(const BYTE* p, size_t n, bool bExpand = true);

// One frame as the tag stores it.
struct Frame {
    std::string id;          // 3 characters in ID3v2.2, 4 in 2.3 and 2.4
    BYTE status = 0;         // the two flag bytes of 2.3 and 2.4
    BYTE format = 0;
    std::vector<BYTE> data;  // the frame's bytes after its header
};

struct Frames {
    int version = 3;  // 2, 3 or 4
    std::vector<Frame> list;
};

// The frames of the tag at p (n bytes available), in their order and as
// stored.  The unsynchronisation of a whole 2.2 or 2.3 tag is undone; in a
// 2.4 tag it is marked on each frame instead (its format flag), whose
// bytes stay.  The walk ends at the padding, at a frame that is no frame
// and at one that runs past the tag; frames of no bytes are left out.  A
// 2.4 tag that walks whole only when its frame sizes are read as plain
// 32-bit numbers (as some taggers wrote them) is read so.
// *pIrregular (when given) tells whether the walk left anything out or
// ended before the padding.  False when p starts no tag.
bool ReadFrames(const BYTE* p, size_t n, Frames* pOut, bool* pIrregular = nullptr);

// Header, frames and zero padding: nRegion bytes in all, or as many as the
// frames need when that is more.  No extended header, no footer, no
// unsynchronisation of the whole tag.
std::vector<BYTE> RenderTag(const Frames& tag, size_t nRegion);

// Reads the tag at the start of the file behind fd (or at lpszPath): its
// bytes (up to the file's end) and the size it takes there.  False when
// the file has none.
bool ReadHeadTag(int fd, std::vector<BYTE>& tag, size_t& regionSize);
bool ReadFileTag(LPCWSTR lpszPath, std::vector<BYTE>& tag, size_t& regionSize);

}  // namespace id3v2
