/*
 * Runs a program under strace through a shell and follows it by the files it leaves in the current
 * folder. The constructor clears earlier output and starts the shell, Started polls the growing
 * trace, Release ends the tracing and Wait collects the status. The destructor does the last two
 * if nobody has waited. Off Linux, constructing a Traced aborts.
 */
#include "strace.h"

#include "file_bytes.h"
#include "polling.h"

#include <fstream>
#include <string>

int StatusAtTheEnd(const std::string& file)
{
    int status = -1;
    PollUntil([&] {
        std::ifstream done(file + ".done");
        // A file that is absent or still empty fails the extraction, so polling goes on and status
        // keeps its -1.
        return static_cast<bool>(done >> status);
    });
    return status;
}

std::string Quoted(const std::string& path)
{
    std::string word = "'";
    for (const char c : path) {
        // A quote closes the word, adds an escaped quote and opens it again: it's becomes
        // 'it'\''s'.
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

#ifdef __linux__
#include "processes.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

Strace StraceHere()
{
    // NOLINTNEXTLINE(cert-env33-c): fixed commands
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        return Strace::missing;
    }
    // NOLINTNEXTLINE(cert-env33-c)
    return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0 ? Strace::works : Strace::broken;
}

Traced::Traced(const std::string& file, const std::string& calls, const std::string& injection,
               const std::string& program)
{
    for (const std::string& earlier :
         {std::string("strace.txt"), std::string("out.txt"), std::string("err.txt"), file + ".done"}) {
        // A trace or status left by an earlier run would satisfy Started or StatusAtTheEnd too
        // soon.
        std::filesystem::remove(earlier);
    }
    const std::string only =
        file.empty() ? "" : " -P " + Quoted((std::filesystem::current_path() / file).string());
    // exec puts strace in the shell's place, so tracer_ is strace's own process id, and -I1 leaves
    // signals unblocked; the SIGTERM in Release depends on both.
    const std::string command =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" exec strace -I1 -o strace.txt" + only
        + " -e trace=" + calls + (injection.empty() ? "" : " -e inject=" + injection) + " " + program
        + " <&- >out.txt 2>err.txt";
    tracer_ = StartShell(command);
}

Traced::~Traced()
{
    if (!waited_) {
        Release();
        Wait();
    }
}

bool Traced::Started(const std::string& call, int count) const
{
    const std::string start = call + "(";
    return PollUntil([&] {
        std::string trace;
        GetBytes("strace.txt", trace);
        int seen = 0;
        for (std::size_t at = trace.find(start); at != std::string::npos; at = trace.find(start, at + 1)) {
            // Counts a name at the start of a line alone: looking for sync( passes over fsync(.
            seen += static_cast<int>(at == 0 || trace[at - 1] == '\n');
        }
        return seen >= count;
    });
}

void Traced::Release()
{
    kill(static_cast<pid_t>(tracer_), SIGTERM);
}

int Traced::Wait()
{
    // Set so that the destructor does not signal a process id that has already been reaped.
    waited_ = true;
    return ::Wait(static_cast<pid_t>(tracer_));
}
#else
#include <cstdlib>

Strace StraceHere()
{
    return Strace::missing;
}

// REQUIRE_STRACE() has skipped every test that would get here.
Traced::Traced(const std::string&, const std::string&, const std::string&, const std::string&)
{
    std::abort();
}

Traced::~Traced() = default;

bool Traced::Started(const std::string&, int) const
{
    return false;
}

void Traced::Release() {}

int Traced::Wait()
{
    waited_ = true;
    return -1;
}
#endif
