// One in-memory file per fuzz target, opened by path as a real file is.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzMemFile {
    explicit FuzzMemFile(const char* name) {
        fd = memfd_create(name, 0);
        path = L"/proc/self/fd/" + std::to_wstring(fd);
    }
    bool Store(const uint8_t* data, size_t size) {
        if (fd < 0 || ftruncate(fd, 0) != 0) return false;
        size_t done = 0;
        while (done < size) {
            ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    int fd = -1;
    std::wstring path;
};

// Up to 4 bytes at `at` as a little-endian number (0 past the end).
inline uint64_t FuzzTake(const uint8_t* data, size_t size, size_t at) {
    uint64_t v = 0;
    for (size_t i = 0; i < 4 && at + i < size; ++i) v |= static_cast<uint64_t>(data[at + i]) << (8 * i);
    return v;
}
