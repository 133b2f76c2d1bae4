// Runs the filestesto command as a shell user would, for the tests of its
// command lines and of several of them at once: on POSIX with fork and
// exec, on Windows (under Wine, in CI) with the C runtime's spawn, so that
// one table of command lines is checked on both. Running several at once
// is POSIX's only: tests/windows/check.sh starts Wine processes side by
// side instead.
#ifndef FILESTESTO_TESTS_COMMAND_H
#define FILESTESTO_TESTS_COMMAND_H

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

// What one run of the command gave.
struct Ran {
    int status; // the exit status; on POSIX -1 if it did not exit by itself within ten seconds (on
                // Windows the test's own time limit bounds it)
    std::string out;
    std::string err;
};

// Runs `filestesto ARGS...` in the current folder, with `in` on standard
// input (nothing where it is empty), and gives its status and what it
// wrote. `out` names the file that standard output goes to (kept:
// /dev/full, say), or is empty for one of its own.
Ran Filestesto(const std::vector<std::string>& args, const std::string& out = "", const std::string& in = "");

// What the command prints for lines ended by LF: on Windows its standard
// output and error are text, each LF a CR LF.
std::string Printed(const std::string& lines);

// The bytes of lines ended by LF as the command writes them into a store:
// with the system's line end, CR LF on Windows.
std::string Written(const std::string& lines);

// A path of the build (the command, the man page), as this system's calls
// take it: a POSIX path is on drive Z: under Wine, where the tests run
// from another drive.
std::string BuildPath(const char* path);

#ifndef _WIN32
// Starts `filestesto ARGS...` in the current folder with its standard
// output going to the file `out` (thrown away unless asked) and its errors
// thrown away, and gives its process, to be waited for or killed.
pid_t StartFilestesto(const std::vector<std::string>& args, const std::string& out = "/dev/null");

// StartShell, for a shell script: processes.h.
#endif

#endif
