// Every entry reaches the file whole or not at all: with writers side by
// side, with a writer killed at random, with a write cut short, after a
// last line that lost its line end, and next to an emptying or another
// program's append.
#include "entries.h"
#include "filesTesto.h"
#include "processes.h"
#include "strace.h"
#include "support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

class Appends : public InTempFolder {};
// Suites whose tests run child processes end in Processes: the memory
// checker lets such children keep what the parent had reachable.
class AppendProcesses : public InTempFolder {};

TEST_F(Appends, LastLineWithoutALineEndStaysALineOfItsOwn)
{
    const struct {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"empty file", "", Lines({"b", "2"})},
        {"whole entries", Lines({"a", "1"}), Lines({"a", "1", "b", "2"})},
        {"a torn name", Lines({"a", "1"}) + "no", Lines({"a", "1", "no", "b", "2"})},
        {"a torn value", Lines({"a", "1", "nome"}) + "val", Lines({"a", "1", "nome", "val", "b", "2"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CreaFile("s.txt");
        WriteBytes("s.txt", c.before);
        RegistraInt("b", 2);
        EXPECT_EQ(ReadBytes("s.txt"), c.after);
        ApriFile("s.txt");
        EXPECT_EQ(LeggiInt("b"), 2);
    }
}

// The bytes of the file from `from` on, `count` of them.
std::string BytesAt(const char* path, unsigned long long from, std::size_t count)
{
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(from));
    std::string bytes(count, '\0');
    file.read(&bytes[0], static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

TEST_F(Appends, StorePastFourGiBGetsTheEntryAtItsEnd)
{
    // Offsets past 32 bits, where the last byte is read and the entry
    // written: a store of 4 GiB and a few bytes, its zeros a hole that
    // takes no disk where the file system has holes (as Linux's do, and
    // Wine's files on them).
    const unsigned long long size = (1ULL << 32U) + 6;
    WriteBytes("s.txt", "a\n1\n");
    std::filesystem::resize_file("s.txt", size);
    RiprendiFile("s.txt");
    RegistraInt("n", 7);
    // The last byte was a zero, not a line end: the entry starts with one.
    const std::string entry = Lines({"", "n", "7"});
    EXPECT_EQ(std::filesystem::file_size("s.txt"), size + entry.size());
    EXPECT_EQ(BytesAt("s.txt", 0, 4), "a\n1\n");
    EXPECT_EQ(BytesAt("s.txt", size - 1, entry.size() + 1), std::string(1, '\0') + entry);
}

TEST_F(AppendProcesses, WritersSideBySideKeepEveryEntryWhole)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    constexpr int kWriters = 8;
    constexpr int kEntries = 5000;
    // The temporary folder; tmpfs; and the build folder, on disk.
    std::vector<fs::path> folders = {fs::current_path(), "/dev/shm", SCRATCH_ON_DISK};
    for (const auto& folder : folders) {
        if (!fs::is_directory(folder)) {
            continue;
        }
        SCOPED_TRACE(folder);
        const fs::path file = folder / ("filesTesto-writers-" + std::to_string(getpid()) + ".txt");
        CreaFile(file.c_str());
        // The writers start together, when the pipe is closed.
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        std::vector<pid_t> writers;
        writers.reserve(kWriters);
        for (int w = 0; w < kWriters; ++w) {
            writers.push_back(Fork([&] {
                close(start[1]);
                char byte = 0;
                if (read(start[0], &byte, 1) == 0) {
                    WriteEntries(w, kEntries);
                }
            }));
        }
        close(start[0]);
        close(start[1]);
        for (const pid_t writer : writers) {
            EXPECT_EQ(Wait(writer), 0);
        }
        EXPECT_EQ(CheckEntries(ReadBytes(file), kWriters, kEntries, kEol, false), "");
        fs::remove(file);
    }
#endif
}

TEST_F(AppendProcesses, KilledWriterNeverBreaksAnotherWritersEntry)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    constexpr int kEntries = 3000;
    CreaFile("s.txt");
    const pid_t writers[] = {Fork([] { WriteEntries(0, kEntries, 2); }),
                             Fork([] { WriteEntries(1, kEntries, 2); })};
    // A victim appends entries of 256 KiB, and is killed when it is seen in
    // the middle of writing one: the file has grown since the round began
    // and ends in the x's of a value, which only a write under way leaves
    // (the victim holds the writers' lock, so no other entry can follow them
    // before it is done or dead). A kill sent then lands inside the write
    // however long the build spends on its own code; one that comes just too
    // late only costs a round. The writers pause often, so that they are
    // still at work through most rounds. The test is of use only if some
    // kill tore a value, so the kills go on until the writers are done and
    // one has, at most 100 of them and for at most 20 seconds.
    const std::string big(1 << 18, 'x');
    const auto torn = [&big](const std::string& bytes) {
        int cut = 0;
        for (std::size_t at = 0; (at = bytes.find("\nx", at)) != std::string::npos; ++at) {
            cut += static_cast<int>(bytes.compare(at + 1, big.size() + 1, big + "\n") != 0);
        }
        return cut;
    };
    const int file = open("s.txt", O_RDONLY | O_CLOEXEC);
    ASSERT_NE(file, -1);
    const auto size = [file] {
        struct stat about {};
        return fstat(file, &about) == 0 ? about.st_size : -1;
    };
    const auto writingAValue = [&](off_t before) {
        const off_t now = size();
        char last = 0;
        return now > before && pread(file, &last, 1, now - 1) == 1 && last == 'x';
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int rounds = 0;
    int seen = 0;
    for (; rounds < 100 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        const off_t before = size();
        const pid_t victim = Fork([&] {
            close(started[0]);
            const char byte = 's';
            if (write(started[1], &byte, 1) != 1) {
                _exit(1);
            }
            close(started[1]);
            for (int i = 0;; ++i) {
                RegistraString(("g" + std::to_string(i)).c_str(), big.c_str());
            }
        });
        close(started[1]);
        char byte = 0;
        EXPECT_EQ(read(started[0], &byte, 1), 1);
        close(started[0]);
        while (!writingAValue(before) && std::chrono::steady_clock::now() < deadline) {
        }
        seen += static_cast<int>(writingAValue(before));
        kill(victim, SIGKILL);
        EXPECT_EQ(Wait(victim), -1);
        if (Finished(writers[0]) && Finished(writers[1]) && torn(ReadBytes("s.txt")) > 0) {
            break;
        }
    }
    close(file);
    for (const pid_t writer : writers) {
        EXPECT_EQ(Wait(writer), 0);
    }
    const std::string bytes = ReadBytes("s.txt");
    EXPECT_EQ(CheckEntries(bytes, 2, kEntries, kEol, true), "");
    RecordProperty("rounds", rounds);
    RecordProperty("seen", seen);
    RecordProperty("torn", torn(bytes));
    EXPECT_GT(torn(bytes), 0) << "no kill of " << rounds << " landed inside a write (" << seen
                              << " sent while one was seen under way)";
#endif
}

TEST_F(AppendProcesses, WriteCutShortByTheFileSizeLimitLeavesNothing)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    // The entry nome, valore takes 12 bytes; the limit lets `fits` of them in.
    for (const rlim_t fits : {0, 2, 5, 8, 11}) {
        SCOPED_TRACE(fits);
        CreaFile("s.txt");
        RegistraInt("a", 1);
        const std::string before = ReadBytes("s.txt");
        const pid_t writer = Fork([&] {
            std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
            const rlimit limit{before.size() + fits, before.size() + fits};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(2); // no limit: the write would not be cut
            }
            RegistraString("nome", "valore");
        });
        EXPECT_EQ(Wait(writer), 0);
        EXPECT_EQ(ReadBytes("s.txt"), before);

        RegistraInt("b", 2);
        EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1", "b", "2"}));
    }
#endif
}

TEST_F(Appends, InjectedWriteErrorLeavesNothing)
{
    REQUIRE_STRACE();
    // The demonstration's second write, that of mese, fails with ENOSPC.
    Traced demo("h:\\prova.txt", "write", "write:error=ENOSPC:when=2", Quoted(DEMO_PATH));
    ASSERT_EQ(demo.Wait(), 0) << ReadBytes("err.txt");
    EXPECT_EQ(ReadBytes("h:\\prova.txt"),
              Lines({"anno", "2009", "pi_greco", "3.140000", "nominativo", "brondilo morvek"}));
    EXPECT_EQ(ReadBytes("out.txt"), "mese riletto: 0\nnominativo: brondilo morvek\npi: 3.14\n");
    EXPECT_NE(ReadBytes("strace.txt").find("ENOSPC (No space left on device) (INJECTED)"), std::string::npos);
}

TEST_F(Appends, WithoutALockTheAppendStillGoesIn)
{
    REQUIRE_STRACE();
    // A file system without locks: flock fails with ENOLCK. On POSIX the
    // append is one step all the same, and goes in.
    Traced writer("s.txt", "flock", "flock:error=ENOLCK", Quoted(APPEND_WRITER_PATH) + " fill s.txt 2");
    ASSERT_EQ(writer.Wait(), 0) << ReadBytes("err.txt");
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"w0_0", "=w0_0", "w0_1", "=w0_1"}));
    EXPECT_NE(ReadBytes("strace.txt").find("ENOLCK"), std::string::npos) << ReadBytes("strace.txt");
}

TEST_F(Appends, UnreadableLastByteStartsTheEntryWithALineEnd)
{
    REQUIRE_STRACE();
    // The look at the last byte fails with an I/O error: the file may end
    // inside a line, so the second entry starts with a line end, which
    // costs an empty line but keeps the entry whole after a torn line.
    Traced writer("s.txt", "pread64", "pread64:error=EIO", Quoted(APPEND_WRITER_PATH) + " fill s.txt 2");
    ASSERT_EQ(writer.Wait(), 0) << ReadBytes("err.txt");
    EXPECT_EQ(ReadBytes("s.txt"), "w0_0\n=w0_0\n\nw0_1\n=w0_1\n");
    EXPECT_NE(ReadBytes("strace.txt").find("EIO (Input/output error) (INJECTED)"), std::string::npos)
        << ReadBytes("strace.txt");
}

TEST_F(AppendProcesses, FailedWriteTakesBackItsBytesBeforeAnotherWriterComesIn)
{
    SKIP_WITHOUT_FORK();
    REQUIRE_STRACE();
#ifndef _WIN32
    // append_writer limited writes a, 1, then nome, valore, of which the
    // file size limit lets 3 bytes in; its next write, which will fail,
    // strace holds at its start, while the writer holds the writers' lock.
    // Another writer of the store, or an emptying and a new entry, waits
    // for that lock meanwhile: it comes in after the cut, which took the
    // 3 bytes back.
    const std::string first = Lines({"a", "1"});
    const struct {
        const char* what;
        std::function<void()> meanwhile;
        std::string after;
    } cases[] = {
        {"another entry", [] { RegistraInt("b", 2); }, first + Lines({"b", "2"})},
        {"CreaFile and a new entry",
         [] {
             CreaFile("s.txt");
             RegistraInt("nuovo", 7);
         },
         Lines({"nuovo", "7"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CreaFile("s.txt"); // the other writer's save file
        Traced writer("s.txt", "write", "write:delay_enter=60s:when=3",
                      Quoted(APPEND_WRITER_PATH) + " limited s.txt " + std::to_string(first.size() + 3));
        ASSERT_TRUE(writer.Started("write", 3)) << ReadBytes("strace.txt");
        ASSERT_EQ(ReadBytes("s.txt"), first + "nom");
        const pid_t other = Fork(c.meanwhile);
        // The other writer waits for the lock, which the held one has.
        const bool waits = WaitsForALock(other);
        writer.Release();
        writer.Wait();
        EXPECT_EQ(StatusAtTheEnd("s.txt"), 0) << ReadBytes("err.txt");
        EXPECT_EQ(WaitUpTo10Seconds(other), 0);
        EXPECT_TRUE(waits) << "the other writer did not wait for the lock";
        EXPECT_EQ(ReadBytes("s.txt"), c.after);
    }
#endif
}

} // namespace
