// The lines of a store file as lookups see them, for the parts that read a
// store line by line or need its marks: the lookup's window and the
// command's list. (The change finds its entries with the lookup's scan.) A line ends at LF, and one CR right
// before that LF is not part of it; a UTF-8 byte-order mark at the very
// start of the file is not part of the first line; the bytes after the
// last LF are the last line, even when there are none, and keep a CR at
// their end. A line equal to a name, and the line after it, make one entry
// of that name.
#ifndef FILESTESTO_RIGHE_H
#define FILESTESTO_RIGHE_H

#include "parola.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace filesTesto::interno {

// The UTF-8 byte-order mark, which some editors put before a file's first
// line.
constexpr char marcaBOM[] = "\xEF\xBB\xBF";
constexpr std::size_t lunghezzaBOM = sizeof marcaBOM - 1;

// The text of a line from its bytes before its LF, `chiusa`, or before the
// file's end: without one CR right before the LF.
inline std::string_view TestoDellaRiga(std::string_view byte, bool chiusa)
{
    if (chiusa && !byte.empty() && byte.back() == '\r') {
        byte.remove_suffix(1);
    }
    return byte;
}

// Calls riga(text, ultima) for each line of the bytes of a whole file; see
// above. ultima tells the last call.
template <typename Riga>
void PerOgniRiga(std::string_view byte, Riga riga)
{
    if (byte.substr(0, lunghezzaBOM) == marcaBOM) {
        byte.remove_prefix(lunghezzaBOM);
    }
    for (;;) {
        const std::size_t capo = byte.find('\n');
        if (capo == std::string_view::npos) {
            riga(TestoDellaRiga(byte, false), true);
            return;
        }
        riga(TestoDellaRiga(byte.substr(0, capo), true), false);
        byte.remove_prefix(capo + 1);
    }
}

// How many LFs the bytes hold: 16 bytes at a time where the build has
// vectors, each lane counting up to 255 before the lanes are added; then,
// and in every other build, eight bytes at a time: a 1 for each byte that
// is an LF, summed in the word's bytes for up to 255 words, then in pairs
// of bytes, which a product adds up. A byte at a time, compilers do not
// make it fast.
inline std::size_t ContaCapi(std::string_view byte)
{
    std::size_t capi = 0;
    std::size_t i = 0;
#ifdef FILESTESTO_VETTORI
    // No comparison of vectors, which AltiVec types apart: a lane x ^ LF
    // is 0 at an LF, and (x | -x) has its top bit set everywhere else.
    using Sedici = unsigned char __attribute__((vector_size(16)));
    const Sedici lf = Sedici{} + static_cast<unsigned char>('\n');
    while (i + 16 <= byte.size()) {
        Sedici somme{};
        for (int volte = 0; volte < 255 && i + 16 <= byte.size(); ++volte, i += 16) {
            Sedici v;
            std::memcpy(&v, byte.data() + i, sizeof v);
            const Sedici x = v ^ lf;
            somme += ((x | (Sedici{} - x)) >> 7) ^ 1;
        }
        for (std::size_t corsia = 0; corsia < sizeof(Sedici); ++corsia) {
            capi += somme[corsia];
        }
    }
#endif
    while (i + 8 <= byte.size()) {
        Parola somme = 0;
        for (int volte = 0; volte < 255 && i + 8 <= byte.size(); ++volte, i += 8) {
            somme += Zeri(CaricaInOrdine(byte.data() + i) ^ Ripetuta('\n')) >> 7U;
        }
        constexpr Parola pari = 0x00FF00FF00FF00FFULL;
        const Parola coppie = (somme & pari) + ((somme >> 8U) & pari);
        capi += static_cast<std::size_t>((coppie * 0x0001000100010001ULL) >> 48U);
    }
    for (; i < byte.size(); ++i) {
        capi += static_cast<std::size_t>(byte[i] == '\n');
    }
    return capi;
}

} // namespace filesTesto::interno

#endif
