// MD5 (RFC 1321), for the checksum an APE file carries.
#pragma once

#include <cstddef>
#include <cstdint>

class CMd5 {
public:
    CMd5() { Reset(); }
    void Reset();
    void Update(const uint8_t* pData, size_t nBytes);
    // The digest of everything given since the reset; the object must be
    // reset before it is used again.
    void Final(uint8_t digest[16]);

private:
    void Block(const uint8_t* p);

    uint32_t m_state[4];
    uint64_t m_nBytes;
    uint8_t m_tail[64];
};
