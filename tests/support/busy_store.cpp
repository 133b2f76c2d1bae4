/*
 * Runs rounds in which forked writers append to one fresh store while forked readers look up the
 * entry that a writer is on. Writers announce an entry's number on a board in shared memory;
 * readers pick a writer at random and hand that number to the caller's look. The parent waits for
 * the children before the next round empties the store. The board outlives the rounds, so its
 * counts cover the whole run.
 */
#include "busy_store.h"

#ifndef _WIN32
#include "entries.h"
#include "filesTesto.h"
#include "processes.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <random>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace busy {

namespace {

// Shared by the run and its children.
struct Board {
    // Set before the append begins, and left over from the round before until the writer's first
    // entry, so look may be asked for an entry that is not in the store yet.
    std::atomic<int> writing[kWriters]; // the entry each writer is appending
    std::atomic<int> writersLeft;
    std::atomic<long> lookups;
    std::atomic<long> wrong;
    std::atomic<long> counted;
    char firstWrong[400];
};

} // namespace

std::string Name(int writer, int entry)
{
    return WriterEntryName(writer, entry);
}

std::string Text(int writer, int entry)
{
    std::string text = "=" + Name(writer, entry) + "=";
    text.resize(198, 'v');
    return text;
}

double Number(int writer, int entry)
{
    // Writer 2's entry 5 gives -1.2000005e307, well within a double's range. Numbers stay distinct
    // between writers while entries is at most 1,000,000.
    return -(1.0 + (writer * 1000000 + entry) * 1e-7) * 1e307;
}

Tally Run(const std::string& file, int entries, std::chrono::seconds within, const Reader& reader)
{
    Tally tally;
    void* const shared =
        mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        tally.childrenFailed = true;
        return tally;
    }
    // cppcheck-suppress legacyUninitvar ; placement new makes it
    auto* const board = new (shared) Board{};
    const auto deadline = std::chrono::steady_clock::now() + within;
    const auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
    for (; tally.rounds < 1000 && !late(); ++tally.rounds) {
        CreaFile(file.c_str());
        // Set before the forks: a reader that found 0 here would leave without one lookup.
        board->writersLeft = kWriters;
        std::vector<pid_t> children;
        children.reserve(kWriters + kReaders);
        for (int w = 0; w < kWriters; ++w) {
            children.push_back(Fork([&, w] {
                for (int i = 0; i < entries && !late(); ++i) {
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
                reader.start();
                ApriFile(file.c_str());
                std::mt19937 random(static_cast<unsigned>(r * 7919 + tally.rounds));
                while (board->writersLeft > 0) {
                    const int w = static_cast<int>(random() % kWriters);
                    const int i = board->writing[w];
                    const std::string wrong = reader.look(w, i);
                    ++board->lookups;
                    // The atomic increment lets just one reader, the first to count a wrong
                    // answer, write the text.
                    if (!wrong.empty() && board->wrong++ == 0) {
                        std::snprintf(board->firstWrong, sizeof board->firstWrong, "%s gave %s",
                                      Name(w, i).c_str(), wrong.c_str());
                    }
                }
                board->counted += reader.end();
            }));
        }
        for (const pid_t child : children) {
            // The |= evaluates its right side even after a failure, so later children are still
            // waited for.
            tally.childrenFailed |= child < 0 || Wait(child) != 0;
        }
    }
    tally.lookups = board->lookups;
    tally.wrong = board->wrong;
    tally.firstWrong = board->firstWrong;
    tally.counted = board->counted;
    munmap(shared, sizeof(Board));
    return tally;
}

} // namespace busy
#endif
