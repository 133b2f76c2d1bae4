// A lookup reads a large store in several stretches while another process
// may empty it (CreaFile) and write it again. strace holds the lookup
// still between two of its reads, and the test rewrites the store
// meanwhile: the lookup must give a value of the old file, of the new one,
// or nothing, never the old file's first bytes glued to the new one's.
#include "filesTesto.h"
#include "processes.h"
#include "support.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#ifdef __linux__
#include <csignal>
#include <unistd.h>
#endif

namespace {

// Suites whose tests run child processes end in Processes: the memory
// checker lets such children keep what the parent had reachable.
class RewriteProcesses : public InTempFolder {};

#ifdef __linux__
// The scan's first read, and the rest of its first block after it.
constexpr std::size_t kFirstRead = 8192;
constexpr std::size_t kFirstBlock = 262144;

// Exactly `size` bytes of filler lines (size >= 2).
std::string Filler(std::size_t size, char fill)
{
    std::string text;
    while (text.size() + 50 <= size) {
        text += std::string(49, fill) + '\n';
    }
    if (text.size() < size) {
        text += std::string(size - text.size() - 1, fill) + '\n';
    }
    return text;
}

// How many times `text` occurs in the file at `path`, which may not be
// there yet.
std::size_t Count(const std::string& path, const std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::size_t count = 0;
    for (std::size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) {
        ++count;
    }
    return count;
}

// Waits until `done` says so; false after ten seconds.
template <typename Test>
bool WaitUntil(Test done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Looks nome up in s.txt in a child that strace stops at the start of its
// read number `held` of s.txt, rewrites the store with `rewrite` while it
// is held, lets it go, and returns what the lookup gave.
template <typename Rewrite>
std::string LookupHeldAtRead(int held, Rewrite rewrite)
{
    // -I1: strace lets go of the child, which goes on, when it is told to
    // end; the delay is only how long it would hold it otherwise.
    const std::string command = WithoutLeakChecks()
                                + "exec strace -I1 -o strace.txt -P s.txt -e trace=read -e inject=read:delay_enter="
                                  "60s:when="
                                + std::to_string(held) + " " APPEND_WRITER_PATH " lookup s.txt nome >out.txt 2>err.txt";
    const pid_t tracer = Fork([&command] {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    });
    // strace writes a call's start when it stops it there.
    const bool stopped = WaitUntil([held] { return Count("strace.txt", "read(") == static_cast<std::size_t>(held); });
    EXPECT_TRUE(stopped) << "the lookup was not held at its read " << held << ":\n" << ReadBytes("strace.txt");
    if (stopped) {
        rewrite();
    }
    kill(tracer, SIGTERM);
    Wait(tracer);
    EXPECT_TRUE(WaitUntil([] { return std::filesystem::exists("s.txt.done"); })) << "the lookup did not end";
    return ReadBytes("out.txt");
}
#endif

TEST_F(RewriteProcesses, LookupHeldWhileTheStoreIsRewrittenGivesTheNewValueNotAMix)
{
#ifndef __linux__
    GTEST_SKIP() << "needs strace";
#else
    if (!CanStrace()) {
        GTEST_SKIP() << "strace is missing or cannot trace here";
    }
    // The lookup's first read ends inside the value VECCHIO. The new store
    // is longer than that read there, so that the second read brings the
    // new store's bytes: without a look at the file's start, the lookup
    // gives "VECCH" and those bytes.
    const std::string head = "nome\nVECCH";
    WriteBytes("s.txt", Filler(kFirstRead - head.size(), 'f') + head + "IO\ncoda\n1\n");
    const std::string value = LookupHeldAtRead(2, [] {
        CreaFile("s.txt");
        RegistraString("nuovo", std::string(kFirstRead + 1000, 'z').c_str());
        RegistraString("nome", "NUOVO");
    });
    EXPECT_EQ(value, "NUOVO");
#endif
}

TEST_F(RewriteProcesses, LookupHeldWhileTheStoreIsRewrittenShorterLooksAgain)
{
#ifndef __linux__
    GTEST_SKIP() << "needs strace";
#else
    if (!CanStrace()) {
        GTEST_SKIP() << "strace is missing or cannot trace here";
    }
    // Old and new store start with the same 8 KiB, so the file's start
    // tells nothing; the new one ends before where the held read starts,
    // which the old one's size, seen at the open, tells. Without that the
    // lookup finds nothing, although both files end with the entry nome.
    const std::string start = Filler(kFirstRead, 'f');
    WriteBytes("s.txt", start + Filler(2 * kFirstBlock, 'g') + "nome\nVECCHIO\n");
    const std::string value = LookupHeldAtRead(3, [&start] {
        CreaFile("s.txt");
        std::ofstream("s.txt", std::ios::binary | std::ios::app) << start;
        RegistraString("nome", "NUOVO");
    });
    EXPECT_EQ(value, "NUOVO");
#endif
}

} // namespace
