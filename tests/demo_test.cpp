// Runs the demonstration program as a user would and checks what it leaves.
#include "support.h"

#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

class Demo : public InTempFolder {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "the program writes to drive H:, which this suite cannot give it; "
                        "tests/windows/check.sh runs it with H: mapped to a temporary folder";
#endif
        InTempFolder::SetUp();
    }
};

// Runs the program in the current folder, through the POSIX shell, with
// standard input closed, and returns its exit status; its output goes to
// out.txt and err.txt.
int RunDemo()
{
    const std::string command = std::string("\"") + DEMO_PATH + "\" <&- >out.txt 2>err.txt";
    const int status = std::system(command.c_str()); // NOLINT(cert-env33-c): runs the program under test
#ifdef _WIN32
    return status;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

const char* const kStoreFile = "h:\\prova.txt";

void ExpectDemoResults()
{
    EXPECT_EQ(ReadBytes("out.txt"), "mese riletto: 1\nnominativo: brondilo morvek\npi: 3.14\n");
    EXPECT_EQ(ReadBytes(kStoreFile),
              Lines({"anno", "2009", "mese", "1", "pi_greco", "3.140000", "nominativo", "brondilo morvek"}));
}

TEST_F(Demo, PrintsThreeValuesAndWritesEightLines)
{
    EXPECT_EQ(RunDemo(), 0);
    ExpectDemoResults();
}

TEST_F(Demo, SecondRunGivesTheSameResults)
{
    ASSERT_EQ(RunDemo(), 0);
    EXPECT_EQ(RunDemo(), 0);
    ExpectDemoResults();
}

TEST_F(Demo, EmptiesAnExistingStoreFileFirst)
{
    WriteBytes(kStoreFile, Lines({"mese", "99", "nominativo", "altro", "pi_greco", "2.5", "resto"}));
    EXPECT_EQ(RunDemo(), 0);
    ExpectDemoResults();
}

} // namespace
