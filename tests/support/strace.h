// Programs of the store's run under strace, which makes one of their system
// calls fail or wait as the system would. strace is Linux's: elsewhere
// StraceHere() says it is missing, so REQUIRE_STRACE() skips the test before
// it makes a Traced, and the same test compiles on every system.
#ifndef FILESTESTO_TESTS_STRACE_H
#define FILESTESTO_TESTS_STRACE_H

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
// strace, which traces `calls` on the file `file` alone (strace -P; on
// every file where `file` is empty) and
// applies `injection` to them (an inject= rule; none if empty). In the
// current folder: the program's output goes to out.txt and err.txt,
// strace's to strace.txt. The sanitizers' leak check cannot work under
// ptrace, so it is off for that program (the other tests check for leaks).
// strace lets go of the program, which then goes on, when it is told to
// end: a call held with a long delay_enter goes on at Release(). Where
// StraceHere() says strace is missing, making one ends the test program.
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
    long tracer_ = -1; // the shell's process id
    bool waited_ = false;
};

// The exit status that `append_writer <command> FILE ...` wrote to
// FILE.done when it ended; -1 if it did not within ten seconds.
int StatusAtTheEnd(const std::string& file);

// `path` as one shell word.
std::string Quoted(const std::string& path);

#endif
