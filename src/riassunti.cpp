// The summaries; see riassunti.h. Each way is a function of its own, and
// one choice among them is made at the process's first summary (Scelto):
//  - With GCC and Clang, where the build targets 16-byte vectors (SSE2,
//    NEON or AltiVec: x86-64, aarch64, POWER with -mcpu=power8), a row is
//    worked out with their vector types, 16 places at once.
//  - Other compilers, builds for processors without them (i686, armhf,
//    s390x, POWER by default), and a build with FILESTESTO_CICLO_SEMPLICE
//    defined get a plain loop of fixed counts and no branches, which an
//    optimiser may vectorise.
//  - On x86-64, a processor with AVX2 or AVX-512BW works out 2 or 4 rows at
//    once, with functions compiled for those instructions.
// Every way gives the same summaries.
#include "riassunti.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#ifdef FILESTESTO_CONTATORI
#include <cstdlib>
#endif

namespace filesTesto::interno {

namespace {

// 16 pieces (4 KiB): how much of a stretch a count for the probe policy
// summarises at a time before it looks whether it has reached its limit.
constexpr std::size_t pezziPerConto = 16;

// GCC's and Clang's vector types, where the build targets 16-byte vectors
// (SSE2, NEON, AltiVec), unless it asks for the plain loop. Without them
// (an i686 build, say) the compilers would make the vectors of scalar
// code, and warn that such a build passes them differently.
#if defined(__GNUC__) && !defined(FILESTESTO_CICLO_SEMPLICE)                                                 \
    && (defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__))
#define FILESTESTO_VETTORI 1
// One row of a piece's places. The functions that make rows are always
// inlined: a call per row, which GCC makes at -Os, costs more than the row.
using Vettore = unsigned char __attribute__((vector_size(corsie)));

__attribute__((always_inline)) inline Vettore Carica(const unsigned char* dove)
{
    Vettore v;
    std::memcpy(&v, dove, sizeof v);
    return v;
}

__attribute__((always_inline)) inline Vettore Ripetuto(unsigned char byte)
{
    return Vettore{} + byte;
}

// The smaller byte of a and b in each lane.
__attribute__((always_inline)) inline Vettore Minimo(Vettore a, Vettore b)
{
#if defined(__ALTIVEC__) && defined(__clang__)
    // With AltiVec, Clang makes a comparison a vector bool, whose use it
    // warns will change meaning; its generic minimum has none.
    return __builtin_elementwise_min(a, b);
#else
    return a < b ? a : b;
#endif
}
#endif

// The probes as the scan applies them to the window: Valore(i) is
// (a ^ A) | (b ^ B) | ((c | L) ^ C), where a, b and c are the bytes at the
// probes' distances from place i, A, B and C the bytes the probes expect
// and L the third probe's free bits, so it is 0 only if all three hold.
// Pointers into the window, whose first byte is `finestra`.
struct Filtro {
    Filtro(const char* finestra, const Sonde& sonde)
        : primi(reinterpret_cast<const unsigned char*>(finestra) + sonde.posto[0]),
          secondi(reinterpret_cast<const unsigned char*>(finestra) + sonde.posto[1]),
          terzi(reinterpret_cast<const unsigned char*>(finestra) + sonde.posto[2]),
          primoAtteso(sonde.byte[0]), secondoAtteso(sonde.byte[1]), terzoAtteso(sonde.byte[2]),
          liberi(sonde.liberi)
    {
    }
    // conLiberi false leaves the free bits out, for probes that have none:
    // the summaries, where the cost is, are made for both.
    template <bool conLiberi = true>
    unsigned char Valore(std::size_t i) const
    {
        const unsigned char terzo = conLiberi ? static_cast<unsigned char>(terzi[i] | liberi) : terzi[i];
        return static_cast<unsigned char>((primi[i] ^ primoAtteso) | (secondi[i] ^ secondoAtteso)
                                          | (terzo ^ terzoAtteso));
    }
#ifdef FILESTESTO_VETTORI
    // Valore of the 16 places from i.
    template <bool conLiberi = true>
    __attribute__((always_inline)) Vettore Riga(std::size_t i) const
    {
        const Vettore terzo = conLiberi ? Carica(terzi + i) | Ripetuto(liberi) : Carica(terzi + i);
        return (Carica(primi + i) ^ Ripetuto(primoAtteso)) | (Carica(secondi + i) ^ Ripetuto(secondoAtteso))
               | (terzo ^ Ripetuto(terzoAtteso));
    }
#endif
    // The bytes at each probe's distance from the window's places: a, b
    // and c.
    const unsigned char* primi;
    const unsigned char* secondi;
    const unsigned char* terzi;
    // The bytes that the probes expect, A, B and C, and the third's free
    // bits, L.
    unsigned char primoAtteso;
    unsigned char secondoAtteso;
    unsigned char terzoAtteso;
    unsigned char liberi;
};

// Summarises `pezzi` whole pieces of the window from the piece `primo`
// into `sintesi`, 16 bytes a piece: lane j of a piece's summary is the
// smallest Valore over the piece's rows at lane j, so 0 only if some row
// holds a candidate there.
template <bool conLiberi>
void RiassumiCon(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* sintesi)
{
    for (std::size_t k = 0; k < pezzi; ++k) {
        const std::size_t base = (primo + k) * dimensionePezzo;
#ifdef FILESTESTO_VETTORI
        Vettore minimo = Ripetuto(0xFF);
        for (std::size_t r = 0; r < righe; ++r) {
            const Vettore v = filtro.Riga<conLiberi>(base + r * corsie);
            minimo = Minimo(v, minimo);
        }
        std::memcpy(sintesi + k * corsie, &minimo, corsie);
#else
        // The row is a loop of its own: with the two loops written one in
        // the other, an optimiser may unroll both and vectorise what is
        // left badly.
        unsigned char minimo[corsie];
        std::fill(std::begin(minimo), std::end(minimo), static_cast<unsigned char>(0xFF));
        const auto riga = [&](std::size_t inizioRiga) {
            for (std::size_t j = 0; j < corsie; ++j) {
                const unsigned char v = filtro.Valore<conLiberi>(inizioRiga + j);
                minimo[j] = v < minimo[j] ? v : minimo[j];
            }
        };
        for (std::size_t r = 0; r < righe; ++r) {
            riga(base + r * corsie);
        }
        std::memcpy(sintesi + k * corsie, minimo, corsie);
#endif
    }
}

void Riassumi16(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* sintesi)
{
    if (filtro.liberi != 0) {
        RiassumiCon<true>(filtro, primo, pezzi, sintesi);
    } else {
        RiassumiCon<false>(filtro, primo, pezzi, sintesi);
    }
}

using Riassuntore = void (*)(const Filtro&, std::size_t, std::size_t, unsigned char*);

// Wider vectors on x86-64, where the processor has them: 32 bytes (AVX2)
// and 64 (AVX-512BW), 2 or 4 rows of a piece at once, each function
// compiled for its instruction set and chosen once per process, at the
// first summary (see Scelto). Not on Windows, where GCC does not align the
// stack for 32-byte vectors (GCC bug 54412). FILESTESTO_LARGHEZZA_MASSIMA
// caps the width: 16 leaves the 16-byte rows alone, 32 leaves out AVX-512.
#ifndef FILESTESTO_LARGHEZZA_MASSIMA
#define FILESTESTO_LARGHEZZA_MASSIMA 64
#endif
#if defined(FILESTESTO_VETTORI) && defined(__x86_64__) && !defined(_WIN32)                                   \
    && FILESTESTO_LARGHEZZA_MASSIMA >= 32
#define FILESTESTO_VETTORI_LARGHI 1
using Vettore32 = unsigned char __attribute__((vector_size(32)));
using Vettore64 = unsigned char __attribute__((vector_size(64)));

// RiassumiCon with vectors V of several rows: the smallest value of each
// place of a row is taken across all of a piece's vectors, then across the
// rows that one vector holds, so each summary is what the 16-byte rows
// give. Inlined into the functions below, which are compiled for V's
// instruction set; no V ever crosses a call.
template <class V, bool conLiberi>
__attribute__((always_inline)) inline void RiassumiLarghi(const Filtro& filtro, std::size_t primo,
                                                          std::size_t pezzi, unsigned char* sintesi)
{
    constexpr std::size_t righeInUno = sizeof(V) / corsie;
    // Held here: the summaries are bytes, which may alias the filter.
    const unsigned char* const pa = filtro.primi;
    const unsigned char* const pb = filtro.secondi;
    const unsigned char* const pc = filtro.terzi;
    const V sa = V{} + filtro.primoAtteso;
    const V sb = V{} + filtro.secondoAtteso;
    const V sc = V{} + filtro.terzoAtteso;
    const V lc = V{} + filtro.liberi;
    for (std::size_t k = 0; k < pezzi; ++k) {
        const std::size_t base = (primo + k) * dimensionePezzo;
        V minimo = V{} + static_cast<unsigned char>(0xFF);
        for (std::size_t r = 0; r < righe; r += righeInUno) {
            const std::size_t i = base + r * corsie;
            V a;
            V b;
            V c;
            std::memcpy(&a, pa + i, sizeof a);
            std::memcpy(&b, pb + i, sizeof b);
            std::memcpy(&c, pc + i, sizeof c);
            if (conLiberi) {
                c |= lc;
            }
            const V v = (a ^ sa) | (b ^ sb) | (c ^ sc);
            minimo = v < minimo ? v : minimo;
        }
        unsigned char righeMinime[sizeof(V)];
        std::memcpy(righeMinime, &minimo, sizeof righeMinime);
        Vettore uno = Carica(righeMinime);
        for (std::size_t j = 1; j < righeInUno; ++j) {
            uno = Minimo(uno, Carica(righeMinime + j * corsie));
        }
        std::memcpy(sintesi + k * corsie, &uno, corsie);
    }
}

__attribute__((target("avx2"))) void Riassumi32(const Filtro& filtro, std::size_t primo, std::size_t pezzi,
                                                unsigned char* sintesi)
{
    if (filtro.liberi != 0) {
        RiassumiLarghi<Vettore32, true>(filtro, primo, pezzi, sintesi);
    } else {
        RiassumiLarghi<Vettore32, false>(filtro, primo, pezzi, sintesi);
    }
}

#if FILESTESTO_LARGHEZZA_MASSIMA >= 64
#define FILESTESTO_VETTORI_64 1
__attribute__((target("avx512bw"))) void Riassumi64(const Filtro& filtro, std::size_t primo,
                                                    std::size_t pezzi, unsigned char* sintesi)
{
    if (filtro.liberi != 0) {
        RiassumiLarghi<Vettore64, true>(filtro, primo, pezzi, sintesi);
    } else {
        RiassumiLarghi<Vettore64, false>(filtro, primo, pezzi, sintesi);
    }
}
#endif
#endif

// The widest vectors that this build and this processor (and its system,
// which must save the wider registers) have: 16, 32 or 64 bytes.
std::size_t LarghezzaDelProcessore()
{
#ifdef FILESTESTO_VETTORI_LARGHI
    // The features are read by a constructor of the runtime, which may not
    // have run yet when a lookup comes from another one.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw")) {
        return 64;
    }
    if (__builtin_cpu_supports("avx2")) {
        return 32;
    }
#endif
    return corsie;
}

// A way to summarise, and the width of its vectors in bytes.
struct Scelta {
    // cppcheck-suppress unusedStructMember ; read by the counters' builds
    std::size_t larghezza;
    // cppcheck-suppress unusedStructMember ; called through Scelto()
    Riassuntore riassumi;
};

// The widest way that this build has, of at most `larghezza` bytes.
Scelta SceltaFinoA(std::size_t larghezza)
{
#ifdef FILESTESTO_VETTORI_64
    if (larghezza >= 64) {
        return {64, Riassumi64};
    }
#endif
#ifdef FILESTESTO_VETTORI_LARGHI
    if (larghezza >= 32) {
        return {32, Riassumi32};
    }
#endif
    static_cast<void>(larghezza);
    return {corsie, Riassumi16};
}

Scelta Sceglie()
{
    std::size_t larghezza = LarghezzaDelProcessore();
#ifdef FILESTESTO_CONTATORI
    // Tests and the benchmark may ask for a narrower way.
    if (const char* chiesta = std::getenv("FILESTESTO_LARGHEZZA")) {
        larghezza = std::min(larghezza, static_cast<std::size_t>(std::strtoul(chiesta, nullptr, 10)));
    }
#endif
    return SceltaFinoA(larghezza);
}

// The process's choice, made once, at its first summary.
Scelta& Scelto()
{
    static Scelta scelta = Sceglie();
    return scelta;
}

} // namespace

void Riassumi(const char* finestra, const Sonde& sonde, std::size_t primo, std::size_t pezzi,
              unsigned char* sintesi)
{
    Scelto().riassumi(Filtro(finestra, sonde), primo, pezzi, sintesi);
}

void Valori(const char* finestra, const Sonde& sonde, std::size_t primo, std::size_t quante,
            unsigned char* valori)
{
    const Filtro filtro(finestra, sonde);
#ifdef FILESTESTO_VETTORI
    for (std::size_t r = 0; r * corsie < quante; ++r) {
        const Vettore riga = filtro.Riga(primo + r * corsie);
        std::memcpy(valori + r * corsie, &riga, corsie);
    }
#else
    // Worked out in an area of its own, which the compiler knows the window
    // does not overlap, so that it may vectorise the rows.
    unsigned char qui[dimensionePezzo];
    std::size_t r = 0;
    for (; r * corsie < quante; ++r) {
        for (std::size_t j = 0; j < corsie; ++j) {
            qui[r * corsie + j] = filtro.Valore(primo + r * corsie + j);
        }
    }
    // cppcheck-suppress uninitvar ; r rows of qui were written, none if r is 0
    std::memcpy(valori, qui, r * corsie);
#endif
}

std::size_t ContaCandidati(const char* finestra, const Sonde& sonde, std::size_t primo, std::size_t pezzi,
                           std::size_t limite)
{
    const Filtro filtro(finestra, sonde);
    unsigned char sintesi[pezziPerConto * corsie];
    std::size_t zeri = 0;
    for (std::size_t k = primo; k < primo + pezzi && zeri < limite; k += pezziPerConto) {
        const std::size_t quanti = std::min(pezziPerConto, primo + pezzi - k);
        Scelto().riassumi(filtro, k, quanti, sintesi);
        const unsigned char* const fine = sintesi + quanti * corsie;
        for (const unsigned char* z = sintesi;
             (z = static_cast<const unsigned char*>(std::memchr(z, 0, static_cast<std::size_t>(fine - z))))
             != nullptr;
             ++z) {
            ++zeri;
        }
    }
    return zeri;
}

#ifdef FILESTESTO_CONTATORI
std::size_t LarghezzaScelta()
{
    return Scelto().larghezza;
}

std::size_t LarghezzaMassima()
{
    return SceltaFinoA(LarghezzaDelProcessore()).larghezza;
}

std::size_t ImponiLarghezza(std::size_t larghezza)
{
    Scelto() = SceltaFinoA(std::min(larghezza, LarghezzaDelProcessore()));
    return Scelto().larghezza;
}
#endif

} // namespace filesTesto::interno
