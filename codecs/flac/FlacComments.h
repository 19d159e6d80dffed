// Vorbis comments as the FLAC classes read and write them: UTF-8 values,
// names matched without regard to case.
#pragma once

#include <FLAC/format.h>

#include <string>
#include <utility>
#include <vector>

#include "codecs/tagtext/TagRecords.h"
#include "platform/cstring.h"

// Fills *pTag (cleared first), *pVendor and *pAllComments ("FLAC_Vendor: "
// + vendor, then CR LF + NAME=value per comment) from a comment block:
//   TITLE, ARTIST, ALBUM, DATE or YEAR, GENRE, COMMENT or DESCRIPTION,
//   TRACKNUMBER, COMPOSER, ORIGINALARTIST, COPYRIGHT, COPYRIGHTURL,
//   ENCODEDBY, LYRICS, ISRC: into their field, repeated names joined by
//   " - ";  a comment without a name (=note, or no '=') into the comment
//   the same way;  every other comment whole (NAME=value) into vecOther.
void ParseFlacComments(const FLAC__StreamMetadata_VorbisComment& vc, VorbisTagRecord* pTag, CString* pVendor,
                       CString* pAllComments);

// The (name, UTF-8 value) pairs written for a tag: the fields that are not
// empty as TITLE, ARTIST, ALBUM, DATE, GENRE, DESCRIPTION, TRACKNUMBER,
// COMPOSER, ORIGINALARTIST, COPYRIGHT, COPYRIGHTURL, ENCODEDBY, LYRICS,
// ISRC, then each vecOther entry that is not empty under its own name
// (without one: an empty name).
std::vector<std::pair<std::string, std::string>> FlacCommentPairs(const VorbisTagRecord& tag);

// A new comment block holding the pairs (a pair the library refuses is
// left out); null when the block cannot be made.  The caller owns it.
FLAC__StreamMetadata* BuildFlacCommentBlock(const std::vector<std::pair<std::string, std::string>>& pairs);
