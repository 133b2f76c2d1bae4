#include "processes.h"

#include "polling.h"

#ifndef _WIN32
#include <chrono>
#include <csignal>
#include <cstdio>
#include <grp.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

pid_t Fork(const std::function<void()>& work)
{
    std::fflush(nullptr); // nothing buffered is written twice
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    return child;
}

int Wait(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Finished(pid_t child)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0
           && info.si_pid == child;
}

int WaitUpTo10Seconds(pid_t child)
{
    int status = 0;
    if (PollUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(10),
                  std::chrono::milliseconds(10))) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}
#endif

#ifndef _WIN32
#include <fstream>
#include <sstream>
#include <string>

pid_t ForkAsAnUnprivilegedUser(const std::function<bool()>& work)
{
    return Fork([&work] {
        // 65534: nobody, on every Linux distribution.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        _exit(work() ? 0 : 1);
    });
}

bool WaitsForALock(pid_t child)
{
#ifdef __linux__
    // A blocked request is listed as "N: -> FLOCK  ADVISORY  WRITE <pid> ...".
    const std::string waiter = " " + std::to_string(child) + " ";
    return PollUntil([&waiter] {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            if (line.find("->") != std::string::npos && line.find(waiter) != std::string::npos) {
                return true;
            }
        }
        return false;
    });
#else
    (void)child;
    return false;
#endif
}
#endif

#ifdef __linux__
#include <cstdlib>
#include <filesystem>
#include <iterator>

Strace StraceHere()
{
    // NOLINTNEXTLINE(cert-env33-c): fixed commands
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        return Strace::missing;
    }
    // NOLINTNEXTLINE(cert-env33-c)
    return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0 ? Strace::works : Strace::broken;
}

int StatusAtTheEnd(const std::string& file)
{
    int status = -1;
    PollUntil([&] {
        std::ifstream done(file + ".done");
        return static_cast<bool>(done >> status);
    });
    return status;
}

std::string Quoted(const std::string& path)
{
    std::string word = "'";
    for (const char c : path) {
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

Traced::Traced(const std::string& file, const std::string& calls, const std::string& injection,
               const std::string& program)
{
    for (const std::string& earlier :
         {std::string("strace.txt"), std::string("out.txt"), std::string("err.txt"), file + ".done"}) {
        std::filesystem::remove(earlier);
    }
    const std::string command =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" exec strace -I1 -o strace.txt -P "
        + Quoted((std::filesystem::current_path() / file).string()) + " -e trace=" + calls
        + (injection.empty() ? "" : " -e inject=" + injection) + " " + program + " <&- >out.txt 2>err.txt";
    tracer_ = Fork([&command] {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    });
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
        std::ifstream file("strace.txt");
        const std::string trace{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        int seen = 0;
        for (std::size_t at = trace.find(start); at != std::string::npos; at = trace.find(start, at + 1)) {
            seen += static_cast<int>(at == 0 || trace[at - 1] == '\n');
        }
        return seen >= count;
    });
}

void Traced::Release()
{
    kill(tracer_, SIGTERM);
}

int Traced::Wait()
{
    waited_ = true;
    return ::Wait(tracer_);
}
#endif
