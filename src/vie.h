// What the summaries' ways share (riassunti.cpp and a file for each way,
// via_parole.cpp, via_16.cpp, via_32.cpp, via_64.cpp): the plain loop's
// word, the vector types where GCC and Clang give them, the probes as the
// ways apply them, the kernels' common body, and the row that each way
// gives the table that chooses among them. A way that the build leaves
// out gives a row with no function.
//
// The kernels keep no vector on the stack, and no vector crosses a call:
// each is worked out in one function's body. 32-bit Windows aligns its
// stack to 4 bytes, and on 64-bit Windows GCC does not align the stack for
// 32-byte vectors (GCC bug 54412), so a vector kept there could be loaded
// from the wrong place; tests/windows/kernels.sh checks the generated code.
#ifndef FILESTESTO_VIE_H
#define FILESTESTO_VIE_H

#include "misure.h"
#include "parola.h"
#include "sonde.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace filesTesto::interno {

// The plain loop's word (parola.h): 8 places side by side, two to a row.
static_assert(corsie % postiInParola == 0, "a row is whole words");

// A function that a way's loop calls, made part of the loop where the
// compiler can be told to (GCC and Clang); elsewhere an ordinary inline.
#ifdef __GNUC__
#define FILESTESTO_IN_LINEA __attribute__((always_inline)) inline
#else
#define FILESTESTO_IN_LINEA inline
#endif

// FILESTESTO_VETTORI (parola.h): GCC's and Clang's 16-byte vector types.
// Without them (an i686 build, say) a function that takes or gives a
// vector would pass it differently, and the compilers warn of that: there
// only the kernels below use vectors, inside their bodies.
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

// The probes as the scan applies them to the window: Differenza(i) is
// (a ^ A) | (b ^ B) | ((c | L) ^ C), where a, b and c are the bytes at the
// probes' distances from place i, A, B and C the bytes the probes expect
// and L the third probe's free bits, so it is 0 only if all three hold.
// Pointers into the window, whose first byte is `finestra`.
struct Filtro {
    Filtro(const char* finestra, const Sonde& sonde)
        : primi(reinterpret_cast<const unsigned char*>(finestra) + sonde.indice[0]),
          secondi(reinterpret_cast<const unsigned char*>(finestra) + sonde.indice[1]),
          terzi(reinterpret_cast<const unsigned char*>(finestra) + sonde.indice[2]),
          primoAtteso(sonde.byte[0]), secondoAtteso(sonde.byte[1]), terzoAtteso(sonde.byte[2]),
          liberi(sonde.liberi)
    {
    }
    // Differenza of the 8 places of the word from i.
    Parola Parole(std::size_t i) const
    {
        return (CaricaParola(primi + i) ^ Ripetuta(primoAtteso))
               | (CaricaParola(secondi + i) ^ Ripetuta(secondoAtteso))
               | ((CaricaParola(terzi + i) | Ripetuta(liberi)) ^ Ripetuta(terzoAtteso));
    }
#ifdef FILESTESTO_VETTORI
    // Differenza of the 16 places from i.
    __attribute__((always_inline)) Vettore Striscia(std::size_t i) const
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

// Each way's entry chooses once for the span whether the third probe's
// free bits are set, so that the way's loop makes no test for them.
// Inlined into each entry, which keeps its target(...).
template <class Nucleo>
FILESTESTO_IN_LINEA void ConLiberiOSenza(const Filtro& filtro, std::size_t primo, std::size_t pezzi,
                                         unsigned char* riassunti)
{
    if (filtro.liberi != 0) {
        Nucleo::template Riassumi<true>(filtro, primo, pezzi, riassunti);
    } else {
        Nucleo::template Riassumi<false>(filtro, primo, pezzi, riassunti);
    }
}

#if defined(FILESTESTO_VETTORI) || defined(FILESTESTO_VETTORI_SSE2)
// The smaller of two vectors in each place. With AltiVec, Clang makes a
// comparison a vector bool, whose use it warns will change meaning; its
// generic minimum has none. A macro: no vector crosses a call.
#if defined(__ALTIVEC__) && defined(__clang__)
#define FILESTESTO_MINIMO(x, y) __builtin_elementwise_min(x, y)
#else
#define FILESTESTO_MINIMO(x, y) ((x) < (y) ? (x) : (y))
#endif

// The vector ways: vectors V of one or more rows. The smallest value of
// each place is taken across all of a piece's vectors, then across the
// rows that one vector holds, then made 0xFF where it is not 0. Inlined
// into functions compiled for V's instructions, and written in one body:
// no V is passed, given back or kept on the stack.
template <class V>
struct Vettori {
    template <bool conLiberi>
    __attribute__((always_inline)) static inline void Riassumi(const Filtro& filtro, std::size_t primo,
                                                               std::size_t pezzi, unsigned char* riassunti)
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
            // Two vectors of rows at a time, into two minima: a piece is
            // four of the widest vectors, and one chain of minima held each
            // piece up (on a Zen 5, 0.069 cycles a byte against 0.042).
            V minimo = V{} + static_cast<unsigned char>(0xFF);
            V altroMinimo = minimo;
            constexpr std::size_t strisceInVettore = sizeof(V) / corsie;
            for (std::size_t r = 0; r < strisce; r += 2 * strisceInVettore) {
                const std::size_t i = base + r * corsie;
                const std::size_t j = i + strisceInVettore * corsie;
                V a;
                V b;
                V c;
                V a2;
                V b2;
                V c2;
                std::memcpy(&a, primi + i, sizeof a);
                std::memcpy(&b, secondi + i, sizeof b);
                std::memcpy(&c, terzi + i, sizeof c);
                std::memcpy(&a2, primi + j, sizeof a2);
                std::memcpy(&b2, secondi + j, sizeof b2);
                std::memcpy(&c2, terzi + j, sizeof c2);
                if (conLiberi) {
                    c |= liberi;
                    c2 |= liberi;
                }
                const V v = (a ^ primoAtteso) | (b ^ secondoAtteso) | (c ^ terzoAtteso);
                const V v2 = (a2 ^ primoAtteso) | (b2 ^ secondoAtteso) | (c2 ^ terzoAtteso);
                minimo = FILESTESTO_MINIMO(v, minimo);
                altroMinimo = FILESTESTO_MINIMO(v2, altroMinimo);
            }
            minimo = FILESTESTO_MINIMO(altroMinimo, minimo);
            // Set by whichever branch below the vectors' width takes.
            Vettore striscia;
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
                const Vettore primaStriscia =
                    __builtin_shufflevector(meta, meta, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
                const Vettore secondaStriscia = __builtin_shufflevector(
                    meta, meta, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
                striscia = primaStriscia < secondaStriscia ? primaStriscia : secondaStriscia;
            } else if constexpr (sizeof(V) == 32) {
                const Vettore primaStriscia = __builtin_shufflevector(minimo, minimo, 0, 1, 2, 3, 4, 5, 6, 7,
                                                                      8, 9, 10, 11, 12, 13, 14, 15);
                const Vettore secondaStriscia = __builtin_shufflevector(
                    minimo, minimo, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
                striscia = primaStriscia < secondaStriscia ? primaStriscia : secondaStriscia;
            } else
#endif
            {
                striscia = minimo;
            }
#if defined(__ALTIVEC__) && defined(__clang__)
            // 0 stays 0, and any other value becomes 1, then 0 - 1: 0xFF.
            striscia = Vettore{} - __builtin_elementwise_min(striscia, Vettore{} + 1);
#else
            // A comparison gives -1, 0xFF, in each place where it holds: a
            // constant that needs no register of its own, which a 32-bit x86
            // has few of.
            striscia = reinterpret_cast<Vettore>(striscia != Vettore{});
#endif
            std::memcpy(riassunti + k * corsie, &striscia, corsie);
        }
    }
};
#endif

// A way's differences of the probes for `quante` places from `primo` (whole
// rows); see Differenze.
using Differenziatore = void (*)(const Filtro&, std::size_t, std::size_t, unsigned char*);

// A way, as the table that chooses among them holds it: the width of what
// it works on at once; whether this processor (and its system, which must
// save the wider registers) has what it needs; its summaries; its differences.
// A way that this build leaves out has no functions.
struct Via {
    std::size_t larghezza;
    bool (*disponibile)();
    Riassuntore riassumi;
    Differenziatore differenze;
};

// What a way needs where every processor that the build targets has it.
inline bool Sempre()
{
    return true;
}

// Each way's row, from its own file.
extern const Via viaParole;
extern const Via via16;
extern const Via via32;
extern const Via via64;

// The plain loop's differences, which a way without differences of its own takes.
void DifferenzeParole(const Filtro& filtro, std::size_t primo, std::size_t quante, unsigned char* differenze);
#ifdef FILESTESTO_VETTORI
// The differences a row of 16 at a time, which the vector ways take.
void Differenze16(const Filtro& filtro, std::size_t primo, std::size_t quante, unsigned char* differenze);
#endif

} // namespace filesTesto::interno

#endif
