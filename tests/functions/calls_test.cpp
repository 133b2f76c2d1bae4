// What a lookup and an append cost in system calls, counted by strace on
// the store file alone.
#include "strace.h"
#include "support.h"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Calls : public InTempFolder {};

// The names of the system calls that `append_writer <command> s.txt <rest>`
// makes on s.txt, in order. newfstatat, fstat64 and statx are how glibc
// makes fstat on some systems (statx: 32-bit glibc 2.33 and later).
std::vector<std::string> CallsOnTheStore(const std::string& command, const std::string& rest)
{
    // The store by its absolute name, as strace -P names it.
    const std::string store = Quoted((fs::current_path() / "s.txt").string());
    Traced program("s.txt", "all", "", Quoted(APPEND_WRITER_PATH) + " " + command + " " + store + " " + rest);
    EXPECT_EQ(program.Wait(), 0) << ReadBytes("err.txt");
    std::vector<std::string> calls;
    std::istringstream trace(ReadBytes("strace.txt"));
    for (std::string line; std::getline(trace, line);) {
        if (line.rfind("+++", 0) != 0 && line.rfind("---", 0) != 0) {
            const std::string call = line.substr(0, line.find('('));
            const bool size = call == "newfstatat" || call == "fstat64" || call == "statx";
            calls.push_back(size ? "fstat" : call);
        }
    }
    return calls;
}

TEST_F(Calls, SmallFileLookupOpensLooksReadsOnceAndCloses)
{
    REQUIRE_STRACE();
    WriteBytes("s.txt", DemoStore());
    EXPECT_EQ(CallsOnTheStore("lookup", "nominativo"),
              (std::vector<std::string>{"openat", "fstat", "read", "close"}));
}

TEST_F(Calls, StoreOfExactlyTheFirstReadIsReadInOneCall)
{
    REQUIRE_STRACE();
    // 8192 bytes, the lookup's first read: nothing is left to read after
    // it, and nothing to look at again, even for a name that the lookup
    // must scan to the end for.
    std::string store;
    for (int i = 0; store.size() + 40 < 8192; ++i) {
        store += "chiave_" + std::to_string(i) + "\n" + std::to_string(i) + "\n";
    }
    store += "ultima\n" + std::string(8192 - store.size() - 8, 'v') + "\n";
    ASSERT_EQ(store.size(), 8192U);
    WriteBytes("s.txt", store);
    for (const char* name : {"ultima", "assente"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CallsOnTheStore("lookup", name),
                  (std::vector<std::string>{"openat", "fstat", "read", "close"}));
    }
}

TEST_F(Calls, AppendLocksLooksAtTheLastByteAndWritesOnce)
{
    REQUIRE_STRACE();
    // CreaFile, the first entry, then the second, whose calls come last.
    const std::vector<std::string> calls = CallsOnTheStore("fill", "2");
    const std::vector<std::string> append = {"openat", "flock", "fstat", "pread64", "write", "close"};
    ASSERT_GE(calls.size(), append.size());
    EXPECT_EQ(std::vector<std::string>(calls.end() - static_cast<std::ptrdiff_t>(append.size()), calls.end()),
              append);
}

} // namespace
