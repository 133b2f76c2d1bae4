// Benchmarks of the store, driven by bench/run.py.
//
//   store_bench genera FILE N [crlf] writes a store of N entries, with CR
//                                    LF line ends if asked
//   store_bench genera_sensori FILE N [crlf]
//                                    the same with names that share a
//                                    prefix and a suffix, and text values
//   store_bench rapporto FILE NAME ROUNDS
//                                    one lookup over one read() loop, in
//                                    paired rounds: median, quartiles, and
//                                    the medians of each, ms
//   store_bench candidati FILE NAME  places per MB that reach a full
//                                    comparison, with the store's filter
//                                    and with a three-byte frame filter
//   store_bench memoria FILE NAME    one lookup; peak resident KiB before, after
//   store_bench scrivi FILE N        N writes through RegistraInt
//   store_bench conta FILE NAME N blocchi|righe
//                                    N lookups with the store or with the
//                                    line-by-line getline scan, for callgrind
//   store_bench concorrente FILE SECONDS
//                                    3 writers append while 10 readers
//                                    look up the entries being written;
//                                    prints the lookups and how many of
//                                    them scanned a second time
//   store_bench [benchmark flags] FILE:NAME...
//                                    times LeggiString, a
//                                    line-by-line scan and the read() loop
//                                    for each pair, and the store's append
//                                    next to a two-line append and to
//                                    appends 100 at a time in a group, on
//                                    an empty file and on the largest store,
//                                    and a lookup whose value the end of the
//                                    file closes (a second look every time)
//                                    next to the same lookup with a line end
#include "busy_store.h"
#include "file_bytes.h"
#include "filesTesto.h"
#include "line_scan.h"
#include "ratio.h"
#include "read_loop.h"
#include "scansione.h"
#include "two_line_append.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Nome(long i)
{
    return "chiave_" + std::to_string(i);
}

// Names that share a prefix and a suffix, as sensor readings do; text
// values.
std::string NomeSensore(long i)
{
    return "sensor_" + std::to_string(i) + "_reading";
}

// The store format, written in one stream: the store's own writers open and
// close the file per entry, which would take minutes for millions. Two
// shapes: chiave_<i> with a number, or sensor_<i>_reading with a text.
// Both line ends are written the same way, through one stream, so that the
// two stores lie in the page cache alike: a file written in large pieces
// (a copy) reads faster than one written a few KiB at a time, and the ratio
// over the read() loop would tell that apart instead of the line ends.
int Genera(const char* percorso, long entries, bool sensori, const char* capo)
{
    std::ofstream file(percorso, std::ios::trunc | std::ios::binary);
    for (long i = 0; i < entries; ++i) {
        if (sensori) {
            file << NomeSensore(i) << capo << "misura " << i * 7 % 1000 << capo;
        } else {
            file << Nome(i) << capo << i * 7 << capo;
        }
    }
    return file.good() ? 0 : 1;
}

// Places per MB that reach a full comparison on a lookup of nome: with the
// store's own filter, and with a filter that probes the framed name's first
// byte (a line end), its last (a line end) and the name's last character.
int Candidati(const char* percorso, const char* nome)
{
    std::string letti;
    GetBytes(percorso, letti);
    const std::string testo = "\n" + letti + "\n";
    const std::string incorniciato = "\n" + std::string(nome) + "\n";
    const std::size_t m = incorniciato.size();
    long tre = 0;
    for (std::size_t i = 0; i + m <= testo.size(); ++i) {
        tre += static_cast<long>(testo[i] == '\n' && testo[i + m - 1] == '\n'
                                 && testo[i + m - 2] == incorniciato[m - 2]);
        if (testo.compare(i, m, incorniciato) == 0) {
            break;
        }
    }
    ApriFile(percorso);
    const unsigned long long prima = filesTesto::interno::Confronti();
    benchmark::DoNotOptimize(LeggiString(nome));
    const double mb = static_cast<double>(testo.size()) / 1e6;
    std::printf("%.1f %.1f\n", static_cast<double>(filesTesto::interno::Confronti() - prima) / mb,
                static_cast<double>(tre) / mb);
    return 0;
}

// Peak resident KiB of this process. VmHWM, where there is one: unlike
// getrusage's figure it does not carry over the parent's peak across exec.
long PiccoResidente()
{
    std::ifstream stato("/proc/self/status");
    std::string riga;
    while (std::getline(stato, riga)) {
        if (riga.compare(0, 6, "VmHWM:") == 0) {
            return std::stol(riga.substr(6));
        }
    }
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss;
}

// Prints the process's peak resident KiB before and after one lookup.
int Memoria(const char* percorso, const char* nome)
{
    const long prima = PiccoResidente();
    ApriFile(percorso);
    benchmark::DoNotOptimize(LeggiString(nome));
    std::printf("%ld %ld\n", prima, PiccoResidente());
    return 0;
}

int Scrivi(const char* percorso, long entries)
{
    CreaFile(percorso);
    for (long i = 0; i < entries; ++i) {
        RegistraInt("chiave", static_cast<std::int32_t>(i));
    }
    return 0;
}

int Conta(const char* percorso, const char* nome, long volte, bool righe)
{
    ApriFile(percorso);
    char valore[199];
    long trovati = 0;
    for (long i = 0; i < volte; ++i) {
        trovati += righe ? static_cast<long>(CercaRigaPerRiga(percorso, nome, valore))
                         : static_cast<long>(*LeggiString(nome) != '\0');
    }
    benchmark::DoNotOptimize(trovati);
    return 0;
}

// Lookups while writers append, as in a busy store: how often a lookup
// found its match or value closed by the end of the file and looked again
// under the lock. Rounds of 2,000 entries a writer, then a fresh store, so
// that lookups stay quick.
int Concorrente(const char* percorso, int secondi)
{
    busy::Reader lettore;
    lettore.look = [](int scrittore, int voce) {
        const std::string nome = busy::Name(scrittore, voce);
        if (voce % 2 == 0) {
            benchmark::DoNotOptimize(LeggiString(nome.c_str()));
        } else {
            benchmark::DoNotOptimize(LeggiDouble(nome.c_str()));
        }
        return std::string();
    };
    lettore.end = [] { return static_cast<long>(filesTesto::interno::SecondeLetture()); };
    const busy::Tally conti = busy::Run(percorso, 2000, std::chrono::seconds(secondi), lettore);
    std::remove(percorso);
    if (conti.childrenFailed) {
        return 1;
    }
    std::printf("%ld %ld\n", conti.lookups, conti.counted);
    return 0;
}

// cppcheck-suppress constParameterCallback
void Lookup(benchmark::State& state, const std::string& percorso, const std::string& nome)
{
    ApriFile(percorso.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(LeggiString(nome.c_str()));
    }
}

// cppcheck-suppress constParameterCallback
void LineScan(benchmark::State& state, const std::string& percorso, const std::string& nome)
{
    char valore[199];
    for (auto _ : state) {
        benchmark::DoNotOptimize(CercaRigaPerRiga(percorso.c_str(), nome.c_str(), valore));
    }
}

// cppcheck-suppress constParameterCallback
void ReadLoop(benchmark::State& state, const std::string& percorso)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(LeggiTutto(percorso.c_str()));
    }
}

// Appends to a copy of `origine` (empty: an empty file), with the store or
// with a two-line append.
// cppcheck-suppress constParameterCallback
// How the writes are made: the store's appends one by one, a two-line
// append, or the store's appends 100 at a time in a group of changes, one
// append for each group.
enum class Scrittura { store, dueRighe, gruppo };

void Write(benchmark::State& state, const std::string& origine, Scrittura scrittura)
{
    const auto percorso = (std::filesystem::temp_directory_path() / "filesTesto-bench-write.txt").string();
    CreaFile(percorso.c_str());
    if (!origine.empty()) {
        std::filesystem::copy_file(origine, percorso, std::filesystem::copy_options::overwrite_existing);
        // Written back now, so that the copy's writeback does not run
        // during the timing.
        const int copia = open(percorso.c_str(), O_RDONLY | O_CLOEXEC);
        if (copia != -1) {
            fsync(copia);
            close(copia);
        }
    }
    std::int32_t i = 0;
    for (auto _ : state) {
        if (scrittura == Scrittura::dueRighe) {
            AccodaInDueRighe(percorso.c_str(), "chiave_1234567", std::to_string(i++));
        } else if (scrittura == Scrittura::store) {
            RegistraInt("chiave_1234567", i++);
        } else {
            IniziaModifiche();
            for (int passo = 0; passo < 100; ++passo) {
                RegistraInt("chiave_1234567", i++);
            }
            ConcludiModifiche();
        }
    }
    // Per write, in every way.
    state.SetItemsProcessed(state.iterations() * (scrittura == Scrittura::gruppo ? 100 : 1));
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(percorso));
    std::filesystem::remove(percorso);
}

} // namespace

int main(int argc, char** argv)
{
    const bool crlf = argc == 5 && std::strcmp(argv[4], "crlf") == 0;
    if ((argc == 4 || crlf) && std::strcmp(argv[1], "genera") == 0) {
        return Genera(argv[2], std::stol(argv[3]), false, crlf ? "\r\n" : "\n");
    }
    if ((argc == 4 || crlf) && std::strcmp(argv[1], "genera_sensori") == 0) {
        return Genera(argv[2], std::stol(argv[3]), true, crlf ? "\r\n" : "\n");
    }
    if (argc == 5 && std::strcmp(argv[1], "rapporto") == 0) {
        return Rapporto(argv[2], argv[3], std::stoi(argv[4]));
    }
    if (argc == 4 && std::strcmp(argv[1], "candidati") == 0) {
        return Candidati(argv[2], argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "memoria") == 0) {
        return Memoria(argv[2], argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "scrivi") == 0) {
        return Scrivi(argv[2], std::stol(argv[3]));
    }
    if (argc == 6 && std::strcmp(argv[1], "conta") == 0) {
        return Conta(argv[2], argv[3], std::stol(argv[4]), std::strcmp(argv[5], "righe") == 0);
    }
    if (argc == 4 && std::strcmp(argv[1], "concorrente") == 0) {
        return Concorrente(argv[2], std::stoi(argv[3]));
    }
    benchmark::Initialize(&argc, argv);
    // The same 1,000-entry store twice, its last value closed by a line end
    // and by the end of the file: the second needs a second look.
    const auto cartella = std::filesystem::temp_directory_path();
    for (const char* chiusura : {"intera", "aperta"}) {
        const std::string percorso =
            (cartella / ("filesTesto-bench-" + std::string(chiusura) + ".txt")).string();
        std::ofstream file(percorso, std::ios::trunc);
        for (long i = 0; i < 1000; ++i) {
            file << Nome(i) << '\n' << i * 7 << (i < 999 || chiusura[0] == 'i' ? "\n" : "");
        }
        file.close();
        benchmark::RegisterBenchmark((std::string("endlookup:") + chiusura).c_str(), Lookup, percorso,
                                     Nome(999))
            ->Unit(benchmark::kMicrosecond);
    }
    std::string grande;
    for (int i = 1; i < argc; ++i) {
        const std::string coppia = argv[i];
        const auto due = coppia.rfind(':');
        if (due == std::string::npos) {
            std::fprintf(stderr, "expected FILE:NAME, got %s\n", argv[i]);
            return 1;
        }
        const std::string percorso = coppia.substr(0, due);
        const std::string nome = coppia.substr(due + 1);
        benchmark::RegisterBenchmark(("lookup:" + coppia).c_str(), Lookup, percorso, nome)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("linescan:" + coppia).c_str(), LineScan, percorso, nome)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("readloop:" + coppia).c_str(), ReadLoop, percorso)
            ->Unit(benchmark::kMicrosecond);
        if (grande.empty() || std::filesystem::file_size(percorso) > std::filesystem::file_size(grande)) {
            grande = percorso;
        }
    }
    for (const std::string& origine : {std::string(), grande}) {
        const std::string dimensione =
            origine.empty() ? "0" : std::to_string(std::filesystem::file_size(origine));
        benchmark::RegisterBenchmark(("write:store:" + dimensione).c_str(), Write, origine, Scrittura::store)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("write:twoline:" + dimensione).c_str(), Write, origine,
                                     Scrittura::dueRighe)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("write:group100:" + dimensione).c_str(), Write, origine,
                                     Scrittura::gruppo)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
