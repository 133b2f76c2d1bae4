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

#ifndef _WIN32
// Runs work in a child process with no root rights: as the user nobody
// (65534) when this process is root, as this user otherwise. The child
// exits with 0 if work returned true.
pid_t ForkAsAnUnprivilegedUser(const std::function<bool()>& work);
// Waits at most ten seconds until the child waits for a lock on a file
// (Linux: /proc/locks lists it as blocked); whether it did.
bool WaitsForALock(pid_t child);
#endif

#ifdef __linux__
#include <string>

// Whether strace is here, and whether it can trace a program.
enum class Strace { missing, broken, works };
Strace StraceHere();
// Skips a test where strace is missing; fails it where strace is there but
// cannot trace, since a broken tool must not pass for a missing one.
#define REQUIRE_STRACE()                                                                                     \
    do {                                                                                                     \
        const Strace strace_here = StraceHere();                                                             \
        if (strace_here == Strace::missing) {                                                                \
            GTEST_SKIP() << "needs strace";                                                                  \
        }                                                                                                    \
        ASSERT_EQ(strace_here, Strace::works) << "strace is here but cannot trace a program";                \
    } while (false)

// A program of the store's, run by a shell in a child process under
// strace, which traces `calls` on the file `file` alone (strace -P) and
// applies `injection` to them (an inject= rule; none if empty). In the
// current folder: the program's output goes to out.txt and err.txt,
// strace's to strace.txt. The sanitizers' leak check cannot work under
// ptrace, so it is off for that program (the other tests check for leaks).
// strace lets go of the program, which then goes on, when it is told to
// end: a call held with a long delay_enter goes on at Release().
class Traced {
public:
    // `program` is the program's path and arguments, as shell words.
    Traced(const std::string& file, const std::string& calls, const std::string& injection,
           const std::string& program);
    ~Traced();
    Traced(const Traced&) = delete;
    Traced& operator=(const Traced&) = delete;

    // Waits at most ten seconds until strace has written the start of
    // `count` calls named `call` (as it does when it holds the last one);
    // whether it has.
    bool Started(const std::string& call, int count) const;
    // Tells strace to let the program go.
    void Release();
    // Waits for strace: the program's exit status if it was not let go.
    int Wait();

private:
    pid_t tracer_;
    bool waited_ = false;
};

// The exit status that `append_writer <command> FILE ...` wrote to
// FILE.done when it ended; -1 if it did not within ten seconds.
int StatusAtTheEnd(const std::string& file);

// `path` as one shell word.
std::string Quoted(const std::string& path);
#endif

#endif
