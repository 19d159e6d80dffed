// The codec table: one row per format, keyed by the format code.  The
// engine, the converter, the file list and the tag windows reach every
// format's encoder, decoder and tag through it, each with objects of its
// own.  A format joins with one adapter in its folder and one row here.
#pragma once

#include <span>

#include "codecs/seam/AudioCodec.h"
#include "platform/cstring.h"

// Every row, in the order of the format codes.
std::span<const CodecEntry> CodecTable();
// The row of a format code; null for a format without one.
const CodecEntry* FindCodec(int nFormat);
// The row of a path's format (by its extension, as g_MediaCenter derives it).
const CodecEntry* FindCodecForPath(const CString& strPath);
