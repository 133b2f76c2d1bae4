// Runs the demonstration program as a user would and checks what it leaves.
#include "polling.h"
#include "processes.h"
#include "support.h"

#include <chrono>
#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

class Demo : public InTempFolder {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "the program writes to drive H:, which this suite cannot give it; "
                        "tests/windows/check.sh runs it with H: mapped to a temporary folder";
#endif
        InTempFolder::SetUp();
    }
};

// Suites whose tests run child processes end in Processes: the memory
// checker lets such children keep what the parent had reachable.
class DemoProcesses : public Demo {};

// Runs the program in the current folder, through the POSIX shell, with
// standard input closed, and returns its exit status; its output goes to
// out.txt and err.txt.
int RunDemo()
{
    const std::string command = std::string("\"") + DEMO_PATH + "\" <&- >out.txt 2>err.txt";
    const int status = std::system(command.c_str()); // NOLINT(cert-env33-c): runs the program under test
#ifdef _WIN32
    return status;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

const char* const kStoreFile = "h:\\prova.txt";

const char* const kLines = "mese riletto: 1\nnominativo: brondilo morvek\npi: 3.14\n";

void ExpectDemoResults()
{
    // Standard input is not a terminal: nothing follows the three lines,
    // and nothing at all goes to standard error.
    EXPECT_EQ(ReadBytes("out.txt"), kLines);
    EXPECT_EQ(ReadBytes("err.txt"), "");
    EXPECT_EQ(ReadBytes(kStoreFile), DemoStore());
}

TEST_F(Demo, PrintsThreeValuesAndWritesEightLines)
{
    EXPECT_EQ(RunDemo(), 0);
    ExpectDemoResults();
}

TEST_F(Demo, EmptiesAnExistingStoreFileFirst)
{
    WriteBytes(kStoreFile, Lines({"mese", "99", "nominativo", "altro", "pi_greco", "2.5", "resto"}));
    EXPECT_EQ(RunDemo(), 0);
    ExpectDemoResults();
}

#ifndef _WIN32
// Reads what the program writes to its terminal until `wanted` has come, for
// at most ten seconds.
std::string ReadUntil(int terminal, const std::string& wanted)
{
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 100) == 1) {
            char bytes[256];
            const ssize_t got = read(terminal, bytes, sizeof bytes);
            if (got <= 0) {
                break;
            }
            seen.append(bytes, static_cast<std::size_t>(got));
        }
    }
    return seen;
}
#endif

TEST_F(DemoProcesses, AtATerminalPromptsAndWaitsForOneWholeKey)
{
#ifndef _WIN32
    const struct {
        const char* what;
        std::string key;
    } keys[] = {
        {"a letter", "x"},
        {"an arrow, three bytes", "\x1b[A"},
        {"a function key, five bytes", "\x1b[15~"},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(grantpt(terminal), 0);
        ASSERT_EQ(unlockpt(terminal), 0);
        const std::string side = ptsname(terminal);
        std::fflush(nullptr);
        const pid_t shell = fork();
        if (shell == 0) {
            // Plays the shell: the pseudo-terminal becomes its terminal and
            // the program's standard input, output and error. Once the
            // program has ended, it reports whether the terminal is in line
            // mode with echo again, and how many bytes of the key are left
            // for the shell to read.
            setsid();
            const int own = open(side.c_str(), O_RDWR);
            dup2(own, 0);
            dup2(own, 1);
            dup2(own, 2);
            const pid_t demo = fork();
            if (demo == 0) {
                execl(DEMO_PATH, DEMO_PATH, static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = -1;
            waitpid(demo, &status, 0);
            termios mode{};
            tcgetattr(0, &mode);
            const bool restored = (mode.c_lflag & ICANON) != 0 && (mode.c_lflag & ECHO) != 0;
            mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            mode.c_cc[VMIN] = 0;
            mode.c_cc[VTIME] = 0;
            tcsetattr(0, TCSANOW, &mode);
            char left[64];
            const ssize_t n = read(0, left, sizeof left);
            const std::string report =
                "status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                + (restored ? " restored" : " not restored") + " left " + std::to_string(n < 0 ? 0 : n) + ".";
            [[maybe_unused]] const ssize_t written = write(1, report.data(), report.size());
            _exit(0);
        }
        const std::string prompt = "Press any key to continue . . . ";
        // The terminal turns each line end into CR LF.
        EXPECT_EQ(ReadUntil(terminal, prompt),
                  "mese riletto: 1\r\nnominativo: brondilo morvek\r\npi: 3.14\r\n" + prompt);

        // It leaves line mode after the prompt, so that one key without
        // Enter will do, and waits for that key.
        EXPECT_TRUE(PollUntil([terminal] {
            termios mode{};
            return tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
        })) << "the terminal stayed in line mode";
        EXPECT_EQ(waitpid(shell, nullptr, WNOHANG), 0);

        ASSERT_EQ(write(terminal, k.key.data(), k.key.size()), static_cast<ssize_t>(k.key.size()));
        EXPECT_EQ(ReadUntil(terminal, "."), "\r\nstatus 0 restored left 0.");
        EXPECT_EQ(WaitUpTo10Seconds(shell), 0);
        close(terminal);
    }
#endif
}

} // namespace
