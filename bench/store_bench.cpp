// Benchmarks of the store, driven by bench/run.py.
//
//   store_bench genera FILE N        writes a store of N entries
//   store_bench memoria FILE NAME    one lookup; peak resident KiB before, after
//   store_bench scrivi FILE N        N writes through RegistraInt
//   store_bench conta FILE NAME N blocchi|righe
//                                    N lookups with the store or with the
//                                    old line-by-line scan, for callgrind
//   store_bench [benchmark flags] FILE:NAME...
//                                    times LeggiString, the old
//                                    line-by-line scan and the read() loop
//                                    for each pair, and the store's append
//                                    next to the old two-line append, on
//                                    an empty file and on the largest store
#include "filesTesto.h"
#include "line_scan.h"
#include "read_loop.h"
#include "two_line_append.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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

// The store format, written in one stream: the store's own writers open and
// close the file per entry, which would take minutes for millions.
int Genera(const char* percorso, long entries)
{
    std::ofstream file(percorso, std::ios::trunc);
    for (long i = 0; i < entries; ++i) {
        file << Nome(i) << '\n' << i * 7 << '\n';
    }
    return file.good() ? 0 : 1;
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
// with the old two-line append.
// cppcheck-suppress constParameterCallback
void Write(benchmark::State& state, const std::string& origine, bool dueRighe)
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
        if (dueRighe) {
            AccodaInDueRighe(percorso.c_str(), "chiave_1234567", std::to_string(i++));
        } else {
            RegistraInt("chiave_1234567", i++);
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(percorso));
    std::filesystem::remove(percorso);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "genera") == 0) {
        return Genera(argv[2], std::stol(argv[3]));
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
    benchmark::Initialize(&argc, argv);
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
        benchmark::RegisterBenchmark(("write:store:" + dimensione).c_str(), Write, origine, false)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("write:twoline:" + dimensione).c_str(), Write, origine, true)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
