// Moments that a test of processes side by side would rarely land on, held
// still: the test takes the writers' lock itself and stands in for a writer
// half way through an entry, or has strace hold a real writer inside its
// write while another program appends.
#include "filesTesto.h"
#include "half_way_writer.h"
#include "processes.h"
#include "support.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Suites whose tests run child processes end in Processes: the memory
// checker lets such children keep what the parent had reachable.
class InterleavedProcesses : public InTempFolder {};

#ifndef _WIN32
// Long enough for a child that does not wait to have finished.
constexpr auto kSettle = std::chrono::milliseconds(300);

// A writer half way through an entry: it has the lock and has written
// `written`.
void StartEntry(HalfWayWriter& writer, const std::string& written)
{
    EXPECT_TRUE(writer.Locked());
    EXPECT_TRUE(writer.Append(written));
}

// Writes the rest of the entry and lets go of the lock.
void FinishEntry(HalfWayWriter& writer, const std::string& rest)
{
    EXPECT_TRUE(writer.Append(rest));
    writer.Finish();
}

// Looks nome up in a child process; the pipe it answers on is `answer`.
pid_t LookupInAChild(const HalfWayWriter& writer, const char* nome, int (&answer)[2])
{
    EXPECT_EQ(pipe(answer), 0);
    const pid_t child = Fork([&] {
        writer.LeaveToTheParent();
        close(answer[0]);
        ApriFile("s.txt");
        const std::string value = LeggiString(nome);
        if (write(answer[1], value.data(), value.size()) != static_cast<ssize_t>(value.size())) {
            _exit(1);
        }
    });
    close(answer[1]);
    return child;
}

std::string ReadAll(int from)
{
    std::string text;
    char piece[256];
    for (ssize_t got; (got = read(from, piece, sizeof piece)) > 0;) {
        text.append(piece, static_cast<std::size_t>(got));
    }
    close(from);
    return text;
}
#endif

TEST_F(InterleavedProcesses, LookupDuringAnAppendGivesTheWholeValueOnceTheWriterIsDone)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    // Where the file ends while the writer holds the lock, and what it
    // writes then.
    const struct {
        const char* what;
        std::string written;
        std::string rest;
    } cases[] = {
        {"inside the value line", "nome\nval", "ore\n"},
        {"after the name line", "nome\n", "valore\n"},
        {"after the name, before its line end", "nome", "\nvalore\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("s.txt", Lines({"a", "1"}));
        HalfWayWriter writer("s.txt");
        StartEntry(writer, c.written);
        int answer[2];
        const pid_t lookup = LookupInAChild(writer, "nome", answer);
        std::this_thread::sleep_for(kSettle);
        EXPECT_FALSE(Finished(lookup)) << "the lookup did not wait for the writer";
        FinishEntry(writer, c.rest);
        EXPECT_EQ(WaitUpTo10Seconds(lookup), 0);
        EXPECT_EQ(ReadAll(answer[0]), "valore");
    }
#endif
}

TEST_F(InterleavedProcesses, EmptyingWaitsForAWriterHalfWayThroughAnEntry)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    const std::string before = Lines({"a", "1"}) + "nome\nval";
    WriteBytes("s.txt", "");
    HalfWayWriter writer("s.txt");
    StartEntry(writer, before);
    const pid_t emptying = Fork([&] {
        writer.LeaveToTheParent();
        CreaFile("s.txt");
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(Finished(emptying)) << "CreaFile did not wait for the writer";
    EXPECT_EQ(ReadBytes("s.txt"), before);
    FinishEntry(writer, "ore\n");
    EXPECT_EQ(WaitUpTo10Seconds(emptying), 0);
    EXPECT_EQ(ReadBytes("s.txt"), "");
#endif
}

#ifdef __linux__

// Starts `append_writer limited s.txt <limit>` under strace, which applies
// `injection` to the writer's writes to s.txt, in a child whose exit status
// is the command's. The writer appends a, 1, writes its process id to
// s.txt.pid, then appends nome, valore under a file size limit of `limit`
// bytes.
pid_t StartLimitedWriter(const std::string& injection, int limit)
{
    const std::string command = WithoutLeakChecks() + "strace -o strace.txt -e trace=write -e inject=write:"
                                + injection + " -P '" + (fs::current_path() / "s.txt").string() + "' \""
                                + APPEND_WRITER_PATH + "\" limited s.txt " + std::to_string(limit) + " <&-";
    return Fork([command] {
        const int status = std::system(command.c_str()); // NOLINT(cert-env33-c): the program under test
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    });
}

// The writer's process id, once it has written it; 0 if it has not within
// ten seconds.
pid_t WriterId()
{
    for (int i = 0; i < 2000; ++i) {
        std::ifstream file("s.txt.pid");
        pid_t id = 0;
        if (file >> id) {
            return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}
#endif

TEST_F(InterleavedProcesses, FailedWriteKeepsTheAppendThatCameBeforeItAndLeavesNothingOfItsOwn)
{
#ifndef __linux__
    GTEST_SKIP() << "needs strace";
#else
    if (!CanStrace()) {
        GTEST_SKIP() << "strace is missing or cannot trace here";
    }
    // The writer has the lock and the size, and waits 1 s at the start of
    // its write of nome, valore. Meanwhile another program appends 8 bytes,
    // taking no lock; the writer's bytes go after them, and the size limit
    // lets 5 of its 12 in.
    const std::string first = Lines({"a", "1"});
    const std::string other = Lines({"altro", "5"});
    const pid_t writer =
        StartLimitedWriter("delay_enter=1000000:when=2", static_cast<int>(first.size() + other.size() + 5));
    ASSERT_NE(WriterId(), 0);
    std::this_thread::sleep_for(kSettle);
    ASSERT_EQ(ReadBytes("s.txt"), first) << "the writer did not wait in its write";
    std::ofstream("s.txt", std::ios::app) << other;
    EXPECT_EQ(WaitUpTo10Seconds(writer), 0);
    EXPECT_EQ(ReadBytes("s.txt"), first + other);
    EXPECT_NE(ReadBytes("strace.txt").find("EFBIG"), std::string::npos) << ReadBytes("strace.txt");
#endif
}

TEST_F(InterleavedProcesses, WriteThatStoresPartOfAnEntryIsFollowedByOneForTheRest)
{
#ifndef __linux__
    GTEST_SKIP() << "needs strace and prlimit";
#else
    if (!CanStrace()) {
        GTEST_SKIP() << "strace is missing or cannot trace here";
    }
    // The size limit lets 5 bytes of nome, valore in; the writer's next
    // write waits 1 s at its start, and meanwhile the test lifts the limit,
    // so that the write takes the rest.
    const std::string first = Lines({"a", "1"});
    const pid_t writer = StartLimitedWriter("delay_enter=1000000:when=3", static_cast<int>(first.size() + 5));
    const pid_t id = WriterId();
    ASSERT_NE(id, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fs::file_size("s.txt") < first.size() + 5 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rlimit limit{};
    ASSERT_EQ(prlimit(id, RLIMIT_FSIZE, nullptr, &limit), 0) << std::strerror(errno);
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(prlimit(id, RLIMIT_FSIZE, &limit, nullptr), 0) << std::strerror(errno);
    EXPECT_EQ(WaitUpTo10Seconds(writer), 0);
    EXPECT_EQ(ReadBytes("s.txt"), first + Lines({"nome", "valore"}));
    EXPECT_NE(ReadBytes("strace.txt").find("(DELAYED)"), std::string::npos) << ReadBytes("strace.txt");
#endif
}

} // namespace
