#include "engine/TakeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace takefile {

namespace {

// Copies fd's first n bytes into out (both from offset 0); 0 or errno.
int CopyAll(int fd, int out, off_t n) {
    off_t in = 0, to = 0;
    while (in < n) {
        const ssize_t k = copy_file_range(fd, &in, out, &to, static_cast<size_t>(n - in), 0);
        if (k > 0) continue;
        if (k == 0) return EIO;  // the file shrank under us
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
        // No copy in the kernel between these two: by hand.
        std::vector<char> buf(1 << 20);
        while (in < n) {
            const ssize_t r = pread(fd, buf.data(), std::min<size_t>(buf.size(), static_cast<size_t>(n - in)), in);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return r == 0 ? EIO : errno;
            if (!WriteAllAt(out, buf.data(), static_cast<size_t>(r), to)) return errno;
            in += r;
            to += r;
        }
    }
    return 0;
}

}  // namespace

Id IdOf(int fd) {
    Id id;
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.valid = true;
    return id;
}

bool IsDeleted(int fd) {
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && st.st_nlink == 0;
}

bool IsCut(int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return false;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at > st.st_size) return true;
    if (st.st_size == 0) return false;
    // The writes go on from the offset, never leaving a hole: one is looked
    // for through a descriptor of its own, which leaves fd's offset alone.
    const int in = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const off_t hole = lseek(in, 0, SEEK_HOLE);
    close(in);
    return hole >= 0 && hole < st.st_size;
}

bool PathLeadsTo(const CString& strPath, const Id& id) {
    struct stat st {};
    return id.valid && lstat(PathToUtf8(strPath).c_str(), &st) == 0 && st.st_dev == id.dev && st.st_ino == id.ino;
}

int Recreate(int fd, const CString& strPath) {
    if (fd < 0 || strPath.IsEmpty()) return EINVAL;
    const int slash = strPath.ReverseFind(L'/');
    errno = 0;
    if (slash > 0 && !MakeFolderTree(strPath.Left(slash + 1))) return errno ? errno : ENOENT;
    const std::string path = PathToUtf8(strPath);
    const int out = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) return errno;
    struct stat st {};
    const off_t at = lseek(fd, 0, SEEK_CUR);
    // Read through a descriptor of its own: fd may be open for writing only.
    const int in = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    int err = in < 0 || fstat(in, &st) != 0 || at < 0 ? errno : CopyAll(in, out, st.st_size);
    if (in >= 0) close(in);
    if (err == 0 && fdatasync(out) != 0 && (errno == EIO || errno == ENOSPC || errno == EDQUOT)) err = errno;
    if (err == 0 && dup3(out, fd, O_CLOEXEC) < 0) err = errno;
    if (err != 0) {
        // The new file is ours (made here, never a link): it goes again.
        if (PathLeadsTo(strPath, IdOf(out))) unlink(path.c_str());
        close(out);
        return err;
    }
    close(out);
    // The descriptor now shares the new file's offset: where it was.
    if (lseek(fd, at, SEEK_SET) < 0) return errno;
    return 0;
}

}  // namespace takefile
