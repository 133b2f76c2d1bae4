// The summaries; see riassunti.h. Each way is a function of its own, and
// one choice among them is made at the process's first summary (Scelto):
//  - The plain loop, in every build: 8 places at a time in a 64-bit word,
//    with bitwise operations that any compiler makes fast code of, without
//    vector types. Compilers without GCC's vector types get it (MSVC, say),
//    as do builds for processors without 16-byte vectors and a build with
//    FILESTESTO_CICLO_SEMPLICE defined, which has no other way.
//  - With GCC and Clang, 16 places at once in their vector types: where the
//    build targets 16-byte vectors (SSE2, NEON or AltiVec: x86-64, aarch64,
//    POWER with -mcpu=power8), always; in an x86 build without SSE2 (i686,
//    Debian's compilers for it, mingw-w64's among them), where the
//    processor has SSE2, in a function compiled for it.
//  - On x86-64, where the processor has AVX2 or AVX-512BW, 2 or 4 rows at
//    once, in functions compiled for those instructions.
// Every way gives the same summaries, byte for byte.
//
// The kernels keep no vector on the stack, and no vector crosses a call:
// each is worked out in one function's body. 32-bit Windows aligns its
// stack to 4 bytes, and on 64-bit Windows GCC does not align the stack for
// 32-byte vectors (GCC bug 54412), so a vector kept there could be loaded
// from the wrong place; tests/windows/kernels.sh checks the generated code.
#include "riassunti.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef FILESTESTO_CONTATORI
#include <cstdlib>
#endif

namespace filesTesto::interno {

namespace {

// 16 pieces (4 KiB): how much of a span a count for the probe policy
// summarises at a time before it looks whether it has reached its limit.
constexpr std::size_t pezziPerConto = 16;

// The plain loop's word: 8 places side by side, two to a row.
using Parola = std::uint64_t;
constexpr std::size_t postiInParola = sizeof(Parola);
static_assert(corsie % postiInParola == 0, "a row is whole words");
// The byte b in each place of a word.
constexpr Parola Ripetuta(unsigned char b)
{
    return 0x0101010101010101ULL * b;
}
// ((p & bassi7) + bassi7) | p has bit 7 of each place of p set where the
// place is not 0: its low seven bits plus 0x7F carry into bit 7 unless
// they are all 0, and never out of the place.
constexpr Parola bassi7 = Ripetuta(0x7F);
constexpr Parola alti = Ripetuta(0x80);

Parola CaricaParola(const unsigned char* dove)
{
    Parola p;
    std::memcpy(&p, dove, sizeof p);
    return p;
}

// A function that a way's loop calls, made part of the loop where the
// compiler can be told to (GCC and Clang); elsewhere an ordinary inline.
#ifdef __GNUC__
#define FILESTESTO_IN_LINEA __attribute__((always_inline)) inline
#else
#define FILESTESTO_IN_LINEA inline
#endif

// GCC's and Clang's vector types, where the build targets 16-byte vectors
// (SSE2, NEON, AltiVec), unless it asks for the plain loop. Without them
// (an i686 build, say) a function that takes or gives a vector would pass
// it differently, and the compilers warn of that: there only the kernels
// below use vectors, inside their bodies.
#if defined(__GNUC__) && !defined(FILESTESTO_CICLO_SEMPLICE)                                                 \
    && (defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__))
#define FILESTESTO_VETTORI 1
#endif
// In an x86 build without SSE2, the 16-byte way for the processors that
// have it, which is every x86 processor since about 2003.
#if defined(__GNUC__) && !defined(FILESTESTO_CICLO_SEMPLICE) && defined(__i386__) && !defined(__SSE2__)
#define FILESTESTO_VETTORI_SSE2 1
#endif
// Wider vectors on x86-64, where the processor has them: 32 bytes (AVX2)
// and 64 (AVX-512BW). FILESTESTO_LARGHEZZA_MASSIMA caps the width: 16
// leaves the 16-byte rows alone, 32 leaves out AVX-512.
#ifndef FILESTESTO_LARGHEZZA_MASSIMA
#define FILESTESTO_LARGHEZZA_MASSIMA 64
#endif
#if defined(FILESTESTO_VETTORI) && defined(__x86_64__) && FILESTESTO_LARGHEZZA_MASSIMA >= 32
#define FILESTESTO_VETTORI_LARGHI 1
#if FILESTESTO_LARGHEZZA_MASSIMA >= 64
#define FILESTESTO_VETTORI_64 1
#endif
#endif

#if defined(FILESTESTO_VETTORI) || defined(FILESTESTO_VETTORI_SSE2)
// A row of a piece's places.
using Vettore = unsigned char __attribute__((vector_size(corsie)));
#endif

#ifdef FILESTESTO_VETTORI
// The functions that make rows are always inlined: a call per row, which
// GCC makes at -Os, costs more than the row.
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
    // Valore of the 8 places of the word from i.
    Parola Parole(std::size_t i) const
    {
        return (CaricaParola(primi + i) ^ Ripetuta(primoAtteso))
               | (CaricaParola(secondi + i) ^ Ripetuta(secondoAtteso))
               | ((CaricaParola(terzi + i) | Ripetuta(liberi)) ^ Ripetuta(terzoAtteso));
    }
#ifdef FILESTESTO_VETTORI
    // Valore of the 16 places from i.
    __attribute__((always_inline)) Vettore Riga(std::size_t i) const
    {
        return (Carica(primi + i) ^ Ripetuto(primoAtteso)) | (Carica(secondi + i) ^ Ripetuto(secondoAtteso))
               | ((Carica(terzi + i) | Ripetuto(liberi)) ^ Ripetuto(terzoAtteso));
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

using Riassuntore = void (*)(const Filtro&, std::size_t, std::size_t, unsigned char*);

// The plain loop: each word's places are tested for 0 and the tests ANDed
// over the piece's rows, so bit 7 of a lane's byte stays set only if no
// row holds a candidate there. The filter is held in locals and the words
// worked out in this body: at -Os GCC would otherwise call a function for
// each word and load the filter again.
struct Parole {
    template <bool conLiberi>
    static void Riassumi(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* sintesi)
    {
        const unsigned char* const primi = filtro.primi;
        const unsigned char* const secondi = filtro.secondi;
        const unsigned char* const terzi = filtro.terzi;
        const Parola primoAtteso = Ripetuta(filtro.primoAtteso);
        const Parola secondoAtteso = Ripetuta(filtro.secondoAtteso);
        const Parola terzoAtteso = Ripetuta(filtro.terzoAtteso);
        const Parola liberi = Ripetuta(filtro.liberi);
        for (std::size_t k = 0; k < pezzi; ++k) {
            const std::size_t base = (primo + k) * dimensionePezzo;
            Parola sinistra = ~Parola{0};
            Parola destra = ~Parola{0};
            for (std::size_t i = base; i < base + dimensionePezzo; i += corsie) {
                Parola c0 = CaricaParola(terzi + i);
                Parola c1 = CaricaParola(terzi + i + postiInParola);
                if (conLiberi) {
                    c0 |= liberi;
                    c1 |= liberi;
                }
                const Parola v0 = (CaricaParola(primi + i) ^ primoAtteso)
                                  | (CaricaParola(secondi + i) ^ secondoAtteso) | (c0 ^ terzoAtteso);
                const Parola v1 = (CaricaParola(primi + i + postiInParola) ^ primoAtteso)
                                  | (CaricaParola(secondi + i + postiInParola) ^ secondoAtteso)
                                  | (c1 ^ terzoAtteso);
                sinistra &= ((v0 & bassi7) + bassi7) | v0;
                destra &= ((v1 & bassi7) + bassi7) | v1;
            }
            // Bit 7 alone of each place, made 0xFF: 0x80 - 0x01 borrows from
            // no other place.
            sinistra &= alti;
            destra &= alti;
            sinistra |= sinistra - (sinistra >> 7);
            destra |= destra - (destra >> 7);
            std::memcpy(sintesi + k * corsie, &sinistra, postiInParola);
            std::memcpy(sintesi + k * corsie + postiInParola, &destra, postiInParola);
        }
    }
};

// Each way's entry chooses once for the span whether the third probe's
// free bits are set, so that the way's loop makes no test for them.
// Inlined into each entry, which keeps its target(...).
template <class Via>
FILESTESTO_IN_LINEA void ConLiberiOSenza(const Filtro& filtro, std::size_t primo, std::size_t pezzi,
                                         unsigned char* sintesi)
{
    if (filtro.liberi != 0) {
        Via::template Riassumi<true>(filtro, primo, pezzi, sintesi);
    } else {
        Via::template Riassumi<false>(filtro, primo, pezzi, sintesi);
    }
}

void RiassumiParole(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* sintesi)
{
    ConLiberiOSenza<Parole>(filtro, primo, pezzi, sintesi);
}

#if defined(FILESTESTO_VETTORI) || defined(FILESTESTO_VETTORI_SSE2)
// The vector ways: vectors V of one or more rows. The smallest value of
// each place is taken across all of a piece's vectors, then across the
// rows that one vector holds, then made 0xFF where it is not 0. Inlined
// into functions compiled for V's instructions, and written in one body:
// no V is passed, given back or kept on the stack.
template <class V>
struct Vettori {
    template <bool conLiberi>
    __attribute__((always_inline)) static inline void Riassumi(const Filtro& filtro, std::size_t primo,
                                                               std::size_t pezzi, unsigned char* sintesi)
    {
        // Held here: the summaries are bytes, which may alias the filter.
        const unsigned char* const primi = filtro.primi;
        const unsigned char* const secondi = filtro.secondi;
        const unsigned char* const terzi = filtro.terzi;
        const V primoAtteso = V{} + filtro.primoAtteso;
        const V secondoAtteso = V{} + filtro.secondoAtteso;
        const V terzoAtteso = V{} + filtro.terzoAtteso;
        const V liberi = V{} + filtro.liberi;
        for (std::size_t k = 0; k < pezzi; ++k) {
            const std::size_t base = (primo + k) * dimensionePezzo;
            V minimo = V{} + static_cast<unsigned char>(0xFF);
            for (std::size_t r = 0; r < righe; r += sizeof(V) / corsie) {
                const std::size_t i = base + r * corsie;
                V a;
                V b;
                V c;
                std::memcpy(&a, primi + i, sizeof a);
                std::memcpy(&b, secondi + i, sizeof b);
                std::memcpy(&c, terzi + i, sizeof c);
                if (conLiberi) {
                    c |= liberi;
                }
                const V v = (a ^ primoAtteso) | (b ^ secondoAtteso) | (c ^ terzoAtteso);
#if defined(__ALTIVEC__) && defined(__clang__)
                // With AltiVec, Clang makes a comparison a vector bool, whose
                // use it warns will change meaning; its generic minimum has none.
                minimo = __builtin_elementwise_min(v, minimo);
#else
                minimo = v < minimo ? v : minimo;
#endif
            }
            Vettore riga = {};
#ifdef FILESTESTO_VETTORI_LARGHI
            if constexpr (sizeof(V) == 64) {
                using V32 = unsigned char __attribute__((vector_size(32)));
                const V32 basso = __builtin_shufflevector(minimo, minimo, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                                          11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                                          24, 25, 26, 27, 28, 29, 30, 31);
                const V32 alto = __builtin_shufflevector(minimo, minimo, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                                                         41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53,
                                                         54, 55, 56, 57, 58, 59, 60, 61, 62, 63);
                const V32 meta = basso < alto ? basso : alto;
                const Vettore primaRiga =
                    __builtin_shufflevector(meta, meta, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
                const Vettore secondaRiga = __builtin_shufflevector(meta, meta, 16, 17, 18, 19, 20, 21, 22,
                                                                    23, 24, 25, 26, 27, 28, 29, 30, 31);
                riga = primaRiga < secondaRiga ? primaRiga : secondaRiga;
            } else if constexpr (sizeof(V) == 32) {
                const Vettore primaRiga = __builtin_shufflevector(minimo, minimo, 0, 1, 2, 3, 4, 5, 6, 7, 8,
                                                                  9, 10, 11, 12, 13, 14, 15);
                const Vettore secondaRiga = __builtin_shufflevector(minimo, minimo, 16, 17, 18, 19, 20, 21,
                                                                    22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
                riga = primaRiga < secondaRiga ? primaRiga : secondaRiga;
            } else
#endif
            {
                riga = minimo;
            }
#if defined(__ALTIVEC__) && defined(__clang__)
            // 0 stays 0, and any other value becomes 1, then 0 - 1: 0xFF.
            riga = Vettore{} - __builtin_elementwise_min(riga, Vettore{} + 1);
#else
            // A comparison gives -1, 0xFF, in each place where it holds: a
            // constant that needs no register of its own, which a 32-bit x86
            // has few of.
            riga = reinterpret_cast<Vettore>(riga != Vettore{});
#endif
            std::memcpy(sintesi + k * corsie, &riga, corsie);
        }
    }
};
#endif

#ifdef FILESTESTO_VETTORI
void Riassumi16(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* sintesi)
{
    ConLiberiOSenza<Vettori<Vettore>>(filtro, primo, pezzi, sintesi);
}
#endif

#ifdef FILESTESTO_VETTORI_SSE2
__attribute__((target("sse2"))) void Riassumi16(const Filtro& filtro, std::size_t primo, std::size_t pezzi,
                                                unsigned char* sintesi)
{
    ConLiberiOSenza<Vettori<Vettore>>(filtro, primo, pezzi, sintesi);
}
#endif

#ifdef FILESTESTO_VETTORI_LARGHI
using Vettore32 = unsigned char __attribute__((vector_size(32)));

__attribute__((target("avx2"))) void Riassumi32(const Filtro& filtro, std::size_t primo, std::size_t pezzi,
                                                unsigned char* sintesi)
{
    ConLiberiOSenza<Vettori<Vettore32>>(filtro, primo, pezzi, sintesi);
}
#endif

#ifdef FILESTESTO_VETTORI_64
using Vettore64 = unsigned char __attribute__((vector_size(64)));

__attribute__((target("avx512bw"))) void Riassumi64(const Filtro& filtro, std::size_t primo,
                                                    std::size_t pezzi, unsigned char* sintesi)
{
    ConLiberiOSenza<Vettori<Vettore64>>(filtro, primo, pezzi, sintesi);
}
#endif

// The widest way that this build and this processor (and its system, which
// must save the wider registers) have: 64, 32 or 16 bytes of vectors, or 8,
// the plain loop's word.
std::size_t LarghezzaDelProcessore()
{
#if defined(FILESTESTO_VETTORI_LARGHI) || defined(FILESTESTO_VETTORI_SSE2)
    // The features are read by a constructor of the runtime, which may not
    // have run yet when a lookup comes from another one.
    __builtin_cpu_init();
#endif
#ifdef FILESTESTO_VETTORI_64
    if (__builtin_cpu_supports("avx512bw")) {
        return 64;
    }
#endif
#ifdef FILESTESTO_VETTORI_LARGHI
    if (__builtin_cpu_supports("avx2")) {
        return 32;
    }
#endif
#if defined(FILESTESTO_VETTORI)
    return corsie;
#elif defined(FILESTESTO_VETTORI_SSE2)
    return __builtin_cpu_supports("sse2") ? corsie : postiInParola;
#else
    return postiInParola;
#endif
}

// A way to summarise, and the width in bytes of what it works on at once.
struct Scelta {
    // cppcheck-suppress unusedStructMember ; read where the build has vectors, and by the counters' builds
    std::size_t larghezza;
    // cppcheck-suppress unusedStructMember ; called through Scelto()
    Riassuntore riassumi;
};

// The widest way that this build has, of at most `larghezza` bytes, which
// the processor must have.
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
#if defined(FILESTESTO_VETTORI) || defined(FILESTESTO_VETTORI_SSE2)
    if (larghezza >= corsie) {
        return {corsie, Riassumi16};
    }
#endif
    static_cast<void>(larghezza);
    return {postiInParola, RiassumiParole};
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

// The process's choice, made at its first summary; only the counters'
// builds change it after (ImponiLarghezza).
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

std::size_t PezzoConCandidato(const unsigned char* sintesi, std::size_t primo, std::size_t pezzi)
{
    // A summary is 0xFF in every lane unless one holds a candidate.
    for (std::size_t k = primo; k < pezzi; ++k) {
        if ((CaricaParola(sintesi + k * corsie) & CaricaParola(sintesi + k * corsie + postiInParola))
            != ~Parola{0}) {
            return k;
        }
    }
    return pezzi;
}

void Valori(const char* finestra, const Sonde& sonde, std::size_t primo, std::size_t quante,
            unsigned char* valori)
{
    const Filtro filtro(finestra, sonde);
#ifdef FILESTESTO_VETTORI
    // The way chosen for the summaries gives the values too: the plain
    // loop's, which the counters' builds may choose, works in words.
    if (Scelto().larghezza >= corsie) {
        for (std::size_t r = 0; r * corsie < quante; ++r) {
            const Vettore riga = filtro.Riga(primo + r * corsie);
            std::memcpy(valori + r * corsie, &riga, corsie);
        }
        return;
    }
#endif
    for (std::size_t r = 0; r * corsie < quante; ++r) {
        const std::size_t i = primo + r * corsie;
        const Parola sinistra = filtro.Parole(i);
        const Parola destra = filtro.Parole(i + postiInParola);
        std::memcpy(valori + r * corsie, &sinistra, postiInParola);
        std::memcpy(valori + r * corsie + postiInParola, &destra, postiInParola);
    }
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
        // A lane is 0 or 0xFF: bit 0 of each place of a word's complement
        // counts its zeros, and one multiplication adds them in the top
        // place (at most 8, so no place carries).
        for (std::size_t i = 0; i < quanti * corsie; i += postiInParola) {
            const Parola uni = ~CaricaParola(sintesi + i) & Ripetuta(0x01);
            zeri += static_cast<std::size_t>((uni * Ripetuta(0x01)) >> 56);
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
