// Readers look one name up while a writer empties the store with CreaFile
// and writes it again, generation after generation; every value found must
// be whole and of one generation. POSIX only.
//
//   rewrite_stress distinct SECONDS
//       each generation starts with its own number, so that its first
//       bytes differ from every other's, which the lookup sees;
//   rewrite_stress same SECONDS
//       every generation starts with the same 8 KiB, so that only the look
//       at the entry found tells a mix.
//
// Either runs for SECONDS, and on until the readers have found 2,000
// values over 500 generations (a slow build, a busy machine), but never
// for more than a minute; it exits with 1 if a lookup gave a mix, or if
// that minute ran out, and prints what it counted.
//
// Each generation is one large entry, whose value differs from one
// generation to the next, and then the entry looked up, whose value
// straddles the place where a lookup's first block ends (256 KiB), so that
// two reads bring it.
#include "filesTesto.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::size_t kFirstBlock = 262144;
constexpr int kReaders = 2;

// The looked-up value of generation g: its number over and over, 190
// characters.
std::string Value(unsigned g)
{
    const std::string piece = std::to_string(g) + ";";
    std::string value;
    while (value.size() + piece.size() <= 190) {
        value += piece;
    }
    return value;
}

// Whether a value found is that of the generation its first number names.
bool Whole(const std::string& value)
{
    return value == Value(static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10)));
}

void WriteGeneration(unsigned g, bool sameStart)
{
    CreaFile("s.txt");
    std::size_t size = 0;
    const auto put = [&size](const std::string& name, const std::string& value) {
        RegistraString(name.c_str(), value.c_str());
        size += name.size() + value.size() + 2;
    };
    if (sameStart) {
        put("intestazione", std::string(8192, 'h'));
    } else {
        put("generazione", std::to_string(g));
    }
    // The looked-up value starts 100 bytes before the first block's end.
    const std::string name = "riempitivo";
    put(name, std::string(kFirstBlock - 100 - size - name.size() - 2 - 10, static_cast<char>('a' + g % 26)));
    put("obiettivo", Value(g));
}

// 2,000 values found over 500 generations: enough for the count of mixes
// to mean something; a minute: the most the run may take to get there.
constexpr unsigned long kEnoughFound = 2000;
constexpr unsigned kEnoughGenerations = 500;
constexpr auto kLongest = std::chrono::seconds(60);

// A reader's counts, shared with the writer as they go.
struct Conti {
    std::atomic<unsigned long> lookups;
    std::atomic<unsigned long> found;
    std::atomic<unsigned long> mixes;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "distinct") != 0 && std::strcmp(argv[1], "same") != 0)) {
        std::fprintf(stderr, "usage: %s distinct|same SECONDS\n", argv[0]);
        return 2;
    }
    const bool sameStart = std::strcmp(argv[1], "same") == 0;
    const auto seconds = std::chrono::seconds(std::strtol(argv[2], nullptr, 10));
    char folder[] = "/tmp/filesTesto-stress-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        std::perror("folder");
        return 2;
    }
    WriteGeneration(0, sameStart);
    // Shared with the readers: their counts, and the writer's word to stop.
    void* const area = mmap(nullptr, sizeof(Conti) * kReaders + sizeof(int), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        std::perror("mmap");
        return 2;
    }
    // The area is zeros, which atomics of these types may start from.
    auto* const conti = static_cast<Conti*>(area);
    auto* const stop = reinterpret_cast<volatile int*>(conti + kReaders);
    pid_t readers[kReaders];
    for (int r = 0; r < kReaders; ++r) {
        readers[r] = fork();
        if (readers[r] == 0) {
            ApriFile("s.txt");
            Conti& c = conti[r];
            while (*stop == 0) {
                const std::string value = LeggiString("obiettivo");
                ++c.lookups;
                c.found += value.empty() ? 0 : 1;
                if (!value.empty() && !Whole(value)) {
                    if (c.mixes++ < 3) {
                        std::fprintf(stderr, "a mix: %s\n", value.c_str());
                    }
                }
            }
            _exit(0);
        }
    }
    const auto found = [conti] {
        unsigned long all = 0;
        for (int r = 0; r < kReaders; ++r) {
            all += conti[r].found;
        }
        return all;
    };
    unsigned generations = 0;
    const auto start = std::chrono::steady_clock::now();
    bool enough = false;
    while (std::chrono::steady_clock::now() < start + kLongest) {
        enough = found() >= kEnoughFound && generations >= kEnoughGenerations;
        if (enough && std::chrono::steady_clock::now() >= start + seconds) {
            break;
        }
        WriteGeneration(++generations, sameStart);
        // Each generation stays whole for a while, up to 1.4 ms, so that
        // lookups find it, and emptyings come at every moment of theirs.
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (generations % 8)));
    }
    *stop = 1;
    unsigned long lookups = 0;
    unsigned long mixes = 0;
    for (const pid_t reader : readers) {
        int status = 0;
        if (waitpid(reader, &status, 0) != reader || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "a reader failed\n");
            return 1;
        }
    }
    for (int r = 0; r < kReaders; ++r) {
        lookups += conti[r].lookups;
        mixes += conti[r].mixes;
    }
    std::printf("%s first bytes: %u generations, %lu lookups, %lu found, %lu mixed\n",
                sameStart ? "same" : "distinct", generations, lookups, found(), mixes);
    if (!enough) {
        std::fprintf(stderr, "a minute was not enough to find %lu values over %u generations\n", kEnoughFound,
                     kEnoughGenerations);
    }
    unlink("s.txt");
    rmdir(folder);
    return mixes == 0 && enough ? 0 : 1;
}
