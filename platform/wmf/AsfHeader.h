// The header object of an ASF file: read into its objects, with the file
// properties, the streams and the attributes taken out; written back with
// the attributes in the objects that can hold them and every other object
// byte for byte.
//
// Attributes come from, in this order: the content description (Title,
// Author, Copyright, Description, Rating), the extended content
// description, and the metadata and metadata library objects inside the
// header extension.  On writing, a stream-0, language-0 attribute whose
// name occurs once goes into the content description (those five names)
// or the extended content description; everything else (a name with
// several values, a stream or language other than 0, a GUID, a value of
// 64 KiB or more) goes into the metadata library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wmf/wmsdk.h"

namespace wmf {

struct AsfAttribute {
    WORD wStream = 0;
    WORD wLang = 0;
    std::wstring name;
    WMT_ATTR_DATATYPE type = WMT_TYPE_STRING;
    // In memory form (see wmsdk.h): strings as wide text with terminator,
    // BOOL as 4 bytes.
    std::vector<BYTE> value;

    // Convenience for string attributes (the text up to the first 0).
    std::wstring Text() const;
    static AsfAttribute String(WORD stream, const std::wstring& name, const std::wstring& text);
};

struct AsfStream {
    WORD wNumber = 0;
    bool bAudio = false;
    bool bVideo = false;
    WAVEFORMATEX wfx{};  // audio only
};

class AsfHeader {
public:
    // Parses the header object at the start of bytes (which must hold it
    // whole).  False for anything that is not a well-formed header; never
    // reads outside bytes.
    bool Parse(const std::uint8_t* data, size_t size);
    // The whole header object with the current attributes, and the file
    // size field set to llFileSize - old header size + new header size
    // when llFileSize is not 0.
    std::vector<std::uint8_t> Build(QWORD llFileSize) const;

    QWORD HeaderSize() const { return m_llHeaderSize; }
    // From the file properties: play duration minus preroll, in 100 ns.
    QWORD Duration() const;
    void SetDuration(QWORD cns);
    DWORD Bitrate() const { return m_dwMaxBitrate; }
    bool Seekable() const { return (m_dwFlags & 2) != 0; }
    bool Broadcast() const { return (m_dwFlags & 1) != 0; }
    const std::vector<AsfStream>& Streams() const { return m_streams; }

    std::vector<AsfAttribute> attributes;

private:
    struct Object {
        std::uint8_t guid[16];
        std::vector<std::uint8_t> body;  // without the 24-byte object header
    };
    bool ParseObject(const Object& o);
    bool ParseExtension(const Object& o);

    std::vector<Object> m_objects;       // in file order, attribute objects removed
    std::vector<Object> m_extObjects;    // inside the header extension, likewise
    std::vector<std::uint8_t> m_extPrefix;  // the extension's reserved fields
    bool m_bHasExtension = false;
    QWORD m_llHeaderSize = 0;
    size_t m_filePropsIndex = SIZE_MAX;
    DWORD m_dwMaxBitrate = 0;
    DWORD m_dwFlags = 0;
    QWORD m_llPlayDuration = 0;
    QWORD m_llPreroll = 0;
    std::vector<AsfStream> m_streams;
};

// Reads the header object of a file (at most 64 MiB of header).
bool ReadAsfHeader(const std::string& path, AsfHeader* pHeader);
// Replaces the header object of a file with pHeader's (the rest of the
// file is copied as it is, through a temporary file renamed over it).
HRESULT RewriteAsfHeader(const std::string& path, const AsfHeader& header);

// A file being written, through its descriptor (never opened again).
bool ReadAsfHeader(int fd, AsfHeader* pHeader);
// Replaces the header object with pHeader's in place, moving the rest of
// the file along when the size differs (a file that cannot grow is left as
// it was), and syncs it.
HRESULT ReplaceAsfHeader(int fd, const AsfHeader& header);
// For a file still being written (by appending whole data packets): sets
// the sizes and packet counts of the file properties and the data object
// to the whole packets on disk and the durations to cnsDuration (100 ns,
// preroll excluded) in place, then syncs the file, so that a reader finds
// every packet should the writer never finish.
HRESULT UpdateAsfProgress(int fd, QWORD cnsDuration);
// For a file whose writing failed: cuts it after its last whole data
// packet and sets the sizes, the packet counts and the durations (from the
// packets' own times) to match, then syncs it.
HRESULT CutAsfToWholePackets(int fd);

}  // namespace wmf
