// For stand-ins of fsync and fdatasync (a disk slow to sync): the call of
// the same name that the stand-in hides, looked up past it.
#pragma once

#include <dlfcn.h>

#include <cerrno>

inline int CallNextSync(const char* name, int fd) {
    using SyncFn = int (*)(int);
    const auto next = reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, name));
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd);
}
