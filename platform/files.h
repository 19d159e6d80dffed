// File and folder calls with the shapes of the Windows ones the program
// uses, over POSIX.  Paths are wide strings, the system's bytes through
// PathToUtf8 (platform/text.h), '/' as the separator; sizes are 64-bit.
//
// Attributes map onto the mode bits: a file without any write bit is
// FILE_ATTRIBUTE_READONLY; making it read-only clears every write bit,
// clearing read-only gives the owner write access back.  As on Windows,
// DeleteFileW refuses a read-only file.
//
// No call here ever replaces an existing target unless asked to:
// MoveFileW, _wrename and MoveFileExW without MOVEFILE_REPLACE_EXISTING fail
// with ERROR_ALREADY_EXISTS / EEXIST when the target is there, and a move
// across file systems copies and then unlinks the source, never replacing.
//
// Failures set the calling thread's last error (GetLastError) to a Windows
// error code mapped from errno; _wrename and _wfopen set errno as the C
// runtime does.
#pragma once

#include <cstdio>
#include <functional>

#include "platform/wintypes.h"

// ---------------------------------------------------------------------
// Last error of the calling thread.
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L

DWORD GetLastError();
void SetLastError(DWORD error);
// The Windows error code for an errno value (ERROR_GEN_FAILURE for the
// ones without a natural counterpart).
DWORD ErrnoToWinError(int err);

// ---------------------------------------------------------------------
// Attributes
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_READONLY when no
// write bit is set, FILE_ATTRIBUTE_NORMAL for a plain writable file;
// INVALID_FILE_ATTRIBUTES when the path cannot be examined.  Follows
// symbolic links.
DWORD GetFileAttributesW(LPCWSTR path);
// Only FILE_ATTRIBUTE_READONLY has an effect (set: all write bits cleared;
// clear, e.g. FILE_ATTRIBUTE_NORMAL: owner write added).
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);

// ---------------------------------------------------------------------
// Folders and files
// Creates one folder (mode 0777 less the umask); fails with
// ERROR_ALREADY_EXISTS when something of that name is there.  The
// security argument is ignored.
BOOL CreateDirectoryW(LPCWSTR path, void* security);
BOOL RemoveDirectoryW(LPCWSTR path);
// Fails on a folder and, as on Windows, on a read-only file.
BOOL DeleteFileW(LPCWSTR path);

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

// Renames or moves a file or folder.  Without MOVEFILE_REPLACE_EXISTING an
// existing target is never replaced (atomically: renameat2 with
// RENAME_NOREPLACE, or link and unlink where the file system lacks it).
// With MOVEFILE_COPY_ALLOWED a file moves across file systems by copying
// (the copy is synced, keeps the mode and times) and unlinking the source;
// otherwise such a move fails with ERROR_NOT_SAME_DEVICE.  Folders never
// move across file systems.
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
// MoveFileExW with MOVEFILE_COPY_ALLOWED: never replaces.
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
// Copies a file's contents and mode.  failIfExists: fails when the target
// exists (ERROR_FILE_EXISTS); otherwise an existing target is overwritten,
// but never when it is the source itself.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);

// 64-bit size of a file by path; FALSE when it cannot be examined or is a
// folder.
BOOL GetFileSize64(LPCWSTR path, ULONGLONG* size);

// Free space of the file system holding path (which must exist): bytes
// available to the caller, total bytes, free bytes.  Each pointer may be
// null.
BOOL GetDiskFreeSpaceExW(LPCWSTR path, ULONGLONG* freeBytesAvailableToCaller, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes);

// ---------------------------------------------------------------------
// C runtime shapes
// Renames a file or folder; 0 on success, else -1 with errno (EEXIST when
// the target exists: it is never replaced).  Files move across file
// systems by copying.
int _wrename(const wchar_t* from, const wchar_t* to);
// fopen with a wide path and mode ("rb", "wb", "r+b", "a", ...).  The
// runtime's text-mode and encoding flags (t, ccs=...) are accepted and
// ignored; the descriptor is not inherited by child processes.
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);
// Deletes a file; 0 or -1 with errno (EACCES for a read-only file).
int _wremove(const wchar_t* path);
// 64-bit seek and tell of a stream.
int _fseeki64(FILE* f, INT64 offset, int origin);
INT64 _ftelli64(FILE* f);
// Size of an open stream (its position is left alone); -1 on failure.
INT64 GetStreamSize64(FILE* f);

// ---------------------------------------------------------------------
// Writing through an open descriptor (never opening the file again)
// Writes all n bytes at offset; false when they did not all go in (errno
// says why).
bool WriteAllAt(int fd, const void* p, size_t n, INT64 offset);
// Replaces the first nOld bytes of the file behind fd with the nNew bytes
// at pNew, moving the rest of the file along.  Room for a file that grows
// is taken first: when there is none, the file is left as it was.  False
// when it could not be done.  Stopped at any point (killed, a failed
// write), the file holds all it held, with a run of zero bytes as long as
// the head's change in size put in at one place, which a reader of frames
// or packets steps over; only between a step's write and the clearing of
// the place it left (and, for a file whose head grows from more than
// nothing, until the new head is in) is a stretch of that length there
// twice instead.
bool ReplaceFileHead(int fd, UINT64 nOld, const void* pNew, size_t nNew);
// ReplaceFileHead moving at most nStep bytes at a time; before each step
// and before the head goes in, between() may stop it there (false), as a
// kill would.
bool ReplaceFileHeadInSteps(int fd, UINT64 nOld, const void* pNew, size_t nNew, size_t nStep,
                            const std::function<bool()>& between);
// Appends n bytes to the file behind fd; one that does not go in whole
// leaves the file as it was.
bool AppendToFile(int fd, const void* p, size_t n);

// ---------------------------------------------------------------------
// Targets of a recording or a conversion
// What a path names, looked at without opening it (opening a pipe for
// writing waits for a reader) and through symbolic links.  Only a regular
// file or a name not yet taken can be written into; a pipe, a device, a
// socket or a folder is refused.  Unreachable: the path cannot be examined
// (no permission to a folder on the way, say); the open that follows
// reports why.
enum class WriteTarget { New, RegularFile, Folder, Pipe, Device, Socket, Unreachable };
WriteTarget ExamineWriteTarget(LPCWSTR path);
inline bool CanWriteInto(WriteTarget t) { return t != WriteTarget::Folder && t != WriteTarget::Pipe &&
                                                 t != WriteTarget::Device && t != WriteTarget::Socket; }
