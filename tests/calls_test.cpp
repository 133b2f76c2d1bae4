// What a lookup and an append cost in system calls, counted by strace on
// the store file alone.
#include "processes.h"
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

#ifdef __linux__
// The names of the system calls that `append_writer <command> s.txt <rest>`
// makes on s.txt, in order, s.txt given by its absolute name. newfstatat
// is how glibc makes fstat on some systems.
std::vector<std::string> CallsOnTheStore(const std::string& command, const std::string& rest)
{
    const std::string store = (fs::current_path() / "s.txt").string();
    const std::string traced = WithoutLeakChecks() + "strace -o trace.txt -P '" + store + "' \""
                               + APPEND_WRITER_PATH + "\" " + command + " '" + store + "' " + rest
                               + " >/dev/null <&-";
    EXPECT_EQ(std::system(traced.c_str()), 0); // NOLINT(cert-env33-c): the program under test
    std::vector<std::string> calls;
    std::istringstream trace(ReadBytes("trace.txt"));
    for (std::string line; std::getline(trace, line);) {
        if (line.rfind("+++", 0) != 0 && line.rfind("---", 0) != 0) {
            const std::string call = line.substr(0, line.find('('));
            calls.push_back(call == "newfstatat" ? "fstat" : call);
        }
    }
    return calls;
}

#endif

TEST_F(Calls, SmallFileLookupOpensLooksReadsOnceAndCloses)
{
#ifndef __linux__
    GTEST_SKIP() << "needs strace";
#else
    if (!CanStrace()) {
        GTEST_SKIP() << "strace is missing or cannot trace here";
    }
    WriteBytes("s.txt",
               Lines({"anno", "2009", "mese", "1", "pi_greco", "3.140000", "nominativo", "brondilo morvek"}));
    EXPECT_EQ(CallsOnTheStore("lookup", "nominativo"),
              (std::vector<std::string>{"openat", "fstat", "read", "close"}));
#endif
}

TEST_F(Calls, AppendLocksLooksAtTheLastByteAndWritesOnce)
{
#ifndef __linux__
    GTEST_SKIP() << "needs strace";
#else
    if (!CanStrace()) {
        GTEST_SKIP() << "strace is missing or cannot trace here";
    }
    // CreaFile, the first entry, then the second, whose calls come last.
    const std::vector<std::string> calls = CallsOnTheStore("fill", "2");
    const std::vector<std::string> append = {"openat", "flock", "fstat", "pread64", "write", "close"};
    ASSERT_GE(calls.size(), append.size());
    EXPECT_EQ(std::vector<std::string>(calls.end() - static_cast<std::ptrdiff_t>(append.size()), calls.end()),
              append);
#endif
}

} // namespace
