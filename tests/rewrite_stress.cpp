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
// Either exits with 1 if a lookup gave a mix, or if the readers found too
// little for the count to mean anything, and prints what it counted.
//
// Each generation is one large entry, whose value differs from one
// generation to the next, and then the entry looked up, whose value
// straddles the place where a lookup's first block ends (256 KiB), so that
// two reads bring it.
#include "filesTesto.h"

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

struct Conti {
    unsigned long lookups;
    unsigned long found;
    unsigned long mixes;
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
    auto* const conti = static_cast<Conti*>(area);
    auto* const stop = reinterpret_cast<volatile int*>(conti + kReaders);
    pid_t readers[kReaders];
    for (int r = 0; r < kReaders; ++r) {
        readers[r] = fork();
        if (readers[r] == 0) {
            ApriFile("s.txt");
            Conti c{0, 0, 0};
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
            conti[r] = c;
            _exit(0);
        }
    }
    unsigned generations = 0;
    for (const auto end = std::chrono::steady_clock::now() + seconds;
         std::chrono::steady_clock::now() < end;) {
        WriteGeneration(++generations, sameStart);
        // Each generation stays whole for a while, up to 1.4 ms, so that
        // lookups find it, and emptyings come at every moment of theirs.
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (generations % 8)));
    }
    *stop = 1;
    Conti total{0, 0, 0};
    for (const pid_t reader : readers) {
        int status = 0;
        if (waitpid(reader, &status, 0) != reader || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "a reader failed\n");
            return 1;
        }
    }
    for (int r = 0; r < kReaders; ++r) {
        total.lookups += conti[r].lookups;
        total.found += conti[r].found;
        total.mixes += conti[r].mixes;
    }
    std::printf("%s first bytes: %u generations, %lu lookups, %lu found, %lu mixed\n",
                sameStart ? "same" : "distinct", generations, total.lookups, total.found, total.mixes);
    unlink("s.txt");
    rmdir(folder);
    return total.mixes == 0 && total.found >= 100 && generations >= 100 ? 0 : 1;
}
