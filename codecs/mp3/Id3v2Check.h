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
#pragma once

#include <cstddef>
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

// Reads the tag at the start of a file: its bytes (up to the file's end)
// and the size it takes there.  False when the file has none.
bool ReadFileTag(LPCWSTR lpszPath, std::vector<BYTE>& tag, size_t& regionSize);

// Rewrites the file's ID3v2 tag in place as its clean copy (padded to the
// tag's old size) when the tag holds anything id3lib must not see.  True
// when the file needed nothing or was repaired.
bool RepairFileTag(LPCWSTR lpszPath);

}  // namespace id3v2
