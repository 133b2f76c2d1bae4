/*
 * Holds the writers' lock on a store file from construction until Finish, with Append adding raw
 * bytes in between. The Windows half locks one byte through a handle, the POSIX half takes flock
 * on a descriptor. Locked tells whether both the open and the lock succeeded, so a caller asks it
 * before relying on either. The destructor calls Finish, which does nothing the second time.
 */
#include "half_way_writer.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

// The byte that the store's writers lock: the last one a file could have,
// so that the lock never keeps a reader from the file's bytes.
OVERLAPPED WritersByte()
{
    // The two halves make the offset 0x7FFFFFFFFFFFFFFF, the largest signed 64-bit value.
    OVERLAPPED byte{};
    byte.Offset = 0xFFFFFFFFU;
    byte.OffsetHigh = 0x7FFFFFFFU;
    return byte;
}

} // namespace

HalfWayWriter::HalfWayWriter(const char* path)
    : handle_(CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr))
{
    OVERLAPPED byte = WritersByte();
    locked_ =
        handle_ != INVALID_HANDLE_VALUE && LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &byte) != 0;
}

bool HalfWayWriter::Append(const std::string& bytes) const
{
    DWORD written = 0;
    return SetFilePointer(handle_, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER
           && WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0
           && written == bytes.size();
}

void HalfWayWriter::Finish()
{
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) {
        OVERLAPPED byte = WritersByte();
        if (locked_) {
            UnlockFileEx(handle_, 0, 1, 0, &byte);
        }
        CloseHandle(handle_);
        handle_ = nullptr;
    }
}
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

HalfWayWriter::HalfWayWriter(const char* path)
    : file_(open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666))
{
    // Without LOCK_NB, flock blocks here until the present holder lets go.
    locked_ = file_ != -1 && flock(file_, LOCK_EX) == 0;
}

bool HalfWayWriter::Append(const std::string& bytes) const
{
    return write(file_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void HalfWayWriter::Finish()
{
    if (file_ != -1) {
        close(file_); // which lets go of the lock
        file_ = -1;
    }
}

void HalfWayWriter::LeaveToTheParent() const
{
    // Closing drops just this process's copy. An explicit LOCK_UN would free the parent's lock
    // too, as both descriptors share one open file.
    close(file_);
}
#endif

HalfWayWriter::~HalfWayWriter()
{
    Finish();
}
