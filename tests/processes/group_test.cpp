// Groups of changes beside other processes: a group holds the writers' lock
// from its start to its end, so that 40 C programs that each read a count
// and write it back one more, side by side, count 40; a process that ends
// or dies inside a group changes nothing.
#include "filesTesto.h"
#include "polling.h"
#include "processes.h"
#include "support.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

class GroupProcesses : public InTempFolder {};

TEST_F(GroupProcesses, FortyCountersSideBySideCountForty)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    WriteBytes("s.txt", Lines({"a", "1", "n", "5", "z", "9"}));
    std::vector<pid_t> counters;
    counters.reserve(40);
    for (int i = 0; i < 40; ++i) {
        counters.push_back(Fork([] {
            execl(COUNTER_PATH, "counter", "s.txt", static_cast<char*>(nullptr));
            _exit(127);
        }));
    }
    for (const pid_t counter : counters) {
        EXPECT_EQ(WaitUpTo10Seconds(counter), 0);
    }
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1", "n", "45", "z", "9"}));
#endif
}

TEST_F(GroupProcesses, GroupHoldsTheLockUntilItEnds)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    WriteBytes("s.txt", Lines({"a", "1"}));
    // Forked before the group, which a child made inside it would share.
    const pid_t writer = Fork([] {
        if (PollUntil([] { return fs::exists("go"); })) {
            RiprendiFile("s.txt");
            RegistraInt("b", 3);
        }
    });
    RiprendiFile("s.txt");
    IniziaModifiche();
    AggiornaInt("a", 2);
    WriteBytes("go", "");
    EXPECT_TRUE(WaitsForALock(writer)) << "the append did not wait for the group";
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1"}));
    ConcludiModifiche();
    EXPECT_EQ(UltimoEsito(), FILESTESTO_FATTO) << UltimoMessaggio();
    EXPECT_EQ(WaitUpTo10Seconds(writer), 0);
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "2", "b", "3"}));
#endif
}

TEST_F(GroupProcesses, ProcessThatEndsOrDiesInsideAGroupChangesNothing)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    const std::string before = Lines({"a", "1", "b", "2"});
    WriteBytes("s.txt", before);
    const auto inAGroup = [] {
        RiprendiFile("s.txt");
        IniziaModifiche();
        AggiornaInt("a", 5);
        CancellaVoce("b");
        RegistraInt("c", 6);
    };
    const struct {
        const char* what;
        void (*end)();
    } ends[] = {
        {"ends", [] { std::exit(0); }},
        {"is killed", [] { raise(SIGKILL); }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.what);
        const pid_t child = Fork([&] {
            inAGroup();
            end.end();
        });
        WaitUpTo10Seconds(child);
        EXPECT_EQ(ReadBytes("s.txt"), before);
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1)
            << "a file stays beside the store";
        // The lock went with the process.
        RiprendiFile("s.txt");
        IniziaModifiche();
        ASSERT_EQ(UltimoEsito(), FILESTESTO_FATTO) << UltimoMessaggio();
        AnnullaModifiche();
    }
#endif
}

} // namespace
