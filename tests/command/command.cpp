#include "command.h"

#ifndef _WIN32
#include "processes.h"
#include "support.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Execs the command with these arguments and output files; never returns.
[[noreturn]] void Exec(const std::vector<std::string>& args, const char* out, const char* err)
{
    std::vector<std::string> words{"filestesto"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), argv.begin(), [](std::string& word) { return word.data(); });
    close(0);
    const int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) {
        _exit(126);
    }
    execv(COMMAND_PATH, argv.data());
    _exit(127);
}

} // namespace

Ran Filestesto(const std::vector<std::string>& args, const std::string& out)
{
    const std::string outFile = out.empty() ? "command-out.txt" : out;
    const pid_t child = Fork([&] { Exec(args, outFile.c_str(), "command-err.txt"); });
    Ran run{WaitUpTo10Seconds(child), out.empty() ? ReadBytes("command-out.txt") : "",
            ReadBytes("command-err.txt")};
    return run;
}

pid_t StartFilestesto(const std::vector<std::string>& args, const std::string& out)
{
    return Fork([&] { Exec(args, out.c_str(), "/dev/null"); });
}

#endif
