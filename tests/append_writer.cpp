// A writer process for the check that runs writers side by side where the
// test suite cannot fork them (Windows, under Wine):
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
//       creates STOP.
#include "entries.h"
#include "filesTesto.h"
#include "support.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "write") == 0) {
        const std::string file = argv[2];
        const int writer = std::stoi(argv[3]);
        CreaFile(file.c_str());
        std::ofstream(file + "." + argv[3] + ".ready").put('\n');
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!std::filesystem::exists(argv[5])) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "writer %d: no start signal\n", writer);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        WriteEntries(writer, std::stoi(argv[4]));
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "check") == 0) {
        std::ifstream file(argv[2], std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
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
    std::fprintf(stderr,
                 "usage: %s write FILE WRITER COUNT GO | check FILE WRITERS COUNT | fill FILE COUNT\n"
                 "       | append FILE STOP | empty FILE ROUNDS STOP\n",
                 argv[0]);
    return 2;
}
