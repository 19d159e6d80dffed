// Vorbis comments as the OGG classes read and write them.  Names compare
// without regard to case; every text goes through the ANSI conversions.
#pragma once

#include <vorbis/codec.h>

#include <string>
#include <vector>

#include "codecs/tagtext/TagRecords.h"
#include "platform/cstring.h"

// Fills *pTag (cleared first) from the comments and vendor of vc:
//   title, artist, album, genre, comment, composer, originalartist,
//   copyright, copyrighturl, lyrics: every value of that name, empty ones
//   left out, joined by " - ";  date and tracknumber: the first value;
//   comment: the values of DESCRIPTION when there is no COMMENT value,
//   then the values of comments with an empty name ("=note");
//   strEncodedBy: the vendor;  vecOther: every other comment, whole
//   (NAME=value), and strISRC: those run together.
// *pAllComments gets one "name: value" line per field and the others.
void ParseVorbisComments(const vorbis_comment& vc, VorbisTagRecord* pTag, CString* pAllComments);

// The comments written for a tag, NAME=value in the ANSI code page, for
// every field that is not empty: TITLE, ARTIST, ALBUM, DATE, GENRE,
// COMMENT, TRACKNUMBER, COMPOSER, ORIGINALARTIST, COPYRIGHT, COPYRIGHTURL,
// LYRICS.  The encoded-by text goes into the vendor string instead.
template <class R>
std::vector<std::string> VorbisCommentsOf(const R& tag);

// The comment header packet: type 3, "vorbis", the vendor, the comments,
// the framing bit, then nPadding zero bytes.
std::vector<unsigned char> BuildCommentPacket(const std::string& vendor, const std::vector<std::string>& comments,
                                              size_t nPadding = 0);
