// The store under hostile conditions: failing devices, read errors, save
// files that are not plain writable files, huge and unusual texts, and
// descriptors that must never be left open.
#include "filesTesto.h"
#include "processes.h"
#include "support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

class Faults : public InTempFolder {};
class SaveFiles : public InTempFolder {};
class Descriptors : public InTempFolder {};
// Suites whose tests run child processes end in Processes: the memory
// checker lets such children keep what the parent had reachable.
class SaveFileProcesses : public InTempFolder {};
class ReadFileProcesses : public InTempFolder {};

// A file that opens but whose first read fails (EIO).
const char* const kUnreadable = "/proc/self/mem";

#ifdef __linux__
// Counts the process's descriptors; the listing's own is in every count.
long OpenDescriptors()
{
    return static_cast<long>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}
#endif

TEST_F(Faults, DeviceAsTheSaveFileGetsNothingAndLaterWritesSucceed)
{
#ifndef __linux__
    GTEST_SKIP() << "needs /dev/full";
#else
    // A device is refused as the save file, and the save selection becomes
    // empty: the writes after it go nowhere, not to the file selected
    // before, and not to the device, which a lookup then finds nothing in.
    // A full disk is the injected ENOSPC of the append tests.
    CreaFile("prima.txt");
    RegistraInt("prima", 1);
    CreaFile("/dev/full");
    RegistraInt("a", 1);
    RegistraDouble("b", 2.0);
    RegistraString("c", "x");
    EXPECT_EQ(ReadBytes("prima.txt"), Lines({"prima", "1"}));
    ApriFile("/dev/full");
    EXPECT_STREQ(LeggiString("a"), "");
    EXPECT_EQ(LeggiInt("a"), 0);
    CreaFile("s.txt");
    RegistraInt("a", 1);
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1"}));
    ApriFile("s.txt");
    EXPECT_EQ(LeggiInt("a"), 1);
#endif
}

TEST_F(Faults, ReadErrorGivesNotFoundAndKeepsTheLastText)
{
#ifndef __linux__
    GTEST_SKIP() << "needs /proc/self/mem";
#else
    WriteBytes("r.txt", Lines({"a", "uno"}));
    ApriFile("r.txt");
    const char* const found = LeggiString("a");
    ApriFile(kUnreadable);
    EXPECT_STREQ(LeggiString(""), "");
    EXPECT_EQ(LeggiInt(""), 0);
    EXPECT_EQ(LeggiDouble(""), 0.0);
    EXPECT_STREQ(found, "uno");
    ApriFile("r.txt");
    EXPECT_STREQ(LeggiString("a"), "uno");
#endif
}

TEST_F(SaveFileProcesses, FifoGetsNothingAndNoCallWaits)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    const std::string big(100000, 'x'); // more than a pipe holds
    const auto writes = [&] {
        RegistraInt("a", 1);
        RegistraString("b", big.c_str());
    };
    // The first FIFO is refused by CreaFile; the second appears only after
    // CreaFile found nothing there, and is met by the writes alone.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    CreaFile("sub/fifo");
    ASSERT_EQ(mkdir("sub", 0700), 0);
    ASSERT_EQ(mkfifo("sub/fifo", 0600), 0);
    const struct {
        const char* what;
        const char* fifo;
        std::function<void()> calls;
    } cases[] = {
        {"CreaFile on a FIFO, then writes", "fifo",
         [&] {
             CreaFile("fifo");
             writes();
         }},
        {"writes to a FIFO where the save file was to be created", "sub/fifo", writes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With a reader open, whatever a write puts into the FIFO stays
        // there to be read.
        const int reader = open(c.fifo, O_RDONLY | O_NONBLOCK);
        ASSERT_NE(reader, -1);
        EXPECT_EQ(WaitUpTo10Seconds(Fork(c.calls)), 0) << "a call waited on the FIFO";
        char byte = 0;
        EXPECT_EQ(read(reader, &byte, 1), 0) << "a write reached the FIFO";
        close(reader);
    }
#endif
}

TEST_F(ReadFileProcesses, OnlyARegularFileIsReadAndNoLookupWaits)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ASSERT_EQ(mkfifo("held", 0600), 0);
    ASSERT_EQ(mkdir("d", 0700), 0);
    // A FIFO that another process holds open, writing nothing.
    const int holder = open("held", O_RDWR | O_NONBLOCK);
    ASSERT_NE(holder, -1);
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "sock"); // NOLINT(clang-analyzer-security.insecureAPI.strcpy): fits
    ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 1), 0);
    const struct {
        const char* what;
        const char* file;
    } cases[] = {
        {"a FIFO with no writer", "fifo"},
        {"a FIFO held open without writing", "held"},
        {"a device that never ends", "/dev/zero"},
        {"a device that waits", "/dev/tty"},
        {"a socket", "sock"},
        {"a folder", "d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t lookup = Fork([&] {
            ApriFile(c.file);
            if (LeggiString("")[0] != '\0' || LeggiInt("a") != 0 || LeggiDouble("a") != 0.0) {
                _exit(1);
            }
        });
        EXPECT_EQ(WaitUpTo10Seconds(lookup), 0) << "a lookup waited, ran on, or found something";
    }
    close(server);
    close(holder);
#endif
}

TEST_F(ReadFileProcesses, StoreThatMayOnlyBeReadIsLookedUp)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    // Lookups open the store for reading alone, and so does the second look
    // under the shared lock, which a value on the last line takes. The
    // reader, who is no root, may read the file but not write it.
    WriteBytes("s.txt", "anno\n2009\npi\n3.14\nnome\nultimo");
    ASSERT_EQ(chmod("s.txt", 0444), 0);
    const pid_t reader = ForkAsAnUnprivilegedUser([] {
        ApriFile("s.txt");
        return LeggiInt("anno") == 2009 && LeggiDouble("pi") == 3.14
               && std::strcmp(LeggiString("nome"), "ultimo") == 0;
    });
    EXPECT_EQ(WaitUpTo10Seconds(reader), 0);
#endif
}

TEST_F(SaveFileProcesses, FileThatCannotBeEmptiedGetsNoEntries)
{
#ifdef _WIN32
    GTEST_SKIP() << "uses chmod and chattr";
#else
    // A file without write permission may get it back later: its owner,
    // who is no root, empties it, writes, gives itself the permission back
    // and writes again. Nothing may go in, since the emptying failed.
    SCOPED_TRACE("not writable");
    WriteBytes("s.txt", Lines({"anno", "1999"}));
    if (geteuid() == 0) {
        ASSERT_EQ(chown("s.txt", 65534, 65534), 0); // nobody's, who runs the case
    }
    ASSERT_EQ(chmod("s.txt", 0444), 0);
    const pid_t owner = ForkAsAnUnprivilegedUser([] {
        CreaFile("s.txt");
        RegistraInt("anno", 2009);
        if (chmod("s.txt", 0644) != 0) {
            return false;
        }
        RegistraInt("mese", 1);
        return true;
    });
    EXPECT_EQ(WaitUpTo10Seconds(owner), 0);
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"anno", "1999"}));

    // An append-only file refuses the emptying but would take appends.
    // Only root may set the attribute, and only where the file system has
    // it (not tmpfs nor overlay).
    SCOPED_TRACE("append-only");
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may make a file append-only";
    }
    WriteBytes("a.txt", Lines({"anno", "1999"}));
    if (std::system("chattr +a a.txt 2>/dev/null") != 0) { // NOLINT(cert-env33-c): fixed commands
        GTEST_SKIP() << "chattr +a failed: this file system has no append-only files";
    }
    CreaFile("a.txt");
    RegistraInt("anno", 2009);
    EXPECT_EQ(std::system("chattr -a a.txt"), 0); // NOLINT(cert-env33-c)
    RegistraInt("mese", 1);
    EXPECT_EQ(ReadBytes("a.txt"), Lines({"anno", "1999"}));
#endif
}

TEST_F(SaveFileProcesses, FifoWithNoReaderNeverHoldsACallBack)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    // Opened for writing alone, a FIFO with no reader makes open wait for
    // one, for good, unless it asks not to. CreaFile opens for writing;
    // an append too, where the file may be written but not read, so the
    // second FIFO is its owner's, who is no root, and write-only.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ASSERT_EQ(mkdir("w", 0777), 0);
    ASSERT_EQ(chmod("w", 0777), 0); // whatever the umask
    const pid_t creating = Fork([] { CreaFile("fifo"); });
    EXPECT_EQ(WaitUpTo10Seconds(creating), 0) << "CreaFile waited for a reader";
    const pid_t appending = ForkAsAnUnprivilegedUser([] {
        CreaFile("w/s.txt");
        if (unlink("w/s.txt") != 0 || mkfifo("w/s.txt", 0200) != 0) {
            return false;
        }
        RegistraInt("a", 1);
        RegistraString("b", "2");
        return true;
    });
    EXPECT_EQ(WaitUpTo10Seconds(appending), 0) << "an append waited for a reader";
#endif
}

TEST_F(SaveFileProcesses, WriteOnlyFileGetsEachEntryOnLinesOfItsOwn)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    // The writer cannot read the last byte, so it cannot tell a torn last
    // line from a whole one: each entry after the first starts with a line
    // end, which keeps it whole even after a torn line.
    WriteBytes("w.txt", "");
    fs::permissions("w.txt", fs::perms::owner_write);
    const pid_t writer = Fork([] {
        // Root reads any file: write as nobody instead.
        if (geteuid() == 0
            && (chown("w.txt", 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(1);
        }
        CreaFile("w.txt");
        RegistraInt("a", 1);
        std::ofstream("w.txt", std::ios::app) << "tor";
        RegistraInt("b", 2);
        RegistraInt("c", 3);
    });
    ASSERT_EQ(Wait(writer), 0);
    EXPECT_EQ(ReadBytes("w.txt"), "a\n1\ntor\nb\n2\n\nc\n3\n");
    ApriFile("w.txt");
    EXPECT_EQ(LeggiInt("b"), 2);
    EXPECT_EQ(LeggiInt("c"), 3);
#endif
}

TEST_F(Faults, HugeTextsAreWrittenWholeAndDoNotDerailTheScan)
{
    const std::string huge(100000, 'g');
    CreaFile("s.txt");
    RegistraString(huge.c_str(), huge.c_str());
    RegistraString("dopo", huge.c_str());
    RegistraInt("fine", 9);
    EXPECT_EQ(ReadBytes("s.txt"), Lines({huge, huge, "dopo", huge, "fine", "9"}));

    ApriFile("s.txt");
    const char* const missing = LeggiString(huge.c_str());
    EXPECT_STREQ(missing, "");
    EXPECT_EQ(std::string(LeggiString("dopo")), huge.substr(0, 198));
    EXPECT_EQ(LeggiInt("fine"), 9);
    EXPECT_NE(LeggiString(huge.c_str()), LeggiString("dopo"));
}

TEST_F(Faults, NamesWithEveryByteButNulAndLineEndsRoundTrip)
{
    std::string all;
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\n' && byte != '\r') {
            all += static_cast<char>(byte);
        }
    }
    // Cut into names short enough to match; values differ from every name.
    const std::vector<std::string> names = {all.substr(0, 98), all.substr(98, 98), all.substr(196)};
    CreaFile("s.txt");
    std::string expected;
    for (const auto& name : names) {
        RegistraString(name.c_str(), ("=" + name).c_str());
        expected += Lines({name, "=" + name});
    }
    EXPECT_EQ(ReadBytes("s.txt"), expected);
    ApriFile("s.txt");
    for (const auto& name : names) {
        EXPECT_EQ(std::string(LeggiString(name.c_str())), "=" + name);
    }
}

TEST_F(Faults, CtrlZIsAnOrdinaryByteEverywhere)
{
    const std::string value = std::string("a") + '\x1A' + 'b';
    CreaFile("s.txt");
    RegistraInt("prima", 1);
    RegistraString("z", value.c_str());
    RegistraInt("dopo", 3);
    // Written whole, and read back whole: a Windows text-mode read would
    // stop at Ctrl-Z, the store's reads do not.
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"prima", "1", "z", value, "dopo", "3"}));
    ApriFile("s.txt");
    EXPECT_EQ(LeggiInt("prima"), 1);
    EXPECT_EQ(std::string(LeggiString("z")), value);
    EXPECT_EQ(LeggiInt("dopo"), 3);
}

TEST_F(Descriptors, NoCallLeavesAFileOpen)
{
#ifndef __linux__
    GTEST_SKIP() << "counts descriptors through /proc/self/fd";
#else
    WriteBytes("r.txt", Lines({"a", "1", std::string(500, 'x'), "b"}));
    WriteBytes("locked.txt", Lines({"a", "1"}));
    fs::permissions("locked.txt", fs::perms::none);
    fs::create_directory("d");
    const auto lookups = [](const char* file, const char* name) {
        ApriFile(file);
        LeggiString(name);
        LeggiInt(name);
        LeggiDouble(name);
    };
    const auto writes = [](const char* file) {
        CreaFile(file);
        RegistraInt("a", 1);
        RegistraDouble("b", 2.5);
        RegistraString("c", "tre");
    };
    const struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"writes", [&] { writes("s.txt"); }},
        {"writes into a missing folder", [&] { writes("no/s.txt"); }},
        {"writes onto a folder", [&] { writes("d"); }},
        {"writes onto a device", [&] { writes("/dev/full"); }},
        {"found", [&] { lookups("r.txt", "a"); }},
        {"found after a long line", [&] { lookups("r.txt", "b"); }},
        {"not found", [&] { lookups("r.txt", "z"); }},
        {"missing read file", [&] { lookups("missing.txt", "a"); }},
        {"read file without permission", [&] { lookups("locked.txt", "a"); }},
        {"read file that fails to read", [&] { lookups(kUnreadable, "a"); }},
        {"read file that is a folder", [&] { lookups("d", "a"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const long before = OpenDescriptors();
        c.call();
        EXPECT_EQ(OpenDescriptors(), before);
    }
#endif
}

#ifdef _WIN32
class WindowsDevices : public InTempFolder {};

// CON and NUL are devices, not disk files: as the save file they get
// nothing (CON would show it on the console, which tests/windows/check.sh
// looks at), and as the read file they give the not-found result at once
// (CON would wait for the keyboard).
TEST_F(WindowsDevices, AreNeitherWrittenNorRead)
{
    for (const char* device : {"NUL", "CON"}) {
        SCOPED_TRACE(device);
        CreaFile(device);
        RegistraString("visibile", "visibile");
        RegistraInt("visibile", 1);
        ApriFile(device);
        EXPECT_STREQ(LeggiString("visibile"), "");
        EXPECT_EQ(LeggiInt("visibile"), 0);
    }
}
#endif

} // namespace
