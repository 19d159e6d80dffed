// The format registry: one row per audio format with everything the
// program knows of the format in one place: its code (the index the
// settings store), the extension it owns, its entry in the file choosers,
// the encoder option page it uses, whether the tag windows edit its tag,
// and its encoder, decoder and tag functions.  The engine, the converter,
// the file list, the choosers, the wizard and the tag windows reach every
// format through it; nothing else lists extensions, builds the chooser
// filter or switches on the format code.
//
// The rows are constant and the lookups keep no state: safe from any
// thread.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "codecs/seam/AudioCodec.h"
#include "platform/cstring.h"

// The format of a file.  The code is what the settings store (the File
// Append page's and the batch-add type) and the order of the type lists.
enum MediaFormat : int {
    FMT_WMA = 0,
    FMT_MP3 = 1,
    FMT_OGG = 2,
    FMT_APE = 3,
    FMT_WAV = 4,  // also every unknown extension
    FMT_FLAC = 5,
};

// The encoder option page that holds a format's settings (the Record
// Option panel's and the wizard's).
enum class EncoderPage { WavApeFlac, Mp3, Wma, Ogg };

// One format's row.  Any function may be empty: the format then cannot be
// written, read or tagged here.  Every factory call makes a new object for
// its caller alone.
struct CodecEntry {
    int nFormat;                   // MediaFormat
    const wchar_t* pszName;        // "WAV", "MP3", ...: the type lists' entry
    const wchar_t* pszExtension;   // "wav", "mp3", ...: lower case, without the dot
    const wchar_t* pszChooserLabel;  // "WAV File": "<label>(*.<ext>)|*.<ext>|" in the chooser filter
    int nChooserIndex;             // its filter's index in the choosers (1 = first)
    int nAllFilesRank;             // its place in the choosers' "All Support File" entry (1 = first)
    EncoderPage encoderPage;
    bool bTagWindows;              // the tag windows read and write its tag

    std::unique_ptr<IAudioEncoder> (*createEncoder)();
    std::unique_ptr<IAudioDecoder> (*createDecoder)();
    // The tag of a file into *pTag (cleared first); false when the file
    // cannot be read.  A format without tags clears the record and
    // answers true.
    bool (*readTag)(const CString& strPath, TagRecord* pTag);
    // Writes the tag into an existing, closed file.
    bool (*writeTag)(const CString& strPath, const TagRecord& tag, const TagWriteOptions& options);
};

// Every row, in the order of the format codes.
std::span<const CodecEntry> CodecTable();
// The row of a format code; null for a code without one.
const CodecEntry* FindCodec(int nFormat);
// The row owning an extension (without the dot, any case); null when no
// row owns it.
const CodecEntry* FindCodecByExtension(const std::wstring& strExtension);
// The row whose filter has this index in the choosers; null for the "All
// Support File" entry and any other index.
const CodecEntry* FindCodecByChooserIndex(int nIndex);

// The format of a path by the text after its last '.' (the whole path's,
// not only the name's), without regard to case; FMT_WAV for an extension
// no row owns, for a path without '.' and for one shorter than 2
// characters.  ("/my.folder/song" is FMT_WAV: its "extension" is
// "folder/song".)
int FormatOfPath(const std::wstring& strPath);
// The row of a path's format (FormatOfPath).
const CodecEntry* FindCodecForPath(const CString& strPath);

// The file choosers' filter: one entry per format in chooser order, then
// "All Support File" with every extension, ending in "||".
const CString& AudioFileFilter();
