// A machine word of eight bytes, for the loops that look at eight bytes at
// a time (the summaries' plain loop, the lines' count, the listing's search
// for a line end, the change's search of several texts): the word, a byte
// repeated in it, its loads, the test of which of its bytes are 0 and the
// first of them; and whether the build has 16-byte vectors. A leaf: it includes nothing of the store's.
#ifndef FILESTESTO_PAROLA_H
#define FILESTESTO_PAROLA_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// GCC's and Clang's vector types, where the build targets 16-byte vectors
// (SSE2, NEON, AltiVec), unless it asks for the plain loop, which the
// loops of words are beside them for every other compiler and build.
#if defined(__GNUC__) && !defined(FILESTESTO_CICLO_SEMPLICE)                                                 \
    && (defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__))
#define FILESTESTO_VETTORI 1
#endif

namespace filesTesto::interno {

using Parola = std::uint64_t;
constexpr std::size_t postiInParola = sizeof(Parola);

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

// The high bit of each byte of the word that is 0, and no other bit.
constexpr Parola Zeri(Parola parola)
{
    return ~(((parola & bassi7) + bassi7) | parola | bassi7);
}

// Eight bytes in the processor's own order: for tests of every place at
// once, which do not care which comes first.
inline Parola CaricaParola(const unsigned char* dove)
{
    Parola p;
    std::memcpy(&p, dove, sizeof p);
    return p;
}

// Eight bytes with the first the lowest, on any processor (a little-endian
// one reads it in one load): for a search that wants the first of them.
inline Parola CaricaInOrdine(const char* p)
{
    const auto b = [p](int i) { return static_cast<Parola>(static_cast<unsigned char>(p[i])); };
    return b(0) | b(1) << 8U | b(2) << 16U | b(3) << 24U | b(4) << 32U | b(5) << 40U | b(6) << 48U
           | b(7) << 56U;
}

// The place of the lowest bit set in a word that is not 0: with the bytes
// loaded in order, eight times the place of the first byte that a test
// marked.
inline unsigned Primo(Parola parola)
{
#ifdef __GNUC__
    return static_cast<unsigned>(__builtin_ctzll(parola));
#else
    unsigned indice = 0;
    for (; (parola & 0xFFU) == 0; parola >>= 8U) {
        indice += 8;
    }
    for (; (parola & 1U) == 0; parola >>= 1U) {
        ++indice;
    }
    return indice;
#endif
}

} // namespace filesTesto::interno

#endif
