// A busy store: writer processes append entries while reader processes
// look up, again and again, the entry that each writer is appending. The
// test of lookups during appends checks each answer; the benchmark counts
// how often a lookup had to look again. POSIX only (fork and a shared
// mapping); no GoogleTest.
#ifndef FILESTESTO_TESTS_BUSY_STORE_H
#define FILESTESTO_TESTS_BUSY_STORE_H

#ifndef _WIN32
#include <chrono>
#include <functional>
#include <string>

namespace busy {

constexpr int kWriters = 3;
constexpr int kReaders = 10;

// Writer w's entry i: the name w<w>_<i>. Even entries hold a text of 198
// characters, the most that LeggiString gives; odd ones a double whose
// "%f" text is over 300 characters long. Any part of either reads back as
// another value.
std::string Name(int writer, int entry);
std::string Text(int writer, int entry);
double Number(int writer, int entry);

// One reader's work, in a process of its own: start once, with the store
// selected for reading after it; look for each lookup, given the entry
// that a writer is appending, which gives "" for a right answer or what
// the lookup gave; end once, whose count is summed into Tally::counted.
struct Reader {
    std::function<void()> start = [] {};
    std::function<std::string(int writer, int entry)> look;
    std::function<long()> end = [] { return 0L; };
};

struct Tally {
    long lookups = 0;
    long wrong = 0;
    std::string firstWrong; // "<name> gave <answer>"
    long counted = 0;
    int rounds = 0;
    bool childrenFailed = false; // a child did not exit with status 0
};

// Rounds of a fresh store `file` (CreaFile), each with kWriters writers of
// `entries` entries and kReaders readers that look while any writer is at
// work, until `within` has passed or 1,000 rounds have run. Writers stop
// when the time is up. childrenFailed also tells that the shared area or
// a child could not be made.
Tally Run(const std::string& file, int entries, std::chrono::seconds within, const Reader& reader);

} // namespace busy
#endif

#endif
