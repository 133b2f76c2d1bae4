// A writer process for the checks that run processes side by side where the
// test suite cannot fork them (Windows, under Wine), and for the suite's
// tests that run a writer under strace:
//
//   append_writer write FILE WRITER COUNT GO
//       selects FILE with CreaFile, creates FILE.WRITER.ready, waits (up to
//       two minutes) until the file GO exists, then appends COUNT entries;
//   append_writer check FILE WRITERS COUNT
//       checks that FILE holds every entry of writers 0 .. WRITERS - 1
//       whole, once, with the platform's line ends throughout;
//   append_writer fill FILE COUNT
//       selects FILE with CreaFile and appends COUNT entries of writer 0;
//   append_writer append FILE STOP
//       selects FILE with CreaFile and appends entries of writer 0 until
//       the file STOP exists (at most two minutes);
//   append_writer empty FILE ROUNDS STOP
//       ROUNDS times, empties FILE with CreaFile, appends the entry nuovo
//       and checks that the fresh store holds only whole entries; then
//       creates STOP;
//   append_writer limited FILE LIMIT
//       selects FILE with CreaFile, appends the entry a, 1, writes its
//       process id to FILE.pid, then appends the entry nome, valore with the
//       file size limit (the soft one) at LIMIT bytes and SIGXFSZ ignored
//       (POSIX only);
//   append_writer reader FILE NAME ID STOP
//       selects FILE with ApriFile, creates FILE.rID.ready and looks NAME
//       up until STOP exists (at most two minutes); fails at the first
//       lookup that does not find it;
//   append_writer hold FILE CUT GO
//       stands in for a writer of the store half way through the entry
//       nome, valore: takes the writers' lock on FILE, appends the entry up
//       to CUT (0: into the value line, 1: the name line, 2: the name
//       without its line end), creates FILE.held, waits (up to two minutes)
//       until GO exists, appends the rest and lets go of the lock;
//   append_writer lookup FILE NAME
//       creates FILE.started, then prints what LeggiString gives for NAME;
//   append_writer create FILE
//       creates FILE.started, then calls CreaFile;
//   append_writer set FILE NAME VALUE
//       selects FILE with RiprendiFile and makes NAME's value VALUE;
//   append_writer change FILE CHANGER ROUNDS GO
//       selects FILE with RiprendiFile, creates FILE.c<CHANGER>.ready, waits
//       (up to two minutes) until GO exists, then changes the name shared
//       ROUNDS times, looking it up after each change (ChangeShared);
//   append_writer checkchanged FILE WRITERS COUNT CHANGERS ROUNDS
//       checks FILE as CheckChanged does;
//   append_writer renames
//       prints yes if this system renames over an open file, as changes
//       must, no otherwise;
//   append_writer demostore FILE
//       checks that FILE holds the store that the demonstration leaves, with
//       the platform's line ends.
//
// Each command, when it ends, writes its exit status to FILE.done: a program
// that strace let go of is no longer strace's child, and tells so.
#include "entries.h"
#include "file_bytes.h"
#include "filesTesto.h"
#include "half_way_writer.h"
#include "polling.h"
#include "renames.h"
#include "support.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Waits until the file exists; false after two minutes without it.
bool WaitFor(const char* path)
{
    return PollUntil([path] { return std::filesystem::exists(path); }, std::chrono::minutes(2));
}

void Touch(const std::string& path)
{
    std::ofstream(path).put('\n');
}

} // namespace

int Run(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "write") == 0) {
        const std::string file = argv[2];
        const int writer = std::stoi(argv[3]);
        CreaFile(file.c_str());
        Touch(file + "." + argv[3] + ".ready");
        if (!WaitFor(argv[5])) {
            std::fprintf(stderr, "writer %d: no start signal\n", writer);
            return 1;
        }
        WriteEntries(writer, std::stoi(argv[4]));
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "check") == 0) {
        std::string bytes;
        if (!GetBytes(argv[2], bytes)) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        const int writers = std::stoi(argv[3]);
        const int count = std::stoi(argv[4]);
        const std::string fault = CheckEntries(bytes, writers, count, kEol, false);
        if (!fault.empty()) {
            std::fprintf(stderr, "%s\n", fault.c_str());
            return 1;
        }
        std::printf("%d of %d entries whole\n", writers * count, writers * count);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "fill") == 0) {
        CreaFile(argv[2]);
        WriteEntries(0, std::stoi(argv[3]));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "append") == 0) {
        CreaFile(argv[2]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!std::filesystem::exists(argv[3]) && std::chrono::steady_clock::now() < deadline) {
            WriteEntries(0, 20);
        }
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "empty") == 0) {
        const int rounds = std::stoi(argv[3]);
        int whole = 0;
        for (int round = 0; round < rounds; ++round) {
            CreaFile(argv[2]);
            RegistraInt("nuovo", round);
            const std::string fault = CheckFreshStore(ReadBytes(argv[2]), round, kEol);
            if (fault.empty()) {
                ++whole;
            } else {
                std::fprintf(stderr, "fresh store %d: %s\n", round, fault.c_str());
            }
        }
        std::ofstream(argv[4]).put('\n');
        std::printf("%d of %d fresh stores whole\n", whole, rounds);
        return whole == rounds ? 0 : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "hold") == 0) {
        const std::string entry = "nome" + kEol + "valore" + kEol;
        const std::size_t cuts[] = {4 + kEol.size() + 3, 4 + kEol.size(), 4};
        const int cut = std::stoi(argv[3]);
        if (cut < 0 || cut > 2) {
            return 2;
        }
        HalfWayWriter writer(argv[2]);
        const std::size_t at = cuts[cut];
        if (!writer.Locked() || !writer.Append(entry.substr(0, at))) {
            std::fprintf(stderr, "hold: could not lock or write %s\n", argv[2]);
            return 1;
        }
        Touch(std::string(argv[2]) + ".held");
        const bool go = WaitFor(argv[4]);
        return writer.Append(entry.substr(at)) && go ? 0 : 1;
    }
    if (argc == 6 && std::strcmp(argv[1], "reader") == 0) {
        // Looks NAME up again and again until STOP is there, for two
        // minutes at most: each lookup must find it, whatever changes
        // meanwhile.
        ApriFile(argv[2]);
        Touch(std::string(argv[2]) + ".r" + argv[4] + ".ready");
        long lookups = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!std::filesystem::exists(argv[5]) && std::chrono::steady_clock::now() < end) {
            const std::string value = LeggiString(argv[3]);
            if (UltimoEsito() != FILESTESTO_FATTO || value.empty()) {
                std::fprintf(stderr, "lookup %ld of %s: status %d, '%s'\n", lookups, argv[3], UltimoEsito(),
                             UltimoMessaggio());
                return 1;
            }
            ++lookups;
        }
        std::printf("%ld lookups, each found %s\n", lookups, argv[3]);
        return lookups > 0 ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "lookup") == 0) {
        ApriFile(argv[2]);
        Touch(std::string(argv[2]) + ".started");
        std::printf("%s", LeggiString(argv[3]));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "demostore") == 0) {
        std::string bytes;
        if (!GetBytes(argv[2], bytes) || bytes != DemoStore()) {
            std::fprintf(stderr, "%s does not hold the demonstration's store\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "renames") == 0) {
        std::printf("%s\n", RenamesOverOpenFiles() ? "yes" : "no");
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "set") == 0) {
        RiprendiFile(argv[2]);
        AggiornaString(argv[3], argv[4]);
        return 0;
    }
    if (argc == 6 && std::strcmp(argv[1], "change") == 0) {
        RiprendiFile(argv[2]);
        Touch(std::string(argv[2]) + ".c" + argv[3] + ".ready");
        if (!WaitFor(argv[5])) {
            std::fprintf(stderr, "changer %s: no start signal\n", argv[3]);
            return 1;
        }
        const std::string fault = ChangeShared(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
        if (!fault.empty()) {
            std::fprintf(stderr, "%s\n", fault.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 7 && std::strcmp(argv[1], "checkchanged") == 0) {
        const std::string fault = CheckChanged(ReadBytes(argv[2]), std::stoi(argv[3]), std::stoi(argv[4]),
                                               std::stoi(argv[5]), std::stoi(argv[6]), kEol);
        if (!fault.empty()) {
            std::fprintf(stderr, "%s\n", fault.c_str());
            return 1;
        }
        std::printf("every entry whole; shared changed %s times by %s changers\n", argv[6], argv[5]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "create") == 0) {
        Touch(std::string(argv[2]) + ".started");
        CreaFile(argv[2]);
        return 0;
    }
#ifndef _WIN32
    if (argc == 4 && std::strcmp(argv[1], "limited") == 0) {
        CreaFile(argv[2]);
        RegistraInt("a", 1);
        std::ofstream(std::string(argv[2]) + ".pid") << getpid() << '\n';
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        // The hard limit stays, so that another process may lift the limit.
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(std::stoul(argv[3]));
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 1;
        }
        RegistraString("nome", "valore");
        return 0;
    }
#endif
    std::fprintf(stderr,
                 "usage: %s write FILE WRITER COUNT GO | check FILE WRITERS COUNT | fill FILE COUNT\n"
                 "       | append FILE STOP | empty FILE ROUNDS STOP | limited FILE LIMIT\n"
                 "       | hold FILE CUT GO | lookup FILE NAME | create FILE | set FILE NAME VALUE\n"
                 "       | change FILE CHANGER ROUNDS GO | checkchanged FILE WRITERS COUNT CHANGERS ROUNDS\n"
                 "       | renames | demostore FILE\n",
                 argv[0]);
    return 2;
}

int main(int argc, char** argv)
{
    const int status = Run(argc, argv);
    if (argc >= 3) {
        std::fflush(stdout);
        const std::string done = std::string(argv[2]) + ".done";
        std::ofstream(done + ".part") << status << '\n';
        std::rename((done + ".part").c_str(), done.c_str());
    }
    return status;
}
