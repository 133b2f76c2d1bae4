// Changes beside other processes: a writer, an emptying or another change
// that waited for the lock while a change put a new file in place writes to
// the new one; appenders, changers and readers side by side lose nothing
// and see no wrong value; a change killed at any moment leaves the old
// store or the new one, whole.
#include "entries.h"
#include "filesTesto.h"
#include "processes.h"
#include "strace.h"
#include "support.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Suites whose tests run child processes end in Processes: the memory
// checker lets such children keep what the parent had reachable.
class ChangeProcesses : public InTempFolder {};

const std::string kFresh = "s.txt.filesTesto-nuovo";

#ifndef _WIN32
// store with the value line after the line `name`, which it holds once,
// made `value`.
std::string WithValue(const std::string& store, const std::string& name, const std::string& value)
{
    const std::size_t line = (kEol + store).find(kEol + name + kEol);
    if (line == std::string::npos) {
        return "(no line " + name + ")";
    }
    const std::size_t start = line + name.size() + kEol.size();
    const std::size_t end = store.find(kEol, start);
    return store.substr(0, start) + value + store.substr(end);
}
#endif

TEST_F(ChangeProcesses, WriterThatWaitedForTheLockWritesToTheNewStore)
{
    SKIP_WITHOUT_FORK();
    REQUIRE_STRACE();
#ifndef _WIN32
    // append_writer set holds the lock of s.txt while strace holds its sync
    // of the new file; each case's writer waits for that lock meanwhile, on
    // the old file, which the rename then takes from the name.
    const struct {
        const char* what;
        std::function<void()> meanwhile;
        std::string after;
    } cases[] = {
        {"an append",
         [] {
             RiprendiFile("s.txt");
             RegistraInt("b", 2);
         },
         Lines({"a", "5", "b", "2"})},
        {"an emptying and an append",
         [] {
             CreaFile("s.txt");
             RegistraInt("n", 1);
         },
         Lines({"n", "1"})},
        {"another change",
         [] {
             RiprendiFile("s.txt");
             AggiornaInt("a", 7);
         },
         Lines({"a", "7"})},
        {"a removal",
         [] {
             RiprendiFile("s.txt");
             CancellaVoce("a");
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("s.txt", Lines({"a", "1"}));
        Traced change(kFresh, "fsync", "fsync:delay_enter=60s",
                      Quoted(APPEND_WRITER_PATH) + " set s.txt a 5");
        ASSERT_TRUE(change.Started("fsync", 1)) << ReadBytes("strace.txt");
        const pid_t other = Fork(c.meanwhile);
        const bool waits = WaitsForALock(other);
        change.Release();
        change.Wait();
        EXPECT_EQ(StatusAtTheEnd("s.txt"), 0) << ReadBytes("err.txt");
        EXPECT_EQ(WaitUpTo10Seconds(other), 0);
        EXPECT_TRUE(waits) << "the other writer did not wait for the lock";
        EXPECT_EQ(ReadBytes("s.txt"), c.after);
        EXPECT_FALSE(fs::exists(kFresh));
    }
#endif
}

TEST_F(ChangeProcesses, AppendersChangersAndReadersSideBySideLoseNothing)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    constexpr int kWriters = 4;
    constexpr int kEntries = 400;
    constexpr int kChangers = 3;
    constexpr int kRounds = 60;
    CreaFile("s.txt");
    RegistraString("fisso", "1");
    RegistraString("shared", "v");
    // The processes start together, when the pipe is closed.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    const auto together = [&start](const std::function<int()>& work) {
        return Fork([&start, work] {
            close(start[1]);
            char byte = 0;
            _exit(read(start[0], &byte, 1) == 0 ? work() : 9);
        });
    };
    std::vector<pid_t> writers;
    std::vector<pid_t> others;
    writers.reserve(kWriters);
    others.reserve(kChangers + 2);
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(together([w] {
            RiprendiFile("s.txt");
            WriteEntries(w, kEntries, 10);
            return 0;
        }));
    }
    for (int c = 0; c < kChangers; ++c) {
        others.push_back(together([c] {
            RiprendiFile("s.txt");
            const std::string fault = ChangeShared("s.txt", c, kRounds);
            std::fprintf(stderr, "%s", fault.empty() ? "" : (fault + "\n").c_str());
            return fault.empty() ? 0 : 1;
        }));
    }
    // Readers of a name that no one changes and of the changed one, until
    // the changers are done.
    const std::string stop = (fs::current_path() / "stop").string();
    for (int r = 0; r < 2; ++r) {
        others.push_back(together([&stop] {
            ApriFile("s.txt");
            int lookups = 0;
            while (!fs::exists(stop) || lookups < 100) {
                if (std::string(LeggiString("fisso")) != "1" || std::string(LeggiString("shared")).empty()) {
                    return 1;
                }
                ++lookups;
            }
            return 0;
        }));
    }
    close(start[0]);
    close(start[1]);
    for (int c = 0; c < kChangers; ++c) {
        EXPECT_EQ(Wait(others[static_cast<std::size_t>(c)]), 0) << "changer " << c;
    }
    WriteBytes(stop, "");
    for (std::size_t r = kChangers; r < others.size(); ++r) {
        EXPECT_EQ(Wait(others[r]), 0) << "a reader saw a wrong value, or none";
    }
    for (const pid_t writer : writers) {
        EXPECT_EQ(Wait(writer), 0);
    }
    const std::string bytes = ReadBytes("s.txt");
    EXPECT_EQ(CheckChanged(bytes, kWriters, kEntries, kChangers, kRounds, kEol), "");
    EXPECT_EQ(bytes.rfind(Lines({"fisso", "1"}), 0), 0U) << "the first entry moved";
    EXPECT_FALSE(fs::exists(kFresh));
#endif
}

TEST_F(ChangeProcesses, KilledChangeLeavesTheOldStoreOrTheNewWhole)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    // A store of 40,000 entries, 1 MB, takes a change some milliseconds to
    // copy and sync. Half of the rounds kill the changer when its new file
    // is seen beside the store, so some kills surely land inside the
    // change; the others at a random moment up to 20 ms after its start.
    // At most 60 rounds and 30 seconds.
    std::string store;
    for (int i = 0; i < 40000; ++i) {
        store += Lines({"n" + std::to_string(i), "valore" + std::to_string(i)});
    }
    WriteBytes("s.txt", store);
    RiprendiFile("s.txt");
    std::mt19937 random(std::random_device{}());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int midway = 0;
    int changed = 0;
    int rounds = 0;
    for (; rounds < 60 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        const std::string value = "nuovo" + std::to_string(rounds);
        const std::string before = ReadBytes("s.txt");
        const std::string name = "n" + std::to_string(random() % 40000);
        const pid_t changer = Fork([&] { AggiornaString(name.c_str(), value.c_str()); });
        if (rounds % 2 == 0) {
            while (!fs::exists(kFresh) && !Finished(changer) && std::chrono::steady_clock::now() < deadline) {
            }
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        }
        kill(changer, SIGKILL);
        Wait(changer);
        const std::string after = ReadBytes("s.txt");
        ApriFile("s.txt");
        const std::string found = LeggiString(name.c_str());
        if (after != before) {
            ++changed;
            // Not EXPECT_EQ: a diff of two stores of 1 MB takes gigabytes.
            const std::string expected = WithValue(before, name, value);
            const auto differ = std::mismatch(after.begin(), after.end(), expected.begin(), expected.end());
            EXPECT_TRUE(after == expected)
                << "round " << rounds << ", " << name << ": from byte " << (differ.first - after.begin())
                << " the store holds '" << std::string(differ.first, std::min(differ.first + 40, after.end()))
                << "', not '" << std::string(differ.second, std::min(differ.second + 40, expected.end()))
                << "'";
            EXPECT_EQ(found, value);
        } else {
            EXPECT_NE(found, value);
        }
        midway += static_cast<int>(fs::exists(kFresh));
        // The next change removes what this one left.
        CancellaVoce("absent");
        ASSERT_FALSE(fs::exists(kFresh)) << "round " << rounds;
    }
    RecordProperty("rounds", rounds);
    RecordProperty("midway", midway);
    RecordProperty("changed", changed);
    EXPECT_GT(midway, 0) << "no kill of " << rounds << " landed inside a change";
#endif
}

} // namespace

namespace {

class AttributeProcesses : public InTempFolder {};

#ifndef _WIN32
struct Attributes {
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string colour; // the user.colore attribute, or "" where there is none
    std::string acl;    // getfacl's entries, one a line
};

Attributes AttributesOf(const char* path)
{
    struct stat seen {};
    EXPECT_EQ(stat(path, &seen), 0) << path;
    char colour[64] = {};
    const ssize_t length = getxattr(path, "user.colore", colour, sizeof colour - 1);
    const std::string command = std::string("getfacl -c -p ") + path + " > acl.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0); // NOLINT(cert-env33-c): a fixed command
    return {seen.st_uid, seen.st_gid, static_cast<mode_t>(seen.st_mode & 07777),
            length > 0 ? std::string(colour, static_cast<std::size_t>(length)) : "", ReadBytes("acl.txt")};
}
#endif

// The file that a change puts in place has what the old one had beside its
// bytes, when root changes a user's store; and a writer that may not give
// the owner never makes another's setuid file.
TEST_F(AttributeProcesses, ChangeKeepsTheOwnerTheModeAndTheAttributes)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may give a store to another owner";
    }
    WriteBytes("s.txt", Lines({"a", "1", "b", "2"}));
    ASSERT_EQ(chown("s.txt", 65534, 65534), 0); // nobody's
    if (setxattr("s.txt", "user.colore", "rosso", 5, 0) != 0
        || std::system("setfacl -m u:daemon:r s.txt 2>/dev/null") != 0) { // NOLINT(cert-env33-c)
        GTEST_SKIP() << "no setfacl (Debian: acl), or the temp folder's file system has no extended "
                        "attributes or ACLs";
    }
    // A setuid program of nobody's must not become root's.
    ASSERT_EQ(chmod("s.txt", 06755), 0);
    const Attributes before = AttributesOf("s.txt");
    ASSERT_NE(before.acl.find("user:daemon:r--"), std::string::npos) << before.acl;
    RiprendiFile("s.txt");
    AggiornaInt("a", 3);
    ASSERT_EQ(UltimoEsito(), FILESTESTO_FATTO) << UltimoMessaggio();
    CancellaVoce("b");
    ASSERT_EQ(UltimoEsito(), FILESTESTO_FATTO) << UltimoMessaggio();
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "3"}));
    const Attributes after = AttributesOf("s.txt");
    EXPECT_EQ(after.owner, 65534U);
    EXPECT_EQ(after.group, 65534U);
    EXPECT_EQ(after.mode, 06755U);
    EXPECT_EQ(after.colour, "rosso");
    EXPECT_EQ(after.acl, before.acl);

    // A setuid and setgid store of root's, world-writable, changed by
    // another user, who may give neither the owner nor the group: the new
    // file is that user's, and loses both bits.
    ASSERT_EQ(chown("s.txt", 0, 0), 0);
    ASSERT_EQ(chmod("s.txt", 06777), 0);
    ASSERT_EQ(chmod(".", 0777), 0);
    const pid_t other = ForkAsAnUnprivilegedUser([] {
        RiprendiFile("s.txt");
        AggiornaInt("a", 4);
        return UltimoEsito() == FILESTESTO_FATTO;
    });
    EXPECT_EQ(WaitUpTo10Seconds(other), 0);
    const Attributes taken = AttributesOf("s.txt");
    EXPECT_EQ(taken.owner, 65534U) << "the writer's own";
    EXPECT_EQ(taken.mode & 06000U, 0U) << "no setuid or setgid file of another's";
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "4"}));
#endif
}

} // namespace
