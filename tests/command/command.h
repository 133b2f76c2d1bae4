// Runs the filestesto command as a shell user would, for the tests of its
// command lines and of several of them at once. POSIX only: the Windows
// build of the command is run under Wine by tests/windows/check.sh.
#ifndef FILESTESTO_TESTS_COMMAND_H
#define FILESTESTO_TESTS_COMMAND_H

#include <string>
#include <vector>

#ifdef _WIN32
#include <gtest/gtest.h>
#define SKIP_WITHOUT_POSIX()                                                                                 \
    GTEST_SKIP() << "runs the command with fork and exec; check.sh runs it under Wine"
#else
#define SKIP_WITHOUT_POSIX() (void)0

#include <sys/types.h>

// What one run of the command gave.
struct Ran {
    int status; // the exit status, or -1 if it did not exit by itself within ten seconds
    std::string out;
    std::string err;
};

// Runs `filestesto ARGS...` in the current folder, with standard input
// closed, and gives its status and what it wrote. `out` names the file
// that standard output goes to (kept: /dev/full, say), or is empty for one
// of its own.
Ran Filestesto(const std::vector<std::string>& args, const std::string& out = "");

// Starts `filestesto ARGS...` in the current folder with its standard
// output going to the file `out` (thrown away unless asked) and its errors
// thrown away, and gives its process, to be waited for or killed.
pid_t StartFilestesto(const std::vector<std::string>& args, const std::string& out = "/dev/null");

// StartShell, for a shell script: processes.h.
#endif

#endif
