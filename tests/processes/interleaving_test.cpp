// Moments that a test of processes side by side would rarely land on, held
// still: the test takes the writers' lock itself and stands in for a writer
// half way through an entry, or has strace hold a real writer inside its
// write while another program appends.
#include "filesTesto.h"
#include "half_way_writer.h"
#include "processes.h"
#include "strace.h"
#include "support.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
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
        EXPECT_TRUE(WaitsForALock(lookup)) << "the lookup did not wait for the writer";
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
    EXPECT_TRUE(WaitsForALock(emptying)) << "CreaFile did not wait for the writer";
    EXPECT_EQ(ReadBytes("s.txt"), before);
    FinishEntry(writer, "ore\n");
    EXPECT_EQ(WaitUpTo10Seconds(emptying), 0);
    EXPECT_EQ(ReadBytes("s.txt"), "");
#endif
}

#ifdef __linux__
// The writer's process id, which it writes before its limited append; 0
// if it has not.
pid_t WriterId()
{
    std::ifstream file("s.txt.pid");
    pid_t id = 0;
    if (!(file >> id)) {
        return 0;
    }
    return id;
}
#endif

// `append_writer limited s.txt <limit>` under strace, which holds the
// writer at the start of its write number `held` to s.txt. The writer
// appends a, 1, writes its process id to s.txt.pid, then appends nome,
// valore under a file size limit of `limit` bytes.
std::unique_ptr<Traced> HeldLimitedWriter(int held, std::size_t limit)
{
    auto writer =
        std::make_unique<Traced>("s.txt", "write", "write:delay_enter=60s:when=" + std::to_string(held),
                                 Quoted(APPEND_WRITER_PATH) + " limited s.txt " + std::to_string(limit));
    EXPECT_TRUE(writer->Started("write", held)) << ReadBytes("strace.txt");
    return writer;
}

TEST_F(InterleavedProcesses, FailedWriteKeepsTheAppendThatCameBeforeItAndLeavesNothingOfItsOwn)
{
    REQUIRE_STRACE();
    // The writer has the lock and the size, and is held at the start of
    // its write of nome, valore. Meanwhile another program appends 8 bytes,
    // taking no lock; the writer's bytes go after them, and the size limit
    // lets 5 of its 12 in.
    const std::string first = Lines({"a", "1"});
    const std::string other = Lines({"altro", "5"});
    const auto writer = HeldLimitedWriter(2, first.size() + other.size() + 5);
    ASSERT_EQ(ReadBytes("s.txt"), first) << "the writer did not wait in its write";
    std::ofstream("s.txt", std::ios::app) << other;
    writer->Release();
    writer->Wait();
    EXPECT_EQ(StatusAtTheEnd("s.txt"), 0) << ReadBytes("err.txt");
    EXPECT_EQ(ReadBytes("s.txt"), first + other);
}

TEST_F(InterleavedProcesses, WriteThatStoresPartOfAnEntryIsFollowedByOneForTheRest)
{
#ifndef __linux__
    GTEST_SKIP() << "needs strace and prlimit";
#else
    REQUIRE_STRACE();
    // The size limit lets 5 bytes of nome, valore in; the writer's next
    // write is held at its start, and meanwhile the test lifts the limit,
    // so that the write takes the rest.
    const std::string first = Lines({"a", "1"});
    const auto writer = HeldLimitedWriter(3, first.size() + 5);
    ASSERT_EQ(ReadBytes("s.txt"), first + "nome\n");
    const pid_t id = WriterId();
    ASSERT_NE(id, 0);
    rlimit limit{};
    ASSERT_EQ(prlimit(id, RLIMIT_FSIZE, nullptr, &limit), 0) << std::strerror(errno);
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(prlimit(id, RLIMIT_FSIZE, &limit, nullptr), 0) << std::strerror(errno);
    writer->Release();
    writer->Wait();
    EXPECT_EQ(StatusAtTheEnd("s.txt"), 0) << ReadBytes("err.txt");
    EXPECT_EQ(ReadBytes("s.txt"), first + Lines({"nome", "valore"}));
#endif
}

TEST_F(InterleavedProcesses, SecondLookWaitsOnlyForWritersNotForOtherReaders)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    // The value meets the end of the file, so the lookup looks again under
    // the writers' lock: shared, which another reader holds meanwhile.
    WriteBytes("s.txt", "a\n1\nnome\nvalore");
    const int reader = open("s.txt", O_RDONLY | O_CLOEXEC);
    ASSERT_NE(reader, -1);
    ASSERT_EQ(flock(reader, LOCK_SH), 0);
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const pid_t lookup = Fork([&] {
        close(answer[0]);
        ApriFile("s.txt");
        const std::string value = LeggiString("nome");
        if (write(answer[1], value.data(), value.size()) != static_cast<ssize_t>(value.size())) {
            _exit(1);
        }
    });
    close(answer[1]);
    EXPECT_EQ(WaitUpTo10Seconds(lookup), 0) << "the lookup waited for a reader";
    EXPECT_EQ(ReadAll(answer[0]), "valore");
    close(reader);
#endif
}

} // namespace
