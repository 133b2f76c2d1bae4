// Child processes for the tests that run writers and readers side by side,
// and programs run under strace. POSIX only (strace: Linux only): the suite
// cannot fork on Windows, where tests/windows/check.sh starts processes
// side by side under Wine instead.
#ifndef FILESTESTO_TESTS_PROCESSES_H
#define FILESTESTO_TESTS_PROCESSES_H

#ifdef _WIN32
#define SKIP_WITHOUT_FORK() GTEST_SKIP() << "needs fork; tests/windows/check.sh runs processes side by side"
#else
#define SKIP_WITHOUT_FORK() (void)0

#include <functional>
#include <sys/types.h>

// Runs work in a child process, which then ends at once with status 0.
pid_t Fork(const std::function<void()>& work);
// Waits for a child; its exit status, or -1 if it did not exit normally.
int Wait(pid_t child);
// Whether a child has ended, leaving it to be waited for.
bool Finished(pid_t child);
// Waits for a child at most ten seconds; its exit status, or -1 if it did
// not exit normally by then, in which case it is killed.
int WaitUpTo10Seconds(pid_t child);
#endif

#ifdef __linux__
#include <string>

// Whether strace can trace a program here.
bool CanStrace();
// What goes before a shell command that runs a program under strace: the
// sanitizers' leak check cannot work under ptrace, so it is turned off for
// that program (the other tests check it for leaks).
std::string WithoutLeakChecks();
#endif

#endif
