/*
 * Forks children and collects each exit status once with waitpid; Finished only peeks, so one of
 * the two waits can still follow it.
 */
#include "processes.h"

#ifndef _WIN32
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

pid_t Fork(const std::function<void()>& work)
{
    std::fflush(nullptr); // nothing buffered is written twice
    const pid_t child = fork();
    if (child == 0) {
        work();
        // Skips the exit handlers and static destructors that the child copied from the parent.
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
    // Zeroed because waitid also returns 0 while the child still runs; si_pid then stays 0.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0
           && info.si_pid == child;
}

int WaitUpTo10Seconds(pid_t child)
{
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    // Reaps the killed child, so that no zombie stays behind.
    waitpid(child, nullptr, 0);
    return -1;
}
#endif

#ifdef __linux__
#include <cstdlib>

bool CanStrace()
{
    return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0; // NOLINT(cert-env33-c): fixed
}

std::string WithoutLeakChecks()
{
    // Options already set stay in front: a=1 becomes a=1:detect_leaks=0.
    return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ";
}
#endif
