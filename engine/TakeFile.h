// The file a take writes, as its record writer sees it through the
// encoder's descriptor: which file it is (device and inode), whether it is
// still on the disk, whether another program cut it short, whether its
// path still leads to it, and how it is made again at its path when it was
// deleted while it was written.
#pragma once

#include <sys/types.h>

#include "platform/cstring.h"

namespace takefile {

struct Id {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;

    bool operator==(const Id&) const = default;
};

// The file behind a descriptor; an invalid Id when there is none.
Id IdOf(int fd);
// The file behind the descriptor has no name left on the disk: it was
// deleted (its folder removed, say) while it was open.
bool IsDeleted(int fd);
// The file behind the descriptor lost what was written through it: another
// program cut it short (truncated it), so that it ends before the
// descriptor's offset, or holds a hole where the bytes before the cut lay
// (what was written since went in past it).  A file system that tells no
// holes shows only the first.
bool IsCut(int fd);
// strPath itself, a link not followed, is the file id.
bool PathLeadsTo(const CString& strPath, const Id& id);
// Makes the deleted file behind fd again at strPath: its missing folders,
// a new file there (never in place of anything that is there, never
// through a link), everything fd holds copied into it, synced, and then fd
// itself moved to the new file at the offset it had, so that whoever
// writes through fd goes on into it.  0, or the system's error number of
// the step that failed (fd is then left as it was).
int Recreate(int fd, const CString& strPath);

}  // namespace takefile
