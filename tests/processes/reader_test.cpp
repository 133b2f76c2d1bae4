// Lookups while other processes append: a lookup gives the whole value or
// nothing, never the part of a value that a writer has written so far, and
// never an empty value for a name whose value line has not arrived yet.
#include "filesTesto.h"
#include "processes.h"
#include "support.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Suites whose tests run child processes end in Processes: the memory
// checker lets such children keep what the parent had reachable.
class ReaderProcesses : public InTempFolder {};

#ifndef _WIN32
constexpr int kWriters = 3;
constexpr int kReaders = 10;
constexpr int kEntries = 600;

std::string Name(int writer, int i)
{
    return "w" + std::to_string(writer) + "_" + std::to_string(i);
}

// Even entries hold a text of 198 characters, the most LeggiString gives;
// odd ones a double whose "%f" text is over 300 characters long. Any part
// of either reads back as another value.
std::string Text(int writer, int i)
{
    std::string text = "=" + Name(writer, i) + "=";
    text.resize(198, 'v');
    return text;
}

double Number(int writer, int i)
{
    return -(1.0 + (writer * kEntries + i) * 1e-6) * 1e307;
}

// 3 seconds a folder; FILESTESTO_READERS_SECONDS asks for longer runs, for
// millions of lookups.
int Seconds()
{
    const char* const asked = std::getenv("FILESTESTO_READERS_SECONDS"); // NOLINT(concurrency-mt-unsafe)
    const long seconds = asked != nullptr ? std::strtol(asked, nullptr, 10) : 0;
    return seconds > 0 && seconds < 100000 ? static_cast<int>(seconds) : 3;
}

// Shared by the test and its children.
struct Board {
    std::atomic<int> writing[kWriters]; // the entry each writer is appending
    std::atomic<int> writersLeft;
    std::atomic<long> lookups;
    std::atomic<long> wrong;
    char firstWrong[400];
};
#endif

TEST_F(ReaderProcesses, LookupDuringAppendsGivesTheWholeValueOrNothing)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    void* const shared =
        mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    // cppcheck-suppress legacyUninitvar ; placement new makes it
    auto* const board = new (shared) Board{};
    // The temporary folder, on disk, and tmpfs; each for a bounded time,
    // in rounds of a fresh store, so that lookups stay quick.
    const std::vector<fs::path> folders = {fs::current_path(), "/dev/shm"};
    for (const auto& folder : folders) {
        if (!fs::is_directory(folder)) {
            continue;
        }
        SCOPED_TRACE(folder);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds());
        const auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
        const long lookupsBefore = board->lookups;
        for (int round = 0; round < 1000 && !late(); ++round) {
            const fs::path file = folder / ("filesTesto-readers-" + std::to_string(getpid()) + ".txt");
            CreaFile(file.c_str());
            board->writersLeft = kWriters;
            std::vector<pid_t> children;
            children.reserve(kWriters + kReaders);
            for (int w = 0; w < kWriters; ++w) {
                children.push_back(Fork([&, w] {
                    for (int i = 0; i < kEntries && !late(); ++i) {
                        board->writing[w] = i;
                        if (i % 2 == 0) {
                            RegistraString(Name(w, i).c_str(), Text(w, i).c_str());
                        } else {
                            RegistraDouble(Name(w, i).c_str(), Number(w, i));
                        }
                    }
                    --board->writersLeft;
                }));
            }
            for (int r = 0; r < kReaders; ++r) {
                children.push_back(Fork([&, r] {
                    // Where LeggiString keeps what it finds, learnt from a
                    // file of the child's own: an empty text there is an
                    // empty value, which no entry has; the not-found text
                    // lies elsewhere.
                    const fs::path known = folder / ("filesTesto-known-" + std::to_string(getpid()) + ".txt");
                    WriteBytes(known, "x\nv\n");
                    ApriFile(known.c_str());
                    const char* const found = LeggiString("x");
                    fs::remove(known);
                    if (std::string(found) != "v") {
                        _exit(3);
                    }
                    ApriFile(file.c_str());
                    std::mt19937 random(static_cast<unsigned>(r * 7919 + round));
                    while (board->writersLeft > 0) {
                        const int w = static_cast<int>(random() % kWriters);
                        const int i = board->writing[w];
                        const std::string name = Name(w, i);
                        std::string got;
                        bool right = false;
                        if (i % 2 == 0) {
                            const char* const text = LeggiString(name.c_str());
                            got = text;
                            right = (got.empty() && text != found) || got == Text(w, i);
                        } else {
                            const double value = LeggiDouble(name.c_str());
                            got = std::to_string(value);
                            // Held in a double: a 32-bit x86 build may
                            // keep what Number gives wider than one.
                            const volatile double expected = Number(w, i);
                            right = value == 0.0 || value == expected;
                        }
                        ++board->lookups;
                        if (!right && board->wrong++ == 0) {
                            std::snprintf(board->firstWrong, sizeof board->firstWrong, "%s gave %s",
                                          name.c_str(), got.c_str());
                        }
                    }
                }));
            }
            for (const pid_t child : children) {
                EXPECT_EQ(Wait(child), 0);
            }
            fs::remove(file);
        }
        const long lookups = board->lookups - lookupsBefore;
        std::printf("%s: %ld lookups during appends\n", folder.c_str(), lookups);
        EXPECT_GT(lookups, 0);
    }
    EXPECT_EQ(board->wrong, 0) << board->firstWrong;
    RecordProperty("lookups", static_cast<int>(board->lookups));
    munmap(shared, sizeof(Board));
#endif
}

} // namespace
