// A writer of the store caught half way through an entry: it holds the
// writers' lock as the store's writers take it (flock, exclusive, on POSIX;
// LockFileEx on the writers' byte on Windows) and appends raw bytes, so
// that a test can hold still the moment a lookup or an emptying meets an
// entry being written.
#ifndef FILESTESTO_TESTS_HALF_WAY_WRITER_H
#define FILESTESTO_TESTS_HALF_WAY_WRITER_H

#include <string>

class HalfWayWriter {
public:
    // Opens the file, creating it if absent, and waits for the lock.
    explicit HalfWayWriter(const char* path);
    ~HalfWayWriter();
    HalfWayWriter(const HalfWayWriter&) = delete;
    HalfWayWriter& operator=(const HalfWayWriter&) = delete;

    bool Locked() const { return locked_; }
    // Appends bytes at the end of the file; whether all of them went in.
    bool Append(const std::string& bytes) const;
    // Lets go of the lock and closes the file.
    void Finish();
#ifndef _WIN32
    // For a child forked meanwhile: its copy of the descriptor holds the
    // lock too, until it closes it.
    void LeaveToTheParent() const;
#endif

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int file_ = -1;
#endif
    bool locked_ = false;
};

#endif
