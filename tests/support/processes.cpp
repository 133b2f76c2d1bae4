/*
 * Starts child processes by fork and reports how they end. StartShell and ForkAsAnUnprivilegedUser
 * go through Fork, and the two waiting functions turn a wait status into an exit code or -1. Those
 * two reap the child, so its pid must not be used afterwards, while Finished merely looks.
 */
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
        // _exit skips the exit handlers and the stdio flush that the child copied from the test
        // program.
        _exit(0);
    }
    return child;
}

pid_t StartShell(const std::string& script)
{
    return Fork([&script] {
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        // Reached if execl fails; 127 is also the shell's status for a command not found.
        _exit(127);
    });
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
    // With WNOHANG, waitid returns 0 even when nothing has ended, so a zeroed si_pid tells that
    // case apart.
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
            // The spaces in waiter keep child 123 from matching a line about 1234.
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
