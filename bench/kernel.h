// The summaries' kernel alone, in cycles per byte, beside the read()
// loop's: the kernel over a window already in the processor's caches, so
// that a change to a way shows as a number that the page cache's and the
// machine's noise do not hide. Times come from the steady clock (the
// time-stamp counter, on Linux on x86); the core's own clock is measured
// beside them with a chain of dependent steps of known cycles, since these
// machines give no hardware counters.
#ifndef FILESTESTO_BENCH_KERNEL_H
#define FILESTESTO_BENCH_KERNEL_H

// It asks the summaries for a width, which only the counters' builds let
// a run do, as the benchmark's are.
#ifndef FILESTESTO_CONTATORI
#error "bench/kernel.h needs a build with FILESTESTO_CONTATORI, as the benchmark's targets are"
#endif

#include "finestra.h"
#include "read_loop.h"
#include "riassunti.h"
#include "sonde.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

namespace kernel {

using Orologio = std::chrono::steady_clock;

inline double Secondi(Orologio::time_point da)
{
    return std::chrono::duration<double>(Orologio::now() - da).count();
}

// 4: the cycles of one step of x = x * x + c on every x86 of the last
// fifteen years (Intel since Nehalem, AMD since Zen), in 32- and 64-bit
// code alike: a 32-bit multiplication (3) and an addition (1). Each step
// needs the last one's result, and the square keeps compilers from
// splitting the chain as they split a product of many factors.
constexpr double cicliPerPasso = 4;

// Seconds of `passi` steps of that chain.
inline double Catena(long passi)
{
    static volatile std::uint32_t seme = 0x9E3779B9U;
    std::uint32_t x = seme;
    const std::uint32_t c = seme | 1U;
    const auto t = Orologio::now();
    for (long i = 0; i < passi; ++i) {
        x = x * x + c;
    }
    const double secondi = Secondi(t);
    seme = x;
    return secondi;
}

// The core's cycles per byte of `fai` over `byte` bytes, and the core's
// clock in cycles per second, each the median of 31 tries. Each try times
// enough calls for about 5 ms right after a chain of steps as long, whose
// cycles are known: the machine's clock moves from one millisecond to the
// next, and a pair so close moves together.
template <class Fai>
std::pair<double, double> CicliPerByte(std::size_t byte, Fai fai)
{
    long volte = 1;
    for (;;) {
        const auto t = Orologio::now();
        for (long i = 0; i < volte; ++i) {
            fai();
        }
        if (Secondi(t) > 0.005) {
            break;
        }
        volte *= 2;
    }
    long passi = 1000000;
    while (Catena(passi) < 0.005) {
        passi *= 2;
    }
    std::vector<double> cicli;
    std::vector<double> frequenze;
    for (int prova = 0; prova < 31; ++prova) {
        const double catena = Catena(passi);
        const auto t = Orologio::now();
        for (long i = 0; i < volte; ++i) {
            fai();
        }
        const double hz = cicliPerPasso * static_cast<double>(passi) / catena;
        cicli.push_back(Secondi(t) * hz / (static_cast<double>(volte) * static_cast<double>(byte)));
        frequenze.push_back(hz);
    }
    std::nth_element(cicli.begin(), cicli.begin() + 15, cicli.end());
    std::nth_element(frequenze.begin(), frequenze.begin() + 15, frequenze.end());
    return {cicli[15], frequenze[15]};
}

// Prints, for the framed `nome` and the file's first bytes as the window
// (over and over, in a shorter file):
// the core's clock; the read() loop's cycles per byte over the whole file;
// then for each way this build and processor have, its width and the
// kernel's cycles per byte over a window of 256 KiB (the scan's, in the
// second-level cache) and of 16 KiB (in the first-level one).
inline int Misura(const char* percorso, const char* nome)
{
    using namespace filesTesto::interno;
    char incorniciato[postiMassimi];
    const std::size_t m = std::strlen(nome) + 2;
    incorniciato[0] = '\n';
    std::memcpy(incorniciato + 1, nome, m - 2);
    incorniciato[m - 1] = '\n';
    const Politica politica(incorniciato, m);
    const Sonde& sonde = politica.Attuali();
    // The window placed as the scan places it: the first probe's loads on
    // 64-byte boundaries.
    std::vector<char> area(dimensioneArea + allineamento);
    const auto indirizzo = reinterpret_cast<std::uintptr_t>(area.data()) + sonde.indice[0];
    char* const finestra = area.data() + (allineamento - indirizzo % allineamento) % allineamento;
    // The file's first bytes, again and again where it is shorter than
    // the window.
    std::ifstream file(percorso, std::ios::binary);
    std::vector<char> inizio(dimensioneBlocco + postiMassimi);
    file.read(inizio.data(), static_cast<std::streamsize>(inizio.size()));
    const auto letti = static_cast<std::size_t>(file.gcount());
    const long lunghezzaFile = LeggiTutto(percorso);
    if (letti == 0 || lunghezzaFile <= 0) {
        std::fprintf(stderr, "%s: cannot be read, or empty\n", percorso);
        return 1;
    }
    for (std::size_t i = 0; i < inizio.size(); ++i) {
        finestra[i] = inizio[i % letti];
    }
    static volatile long pozzo = 0;
    const auto lettura = CicliPerByte(static_cast<std::size_t>(lunghezzaFile),
                                      [percorso] { pozzo = pozzo + LeggiTutto(percorso); });
    std::printf("clock %.3f GHz\nread %.4f\n", lettura.second / 1e9, lettura.first);
    std::vector<unsigned char> riassunti(dimensioneBlocco / dimensionePezzo * corsie);
    for (const std::size_t chiesta : Larghezze()) {
        if (ImponiLarghezza(chiesta) != chiesta) {
            continue;
        }
        std::printf("%zu", chiesta);
        for (const std::size_t byte : {dimensioneBlocco, std::size_t{16384}}) {
            const std::size_t pezzi = byte / dimensionePezzo;
            std::printf(" %.4f", CicliPerByte(byte, [&] {
                                     Riassumi(finestra, sonde, 0, pezzi, riassunti.data());
                                     pozzo = pozzo + riassunti[pezzi * corsie - 1];
                                 }).first);
        }
        std::printf("\n");
    }
    return 0;
}

} // namespace kernel

#endif
