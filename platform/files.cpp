#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

BOOL Fail(int err) {
    t_lastError = ErrnoToWinError(err);
    errno = err;
    return FALSE;
}

// The UTF-8 form of a wide path; false (with EINVAL / ENOENT) for a null or
// empty one.
bool ToNative(LPCWSTR path, std::string* out) {
    if (!path) {
        errno = EINVAL;
        return false;
    }
    if (!*path) {
        errno = ENOENT;
        return false;
    }
    *out = PathToUtf8(path);
    return true;
}

bool WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Copies the contents of one open file into another.  0 or an errno value.
int CopyFd(int in, int out) {
    std::vector<char> buf(256 * 1024);
    for (;;) {
        ssize_t r = ::read(in, buf.data(), buf.size());
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (r == 0) return 0;
        if (!WriteAll(out, buf.data(), static_cast<size_t>(r))) return errno;
    }
}

// Copies the regular file `from` to `to`.  exclusive: `to` must not exist
// (and is removed again when the copy fails); else an existing `to` is
// truncated.  syncData: fsync before closing.  Keeps mode and times.
// Returns 0 or an errno value.
int CopyRegularFile(const std::string& from, const std::string& to, bool exclusive, bool syncData) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        int e = errno;
        ::close(in);
        return e;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(in);
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    if (!exclusive) {
        struct stat tst {};
        if (::stat(to.c_str(), &tst) == 0 && tst.st_dev == st.st_dev && tst.st_ino == st.st_ino) {
            ::close(in);
            return EBUSY;  // the target is the source itself: truncating it would lose it
        }
    }
    const mode_t mode = st.st_mode & 07777;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), mode | S_IWUSR);
    if (out < 0) {
        int e = errno;
        ::close(in);
        return e;
    }
    int e = CopyFd(in, out);
    if (e == 0 && ::fchmod(out, mode) != 0) e = errno;
    if (e == 0) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);  // times are kept where the file system allows
    }
    if (e == 0 && syncData && ::fsync(out) != 0) e = errno;
    if (::close(out) != 0 && e == 0) e = errno;
    ::close(in);
    if (e != 0 && exclusive) ::unlink(to.c_str());
    return e;
}

bool IsDirectory(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A rename that never replaces an existing target.  0 or an errno value.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int e = errno;
    if (e != EINVAL && e != ENOSYS && e != ENOTSUP && e != EOPNOTSUPP) return e;
    // The file system cannot rename without replacing.  A hard link is just
    // as atomic for files; folders (and file systems without links) fall
    // back to a check right before the rename.
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0) return 0;
            e = errno;
            ::unlink(to.c_str());
            return e;
        }
        e = errno;
        if (e != EPERM && e != ENOTSUP && e != EOPNOTSUPP && e != EMLINK && e != ENOSYS) return e;
    }
    struct stat tst {};
    if (::lstat(to.c_str(), &tst) == 0) return EEXIST;
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    return 0;
}

// A unique temporary name in the folder of `path`.
std::string TempNameBeside(const std::string& path) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string::size_type slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    char tail[64];
    std::snprintf(tail, sizeof tail, ".vr-move-%d-%016llx", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(rng()));
    return folder + tail;
}

// Moves `from` to `to`.  0 or an errno value.
int MoveNative(const std::string& from, const std::string& to, DWORD flags) {
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    int e;
    if (replace) {
        e = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    } else {
        e = RenameNoReplace(from, to);
    }
    if (e != EXDEV) return e;
    if (!(flags & MOVEFILE_COPY_ALLOWED) || IsDirectory(from)) return EXDEV;

    // Across file systems: copy (synced), then remove the source.
    if (replace) {
        std::string temp = TempNameBeside(to);
        e = CopyRegularFile(from, temp, true, true);
        if (e != 0) return e;
        if (::rename(temp.c_str(), to.c_str()) != 0) {
            e = errno;
            ::unlink(temp.c_str());
            return e;
        }
    } else {
        e = CopyRegularFile(from, to, true, true);
        if (e != 0) return e;
    }
    if (::unlink(from.c_str()) != 0) {
        e = errno;
        if (!replace) ::unlink(to.c_str());  // leave things as they were
        return e;
    }
    return 0;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

DWORD ErrnoToWinError(int err) {
    switch (err) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EROFS: return ERROR_WRITE_PROTECT;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EBUSY:
        case ETXTBSY: return ERROR_SHARING_VIOLATION;
        case ENOTSUP: return ERROR_NOT_SUPPORTED;
        default: return ERROR_GEN_FAILURE;
    }
}

DWORD GetFileAttributesW(LPCWSTR path) {
    std::string p;
    if (!ToNative(path, &p)) {
        Fail(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        Fail(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    const bool readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY | (readOnly ? FILE_ATTRIBUTE_READONLY : 0);
    return readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
    std::string p;
    if (!ToNative(path, &p)) return Fail(errno);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return Fail(errno);
    mode_t mode = st.st_mode & 07777;
    const mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~writeBits;
    else if ((mode & writeBits) == 0)
        mode |= S_IWUSR;
    if (mode != (st.st_mode & 07777) && ::chmod(p.c_str(), mode) != 0) return Fail(errno);
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, void* /*security*/) {
    std::string p;
    if (!ToNative(path, &p)) return Fail(errno);
    if (::mkdir(p.c_str(), 0777) != 0) return Fail(errno);
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
    std::string p;
    if (!ToNative(path, &p)) return Fail(errno);
    if (::rmdir(p.c_str()) != 0) return Fail(errno);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
    std::string p;
    if (!ToNative(path, &p)) return Fail(errno);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return Fail(errno);
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Fail(EACCES);
    if (::unlink(p.c_str()) != 0) return Fail(errno);
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    std::string f, t;
    if (!ToNative(from, &f) || !ToNative(to, &t)) return Fail(errno);
    int e = MoveNative(f, t, flags);
    if (e != 0) return Fail(e);
    return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
    std::string f, t;
    if (!ToNative(from, &f) || !ToNative(to, &t)) return Fail(errno);
    int e = CopyRegularFile(f, t, failIfExists != FALSE, false);
    if (e != 0) {
        Fail(e);
        if (e == EEXIST) t_lastError = ERROR_FILE_EXISTS;
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileSize64(LPCWSTR path, ULONGLONG* size) {
    if (size) *size = 0;
    std::string p;
    if (!ToNative(path, &p)) return Fail(errno);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return Fail(errno);
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    if (size) *size = static_cast<ULONGLONG>(st.st_size);
    return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR path, ULONGLONG* freeBytesAvailableToCaller, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes) {
    std::string p;
    if (!ToNative(path, &p)) return Fail(errno);
    struct statvfs vfs {};
    if (::statvfs(p.c_str(), &vfs) != 0) return Fail(errno);
    const ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    if (freeBytesAvailableToCaller) *freeBytesAvailableToCaller = static_cast<ULONGLONG>(vfs.f_bavail) * unit;
    if (totalBytes) *totalBytes = static_cast<ULONGLONG>(vfs.f_blocks) * unit;
    if (totalFreeBytes) *totalFreeBytes = static_cast<ULONGLONG>(vfs.f_bfree) * unit;
    return TRUE;
}

int _wrename(const wchar_t* from, const wchar_t* to) {
    if (!MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED)) return -1;  // errno set by Fail
    return 0;
}

int _wremove(const wchar_t* path) { return DeleteFileW(path) ? 0 : -1; }

FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
    std::string p;
    if (!ToNative(path, &p) || !mode) {
        if (!mode) errno = EINVAL;
        return nullptr;
    }
    if (*mode != L'r' && *mode != L'w' && *mode != L'a') {
        errno = EINVAL;
        return nullptr;
    }
    std::string m;
    for (const wchar_t* c = mode; *c && *c != L','; ++c) {
        if (*c == L'r' || *c == L'w' || *c == L'a' || *c == L'+' || *c == L'b' || *c == L'x') m.push_back(static_cast<char>(*c));
        // 't' (text mode) and the runtime's other hints have no meaning here.
    }
    m.push_back('e');
    return std::fopen(p.c_str(), m.c_str());
}

int _fseeki64(FILE* f, INT64 offset, int origin) {
    if (!f) {
        errno = EINVAL;
        return -1;
    }
    return ::fseeko(f, static_cast<off_t>(offset), origin);
}

INT64 _ftelli64(FILE* f) {
    if (!f) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<INT64>(::ftello(f));
}

INT64 GetStreamSize64(FILE* f) {
    if (!f) {
        errno = EINVAL;
        return -1;
    }
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0) return -1;
    return static_cast<INT64>(st.st_size);
}

WriteTarget ExamineWriteTarget(LPCWSTR path) {
    std::string native;
    if (!ToNative(path, &native)) return WriteTarget::Unreachable;
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
        // Nothing there (or a link to nothing): the open makes the file.
        if (errno == ENOENT) return WriteTarget::New;
        return WriteTarget::Unreachable;
    }
    if (S_ISREG(st.st_mode)) return WriteTarget::RegularFile;
    if (S_ISDIR(st.st_mode)) return WriteTarget::Folder;
    if (S_ISFIFO(st.st_mode)) return WriteTarget::Pipe;
    if (S_ISSOCK(st.st_mode)) return WriteTarget::Socket;
    return WriteTarget::Device;  // character and block devices
}

// ---------------------------------------------------------------------
// Writing through an open descriptor

namespace {

// Moves all n bytes between b and the file at offset with call (pread or
// pwrite), again after a short move; false, errno set, when they did not
// all move.
template <typename Byte, typename Call>
bool MoveAllAt(Call call, int fd, Byte* b, size_t n, INT64 offset) {
    while (n > 0) {
        const ssize_t k = call(fd, b, n, static_cast<off_t>(offset));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            if (k == 0) errno = EIO;
            return false;
        }
        b += k;
        n -= static_cast<size_t>(k);
        offset += k;
    }
    return true;
}

bool ReadAllAt(int fd, void* p, size_t n, INT64 offset) {
    return MoveAllAt(::pread, fd, static_cast<char*>(p), n, offset);
}

// Cuts the file back to size bytes after a failure, errno kept.
void CutBackTo(int fd, INT64 size) {
    const int err = errno;
    const int r = ftruncate(fd, static_cast<off_t>(size));
    (void)r;  // the failure being handled is the one to report
    errno = err;
}

}  // namespace

bool WriteAllAt(int fd, const void* p, size_t n, INT64 offset) {
    return MoveAllAt(::pwrite, fd, static_cast<const char*>(p), n, offset);
}

namespace {

// Takes n more bytes of room at the end of a file of size bytes; the file
// is as it was when there are none.
bool Grow(int fd, INT64 size, INT64 n) {
    if (n <= 0) return true;
    if (fallocate(fd, 0, static_cast<off_t>(size), static_cast<off_t>(n)) == 0) return true;
    const int err = errno;
    if (err == EOPNOTSUPP || err == ENOSYS) {
        // No reservation here: the room is written instead.
        const std::vector<char> zeros(static_cast<size_t>(std::min<INT64>(n, 1 << 20)), 0);
        for (INT64 at = size; at < size + n;) {
            const size_t k = static_cast<size_t>(std::min<INT64>(size + n - at, static_cast<INT64>(zeros.size())));
            if (!WriteAllAt(fd, zeros.data(), k, at)) {
                CutBackTo(fd, size);
                return false;
            }
            at += static_cast<INT64>(k);
        }
        return true;
    }
    CutBackTo(fd, size);
    errno = err;
    return false;
}

}  // namespace

namespace {

// Writes n zero bytes at offset.
bool WriteZerosAt(int fd, INT64 n, INT64 offset) {
    static const std::vector<char> zeros(1 << 16, 0);
    for (INT64 at = offset; at < offset + n;) {
        const size_t k = static_cast<size_t>(std::min<INT64>(offset + n - at, static_cast<INT64>(zeros.size())));
        if (!WriteAllAt(fd, zeros.data(), k, at)) return false;
        at += static_cast<INT64>(k);
    }
    return true;
}

}  // namespace

bool ReplaceFileHead(int fd, UINT64 nOld, const void* pNew, size_t nNew) {
    return ReplaceFileHeadInSteps(fd, nOld, pNew, nNew, 1 << 20, nullptr);
}

// The rest of the file moves along in steps.  Between two steps the file
// holds what it held before with a run of |shift| zero bytes put in at one
// place (a reader of a stream of frames or packets steps over them as over
// any damage between two frames); the run travels from the end to the head
// (or, for a head that shrinks, from the head to the end, where it is cut
// off), and only then is the head written.  Each step writes the bytes it
// moves to their new place first and then clears the place they left.  A
// write never covers bytes that are still to move: for a shift shorter
// than a page each one stays inside one page of the file, which a kill
// does not split (the kernel copies a write page by page and stops only
// between two pages).  A file with a head, just before its new head goes
// in, holds instead the old head, the first |shift| bytes after it, and
// the rest from those bytes on.
bool ReplaceFileHeadInSteps(int fd, UINT64 nOld, const void* pNew, size_t nNew, size_t nStep,
                            const std::function<bool()>& between) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    const INT64 size = st.st_size;
    const INT64 old = static_cast<INT64>(nOld);
    if (old > size || nStep == 0) {
        errno = EINVAL;
        return false;
    }
    const INT64 shift = static_cast<INT64>(nNew) - old;
    const INT64 run = shift < 0 ? -shift : shift;
    const long pageSize = sysconf(_SC_PAGESIZE);
    const INT64 page = pageSize > 0 ? pageSize : 4096;
    // How far one step reaches from the place `at` on, in the direction of
    // the move: a whole shift (up to nStep) when it is a page or more, else
    // to the next page boundary.
    const INT64 step = run >= page ? std::min<INT64>(run, static_cast<INT64>(nStep)) : page;
    std::vector<char> buf(static_cast<size_t>(std::max<INT64>(step, 1)));
    auto stopped = [&] {
        if (!between || between()) return false;
        errno = EINTR;
        return true;
    };
    // Moves the k bytes bound for [to, to + k) there from to - shift, and
    // clears what of their old place the write did not cover.
    auto move = [&](INT64 to, INT64 k) {
        const INT64 from = to - shift;
        // The last step of a file with a head keeps its bytes where they
        // were until the new head covers them: the old head stays followed
        // by what followed it (a header that gives no offsets, read on
        // into what comes next, is not led into zeros).
        const bool keep = shift > 0 && old > 0 && from == old;
        const INT64 clear = keep ? 0 : std::min(k, run);
        const INT64 clearAt = shift > 0 ? from : from + k - clear;
        return ReadAllAt(fd, buf.data(), static_cast<size_t>(k), from) &&
               WriteAllAt(fd, buf.data(), static_cast<size_t>(k), to) && WriteZerosAt(fd, clear, clearAt);
    };
    if (shift > 0) {
        // The run of zeros starts as the room taken at the end.
        if (!Grow(fd, size, shift)) return false;
        for (INT64 end = size + shift; end > old + shift;) {
            if (stopped()) return false;
            const INT64 begin = std::max(old + shift, run >= page ? end - step : (end - 1) / page * page);
            if (!move(begin, end - begin)) return false;
            end = begin;
        }
        if (stopped()) return false;
        return WriteAllAt(fd, pNew, nNew, 0);
    }
    if (shift < 0) {
        // The new head and the run of zeros after it take the old head's
        // place; the run then travels to the end.
        std::vector<char> head(static_cast<size_t>(old), 0);
        if (nNew) std::memcpy(head.data(), pNew, nNew);
        if (!WriteAllAt(fd, head.data(), head.size(), 0)) return false;
        for (INT64 begin = old + shift; begin < size + shift;) {
            if (stopped()) return false;
            const INT64 end = std::min(size + shift, run >= page ? begin + step : (begin / page + 1) * page);
            if (!move(begin, end - begin)) return false;
            begin = end;
        }
        if (stopped()) return false;
        return ftruncate(fd, static_cast<off_t>(size + shift)) == 0;
    }
    return WriteAllAt(fd, pNew, nNew, 0);
}

bool AppendToFile(int fd, const void* p, size_t n) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (WriteAllAt(fd, p, n, st.st_size)) return true;
    CutBackTo(fd, st.st_size);
    return false;
}
