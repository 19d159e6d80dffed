// Making what an encoder wrote through a FILE* survive a crash of the
// program or of the machine.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>

// Hands the stream's buffer to the system and waits until the data is on
// the disk.  Files that cannot be synced (EINVAL, EROFS) are written all
// the same; a device error or a full disk is a failed write.
inline bool SyncFileData(FILE* f) {
    if (!f || std::fflush(f) != 0) return false;
    if (::fdatasync(::fileno(f)) != 0 && (errno == EIO || errno == ENOSPC || errno == EDQUOT)) return false;
    return true;
}
