// Child processes for the tests that run writers and readers side by side.
// POSIX only: the suite cannot fork on Windows, where tests/windows/check.sh
// starts processes side by side under Wine instead.
#ifndef FILESTESTO_TESTS_PROCESSES_H
#define FILESTESTO_TESTS_PROCESSES_H

#ifdef _WIN32
#define SKIP_WITHOUT_FORK() GTEST_SKIP() << "needs fork; tests/windows/check.sh runs processes side by side"
#else
#define SKIP_WITHOUT_FORK() (void)0

#include <functional>
#include <string>
#include <sys/types.h>

// Runs work in a child process, which then ends at once with status 0.
pid_t Fork(const std::function<void()>& work);
// Starts a shell script (sh -c) in a child process in the current folder,
// and gives its process.
pid_t StartShell(const std::string& script);
// Waits for a child; its exit status, or -1 if it did not exit normally.
int Wait(pid_t child);
// Whether a child has ended, leaving it to be waited for.
bool Finished(pid_t child);
// Waits for a child at most ten seconds; its exit status, or -1 if it did
// not exit normally by then, in which case it is killed.
int WaitUpTo10Seconds(pid_t child);
#endif

#ifndef _WIN32
// Runs work in a child process with no root rights: as the user nobody
// (65534) when this process is root, as this user otherwise. The child
// exits with 0 if work returned true.
pid_t ForkAsAnUnprivilegedUser(const std::function<bool()>& work);
// Waits at most ten seconds until the child waits for a lock on a file
// (Linux: /proc/locks lists it as blocked); whether it did.
bool WaitsForALock(pid_t child);
#endif

#endif
