#include "command.h"

#include "support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include "processes.h"

#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Lines ended by LF with this system's line end: CR LF on Windows.
std::string WithTheSystemsLineEnds(const std::string& lines)
{
#ifdef _WIN32
    std::string crLf;
    for (const char c : lines) {
        if (c == '\n') {
            crLf += '\r';
        }
        crLf += c;
    }
    return crLf;
#else
    return lines;
#endif
}

#ifdef _WIN32
// A word of a Windows command line, as the C runtime splits it again: in
// quotes, a quote and the backslashes before it escaped, and the
// backslashes before the closing quote doubled.
std::string CommandWord(const std::string& word)
{
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

// Runs the command with its standard handles on these files: they are
// this process's descriptors 0, 1 and 2 while it runs, which the C runtime
// hands to the program it spawns, and back afterwards.
int Spawn(const std::vector<std::string>& args, const char* in, const char* out, const char* err)
{
    const std::string command = BuildPath(COMMAND_PATH);
    std::vector<std::string> words{CommandWord(command)};
    std::transform(args.begin(), args.end(), std::back_inserter(words), CommandWord);
    std::vector<const char*> argv(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), argv.begin(),
                   [](const std::string& word) { return word.c_str(); });
    std::fflush(stdout);
    std::fflush(stderr);
    // In text mode, as a console's or a shell's handles are: the program
    // takes each descriptor's mode with it.
    const int files[3] = {_open(in, _O_RDONLY),
                          _open(out, _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE),
                          _open(err, _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE)};
    int kept[3];
    for (int fd = 0; fd < 3; ++fd) {
        kept[fd] = _dup(fd);
        _dup2(files[fd], fd);
        _close(files[fd]);
    }
    // A program that could not be started did nothing: Wine, busy, now
    // and then fails to start one, and it is started again, a few times.
    intptr_t status = -1;
    for (int volta = 0; volta < 3 && status < 0; ++volta) {
        status = _spawnv(_P_WAIT, command.c_str(), argv.data());
    }
    for (int fd = 0; fd < 3; ++fd) {
        _dup2(kept[fd], fd);
        _close(kept[fd]);
    }
    return status < 0 ? -1 : static_cast<int>(status);
}
#else
// Execs the command with these arguments and output files; never returns.
[[noreturn]] void Exec(const std::vector<std::string>& args, const char* out, const char* err,
                       const char* in = nullptr)
{
    std::vector<std::string> words{"filestesto"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), argv.begin(), [](std::string& word) { return word.data(); });
    close(0);
    const int i = in != nullptr ? open(in, O_RDONLY) : 0;
    const int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (i != 0 || o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) {
        _exit(126);
    }
    execv(COMMAND_PATH, argv.data());
    _exit(127);
}
#endif

} // namespace

Ran Filestesto(const std::vector<std::string>& args, const std::string& out, const std::string& in)
{
    const std::string outFile = out.empty() ? "command-out.txt" : out;
    if (!in.empty()) {
        WriteBytes("command-in.txt", in);
    }
    const char* const inFile = in.empty() ? nullptr : "command-in.txt";
#ifdef _WIN32
    const int status = Spawn(args, inFile != nullptr ? inFile : "NUL", outFile.c_str(), "command-err.txt");
#else
    const int status =
        WaitUpTo10Seconds(Fork([&] { Exec(args, outFile.c_str(), "command-err.txt", inFile); }));
#endif
    return {status, out.empty() ? ReadBytes("command-out.txt") : "", ReadBytes("command-err.txt")};
}

std::string Printed(const std::string& lines)
{
    return WithTheSystemsLineEnds(lines);
}

std::string Written(const std::string& lines)
{
    return WithTheSystemsLineEnds(lines);
}

std::string BuildPath(const char* path)
{
#ifdef _WIN32
    return path[0] == '/' ? std::string("Z:") + path : std::string(path);
#else
    return path;
#endif
}

#ifndef _WIN32
pid_t StartFilestesto(const std::vector<std::string>& args, const std::string& out)
{
    return Fork([&] { Exec(args, out.c_str(), "/dev/null"); });
}
#endif
