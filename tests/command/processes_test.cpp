// Several filestesto commands at once on one store: shells that append side
// by side, appends killed at any moment, lookups during appends. Each is
// bounded in rounds and in time. FILESTESTO_COMMAND_ROUNDS makes them
// longer (CI runs the 8 shells with 1,000 appends each, and 200 rounds of
// killed puts).
#include "command.h"
#include "half_way_writer.h"
#include "polling.h"
#include "processes.h"
#include "strace.h"
#include "support.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <thread>
#endif

namespace {

#ifndef _WIN32
// Suites whose tests run child processes end in Processes.
class CommandProcesses : public InTempFolder {};

// How many appends each shell makes: `light` unless the environment asks
// for more.
int Rounds(int light)
{
    const char* const asked = std::getenv("FILESTESTO_COMMAND_ROUNDS");
    return asked != nullptr ? std::max(light, std::stoi(asked)) : light;
}

// A value of `size` characters that tells its entry apart all along, so
// that any part of it differs from the whole: w_i, then digits.
std::string ValueOf(const std::string& name, std::size_t size)
{
    std::string value = "=" + name + "_";
    for (std::size_t i = 0; value.size() < size; ++i) {
        value += static_cast<char>('0' + i % 10);
    }
    return value.substr(0, size);
}

TEST_F(CommandProcesses, ShellsSideBySideLeaveEveryEntryWhole)
{
    // Eight shells wait for one another, then each runs put `rounds` times:
    // every entry must be there once, its value line right after its name.
    const int shells = 8;
    const int rounds = Rounds(100);
    std::vector<pid_t> children;
    for (int s = 0; s < shells; ++s) {
        const std::string script =
            "touch ready." + std::to_string(s) + "; while [ ! -e go ]; do :; done; i=0; while [ $i -lt "
            + std::to_string(rounds) + " ]; do " + Quoted(COMMAND_PATH) + " put s.txt w" + std::to_string(s)
            + "_$i =w" + std::to_string(s) + "_$i || exit 1; i=$((i + 1)); done";
        children.push_back(StartShell(script));
    }
    for (int s = 0; s < shells; ++s) {
        ASSERT_TRUE(PollUntil([s] { return std::filesystem::exists("ready." + std::to_string(s)); }))
            << "shell " << s << " did not start";
    }
    WriteBytes("go", "");
    // 8,000 appends take some 20 s of processor time: a minute each.
    for (const pid_t child : children) {
        if (!PollUntil([child] { return Finished(child); }, std::chrono::minutes(1),
                       std::chrono::milliseconds(10))) {
            kill(child, SIGKILL);
        }
        EXPECT_EQ(Wait(child), 0);
    }
    const std::vector<std::string> lines = StoreTexts(ReadBytes("s.txt"));
    // Each entry's two lines, then the empty one after the last LF.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 * shells * rounds + 1));
    EXPECT_EQ(lines.back(), "");
    std::set<std::string> names;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        ASSERT_EQ(lines[i + 1], "=" + lines[i]) << "line " << i;
        names.insert(lines[i]);
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(shells * rounds));
}

TEST_F(CommandProcesses, PutKilledAtAnyMomentBreaksNoOtherEntry)
{
    // Rounds of four puts at once, of which one is killed at a random
    // moment. Half way, one more put is killed inside its write, for sure:
    // the file size limit lets part of its entry in, and SIGXFSZ ends it at
    // its next write. Every put that ended has its entry whole, its value
    // line right after its name; every line is a start of one entry's line,
    // never pieces of two.
    const int rounds = std::min(Rounds(40), 200);
    // Several pages, so that a write takes a while and may be cut inside.
    const std::size_t size = 20000;
    std::mt19937 random(7); // NOLINT(cert-msc32-c,cert-msc51-cpp): a failure comes back on the next run
    std::map<std::string, std::string> finished;
    std::set<std::string> whole; // every line of every entry, whole
    const auto put = [&](const std::string& name) {
        whole.insert(name);
        whole.insert(ValueOf(name, size));
        return StartFilestesto({"put", "--long", "s.txt", name, ValueOf(name, size)});
    };
    // The kills fall within about one and a half times as long as four puts
    // at once take here.
    long lifetime = 0;
    for (int round = 0; round < rounds; ++round) {
        if (round == rounds / 2) {
            const std::string limit = std::to_string((std::filesystem::file_size("s.txt") + size / 2) / 512);
            const std::string name = "cut";
            whole.insert(name);
            whole.insert(ValueOf(name, size));
            std::string script = "ulimit -f " + limit + "; exec " + Quoted(COMMAND_PATH);
            script += " put --long s.txt " + name + " " + ValueOf(name, size) + " >/dev/null 2>&1";
            const pid_t cut = StartShell(script);
            EXPECT_EQ(WaitUpTo10Seconds(cut), -1) << "the put cut by the file size limit was not killed";
        }
        const auto before = std::chrono::steady_clock::now();
        std::vector<std::pair<std::string, pid_t>> puts;
        for (int p = 0; p < 4; ++p) {
            const std::string name = "k" + std::to_string(round) + "_" + std::to_string(p);
            puts.emplace_back(name, put(name));
        }
        if (round > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(
                static_cast<long>(random() % static_cast<unsigned long>(lifetime * 3 / 2 + 1))));
            kill(puts[random() % puts.size()].second, SIGKILL);
        }
        for (const auto& [name, child] : puts) {
            if (WaitUpTo10Seconds(child) == 0) {
                finished[name] = ValueOf(name, size);
            }
        }
        if (round == 0) {
            lifetime = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now() - before)
                                             .count());
        }
    }
    const std::vector<std::string> lines = StoreTexts(ReadBytes("s.txt"));
    int pieces = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The lines that start with this one come first among those not
        // less than it.
        const auto next = whole.lower_bound(lines[i]);
        EXPECT_TRUE(lines[i].empty() || (next != whole.end() && next->rfind(lines[i], 0) == 0))
            << "line " << i << ": " << lines[i].substr(0, 40);
        pieces += static_cast<int>(!lines[i].empty() && whole.count(lines[i]) == 0);
        const auto entry = finished.find(lines[i]);
        if (entry != finished.end()) {
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1], entry->second) << entry->first;
            finished.erase(entry);
        }
    }
    EXPECT_EQ(finished.size(), 0U) << "finished puts left no name line, such as "
                                   << (finished.empty() ? "" : finished.begin()->first);
    RecordProperty("pieces", pieces);
    EXPECT_GT(pieces, 0) << "the put cut by the file size limit left no piece";
}

TEST_F(CommandProcesses, ListWaitsForAWriterHalfWayThroughAnEntry)
{
    // list reads under the shared lock: a writer that holds the lock half
    // way through an entry is waited for, and the listing has the whole
    // value, never the half that was in the file when list started.
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"list", "s.txt"}, "a=1\nb=meta\n"},
        {{"list", "--all", "s.txt"}, "a=1\nb=meta\n"},
        {{"list", "--json", "s.txt"},
         "{\"name\":\"a\",\"value\":\"1\"}\n{\"name\":\"b\",\"value\":\"meta\"}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        WriteBytes("s.txt", "a\n1\n");
        HalfWayWriter writer("s.txt");
        ASSERT_TRUE(writer.Locked());
        ASSERT_TRUE(writer.Append("b\nme"));
        const pid_t list = StartFilestesto(c.args, "out.txt");
        EXPECT_TRUE(WaitsForALock(list)) << "list did not wait for the writer";
        ASSERT_TRUE(writer.Append("ta\n"));
        writer.Finish();
        EXPECT_EQ(WaitUpTo10Seconds(list), 0);
        EXPECT_EQ(ReadBytes("out.txt"), c.expected);
    }
}

TEST_F(CommandProcesses, ListThatWaitedThroughAChangeWaitsForTheNewStoresWriter)
{
    // list waits for the lock of the store it opened; a change renames a
    // new file over it meanwhile, and a writer holds the new file's lock
    // half way through an entry. The lock of the old file guards nothing
    // then: list must take the new one's, and wait for that writer.
    WriteBytes("s.txt", "a\n1\n");
    HalfWayWriter change("s.txt"); // the change, holding the old file's lock
    ASSERT_TRUE(change.Locked());
    const pid_t list = StartFilestesto({"list", "s.txt"}, "out.txt");
    ASSERT_TRUE(WaitsForALock(list)) << "list did not wait for the change";
    WriteBytes("new.txt", "a\n2\n");
    std::filesystem::rename("new.txt", "s.txt");
    HalfWayWriter writer("s.txt"); // on the new file
    ASSERT_TRUE(writer.Locked());
    ASSERT_TRUE(writer.Append("nome\nva"));
    change.Finish();
    EXPECT_TRUE(WaitsForALock(list)) << "list did not wait for the new store's writer";
    ASSERT_TRUE(writer.Append("l\n"));
    writer.Finish();
    EXPECT_EQ(WaitUpTo10Seconds(list), 0);
    EXPECT_EQ(ReadBytes("out.txt"), "a=2\nnome=val\n");
}

TEST_F(CommandProcesses, GetDuringPutsGivesAWholeValueOrNotFound)
{
    // A shell appends entries while get looks up names that it has
    // written, is writing or has yet to write.
    const int entries = Rounds(300);
    const std::string script =
        "i=0; while [ $i -lt " + std::to_string(entries) + " ]; do " + Quoted(COMMAND_PATH)
        + " put s.txt k_$i \"$(printf '=k_%s_%0190d' $i 0)\" || exit 1; i=$((i + 1)); done";
    // The store is there from the start: a missing one is another failure.
    WriteBytes("s.txt", "");
    const pid_t writer = StartShell(script);
    std::mt19937 random(11); // NOLINT(cert-msc32-c,cert-msc51-cpp): as above
    int found = 0;
    int lookups = 0;
    const auto started = std::chrono::steady_clock::now();
    while (!Finished(writer) && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
        const std::string name = "k_" + std::to_string(random() % static_cast<unsigned>(entries));
        const Ran get = Filestesto({"get", "s.txt", name});
        ++lookups;
        // The value that printf writes, cut to 198 as lookups give it.
        const std::string whole = "=" + name + "_" + std::string(190, '0');
        if (get.status == 0) {
            ++found;
        }
        if (get.status == 0 ? get.out != whole.substr(0, 198) + "\n" : get.status != 1 || !get.out.empty()) {
            ADD_FAILURE() << "get " << name << ": status " << get.status << ", printed '" << get.out << "', "
                          << get.err;
            break;
        }
    }
    // Not left to write into the next test's folder.
    if (!Finished(writer)) {
        kill(writer, SIGKILL);
    }
    EXPECT_EQ(Wait(writer), 0);
    EXPECT_GT(found, 0) << "of " << lookups << " lookups";
    EXPECT_EQ(StoreTexts(ReadBytes("s.txt")).size(), static_cast<std::size_t>(2 * entries + 1));
}

TEST_F(CommandProcesses, HundredIncrSideBySideCountAHundred)
{
    WriteBytes("s.txt", "a\n1\n");
    std::vector<pid_t> counters;
    counters.reserve(100);
    for (int i = 0; i < 100; ++i) {
        counters.push_back(StartFilestesto({"incr", "s.txt", "n"}));
    }
    for (const pid_t counter : counters) {
        EXPECT_EQ(WaitUpTo10Seconds(counter), 0);
    }
    EXPECT_EQ(ReadBytes("s.txt"), "a\n1\nn\n100\n");
}

TEST_F(CommandProcesses, ApplyKilledAtAnyMomentLeavesTheOldStoreOrTheNewWhole)
{
    // A store of 40,000 entries, 1 MB, and a script of 500 sets of names
    // spread over it. Half of the rounds kill apply when its new file is
    // seen beside the store, so some kills surely land inside the change;
    // the others at a random moment up to 30 ms after its start. At most
    // 40 rounds and 30 seconds.
    std::string before;
    for (int i = 0; i < 40000; ++i) {
        before += "n" + std::to_string(i) + "\nvalore" + std::to_string(i) + "\n";
    }
    std::string script;
    std::string after;
    for (int i = 0; i < 40000; ++i) {
        const bool set = i % 80 == 7;
        after += "n" + std::to_string(i) + "\n" + (set ? "nuovo" : "valore") + std::to_string(i) + "\n";
        if (set) {
            script += "set\nn" + std::to_string(i) + "\nnuovo" + std::to_string(i) + "\n";
        }
    }
    WriteBytes("script.txt", script);
    const std::string fresh = "s.txt.filesTesto-nuovo";
    std::mt19937 random(std::random_device{}());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int midway = 0;
    int changed = 0;
    int rounds = 0;
    for (; rounds < 40 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        WriteBytes("s.txt", before);
        const pid_t apply =
            StartShell("exec " + Quoted(COMMAND_PATH) + " apply s.txt <script.txt >/dev/null 2>&1");
        if (rounds % 2 == 0) {
            while (!std::filesystem::exists(fresh) && !Finished(apply)
                   && std::chrono::steady_clock::now() < deadline) {
            }
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        }
        kill(apply, SIGKILL);
        Wait(apply);
        const std::string now = ReadBytes("s.txt");
        // Not EXPECT_EQ: a diff of two stores of 1 MB takes gigabytes.
        EXPECT_TRUE(now == before || now == after) << "round " << rounds << ": the store is neither";
        changed += static_cast<int>(now == after);
        midway += static_cast<int>(std::filesystem::exists(fresh));
        // The next change removes what this one left.
        EXPECT_EQ(Filestesto({"unset", "s.txt", "absent"}).status, 1);
        ASSERT_FALSE(std::filesystem::exists(fresh)) << "round " << rounds;
    }
    RecordProperty("rounds", rounds);
    RecordProperty("midway", midway);
    RecordProperty("changed", changed);
    EXPECT_GT(midway, 0) << "no kill of " << rounds << " landed inside a change";
}
#endif

} // namespace
