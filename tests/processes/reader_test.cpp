// Lookups while other processes append: a lookup gives the whole value or
// nothing, never the part of a value that a writer has written so far, and
// never an empty value for a name whose value line has not arrived yet.
#include "busy_store.h"
#include "filesTesto.h"
#include "found_area.h"
#include "processes.h"
#include "support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Suites whose tests run child processes end in Processes: the memory
// checker lets such children keep what the parent had reachable.
class ReaderProcesses : public InTempFolder {};

TEST_F(ReaderProcesses, LookupDuringAppendsGivesTheWholeValueOrNothing)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    // 3 seconds a folder; FILESTESTO_READERS_SECONDS asks for longer runs,
    // for millions of lookups.
    const char* const asked = std::getenv("FILESTESTO_READERS_SECONDS"); // NOLINT(concurrency-mt-unsafe)
    const long askedSeconds = asked != nullptr ? std::strtol(asked, nullptr, 10) : 0;
    const std::chrono::seconds seconds(askedSeconds > 0 && askedSeconds < 100000 ? askedSeconds : 3);
    // Each reader learns where LeggiString keeps what it finds: an empty
    // text there is an empty value, which no entry has; the not-found text
    // lies elsewhere.
    const char* found = nullptr;
    busy::Reader reader;
    reader.start = [&found] { found = FoundAreaHolding("v", "area-" + std::to_string(getpid()) + ".txt"); };
    reader.look = [&found](int w, int i) -> std::string {
        const std::string name = busy::Name(w, i);
        if (i % 2 == 0) {
            const char* const text = LeggiString(name.c_str());
            const bool right =
                (*text == '\0' && text != found && found != nullptr) || text == busy::Text(w, i);
            return right ? "" : "\"" + std::string(text) + "\"";
        }
        const double value = LeggiDouble(name.c_str());
        // Held in a double: a 32-bit x86 build may keep what Number gives
        // wider than one.
        const volatile double expected = busy::Number(w, i);
        return value == 0.0 || value == expected ? "" : std::to_string(value);
    };
    // The temporary folder, on disk, and tmpfs; each for a bounded time,
    // in rounds of a fresh store, so that lookups stay quick.
    long lookups = 0;
    for (const fs::path& folder : {fs::current_path(), fs::path("/dev/shm")}) {
        if (!fs::is_directory(folder)) {
            continue;
        }
        SCOPED_TRACE(folder);
        const fs::path file = folder / ("filesTesto-readers-" + std::to_string(getpid()) + ".txt");
        const busy::Tally tally = busy::Run(file.string(), 600, seconds, reader);
        fs::remove(file);
        std::printf("%s: %ld lookups during appends in %d rounds\n", folder.c_str(), tally.lookups,
                    tally.rounds);
        EXPECT_FALSE(tally.childrenFailed);
        EXPECT_GT(tally.lookups, 0);
        EXPECT_EQ(tally.wrong, 0) << tally.firstWrong;
        lookups += tally.lookups;
    }
    RecordProperty("lookups", static_cast<int>(lookups));
#endif
}

} // namespace
