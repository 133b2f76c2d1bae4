// The summaries; see riassunti.h. Each way is a file of its own
// (via_parole.cpp, via_16.cpp, via_32.cpp, via_64.cpp) that gives a row of
// the table below, and one choice among them is made at the process's
// first summary (Scelto): the widest that this build has and this
// processor can run. Every way gives the same summaries, byte for byte.
#include "riassunti.h"

#include "vie.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#ifdef FILESTESTO_CONTATORI
#include <cstdlib>
#include <vector>
#endif

namespace filesTesto::interno {

namespace {

// 16 pieces (4 KiB): how much of a span a count for the probe policy
// summarises at a time before it looks whether it has reached its limit.
constexpr std::size_t pezziPerConto = 16;

// The ways, widest first. A new way is a unit of its own (via_*.cpp),
// declared in vie.h, a row here and a line of the build's list of units;
// on x86 the tests of the widths and the vzeroupper check name it too.
const Via* const vie[] = {&via64, &via32, &via16, &viaParole};

// The widest way of at most `larghezza` bytes that this build has and this
// processor can run; the plain loop's at the least, which every build has.
const Via* ViaFinoA(std::size_t larghezza)
{
    const auto* const via = std::find_if(std::begin(vie), std::end(vie), [larghezza](const Via* v) {
        return v->riassumi != nullptr && v->larghezza <= larghezza && v->disponibile();
    });
    return via != std::end(vie) ? *via : &viaParole;
}

const Via* Sceglie()
{
    std::size_t larghezza = SIZE_MAX;
#ifdef FILESTESTO_CONTATORI
    // Tests and the benchmark may ask for a narrower way.
    if (const char* chiesta = std::getenv("FILESTESTO_LARGHEZZA")) {
        larghezza = static_cast<std::size_t>(std::strtoul(chiesta, nullptr, 10));
    }
#endif
    return ViaFinoA(larghezza);
}

// The process's choice, made at its first summary; only the counters'
// builds change it after (ImponiLarghezza).
const Via*& Scelto()
{
    static const Via* scelta = Sceglie();
    return scelta;
}

} // namespace

void Riassumi(const char* finestra, const Sonde& sonde, std::size_t primo, std::size_t pezzi,
              unsigned char* riassunti)
{
    Scelto()->riassumi(Filtro(finestra, sonde), primo, pezzi, riassunti);
}

std::size_t PezzoConCandidato(const unsigned char* riassunti, std::size_t primo, std::size_t pezzi)
{
    // A summary is 0xFF in every lane unless one holds a candidate.
    for (std::size_t k = primo; k < pezzi; ++k) {
        if ((CaricaParola(riassunti + k * corsie) & CaricaParola(riassunti + k * corsie + postiInParola))
            != ~Parola{0}) {
            return k;
        }
    }
    return pezzi;
}

void Differenze(const char* finestra, const Sonde& sonde, std::size_t primo, std::size_t quante,
                unsigned char* differenze)
{
    Scelto()->differenze(Filtro(finestra, sonde), primo, quante, differenze);
}

std::size_t ContaCandidati(const char* finestra, const Sonde& sonde, std::size_t primo, std::size_t pezzi,
                           std::size_t limite)
{
    const Filtro filtro(finestra, sonde);
    unsigned char riassunti[pezziPerConto * corsie];
    std::size_t zeri = 0;
    for (std::size_t k = primo; k < primo + pezzi && zeri < limite; k += pezziPerConto) {
        const std::size_t quanti = std::min(pezziPerConto, primo + pezzi - k);
        Scelto()->riassumi(filtro, k, quanti, riassunti);
        // A lane is 0 or 0xFF: bit 0 of each place of a word's complement
        // counts its zeros, and one multiplication adds them in the top
        // place (at most 8, so no place carries).
        for (std::size_t i = 0; i < quanti * corsie; i += postiInParola) {
            const Parola uni = ~CaricaParola(riassunti + i) & Ripetuta(0x01);
            zeri += static_cast<std::size_t>((uni * Ripetuta(0x01)) >> 56);
        }
    }
    return zeri;
}

#ifdef FILESTESTO_CONTATORI
std::size_t LarghezzaScelta()
{
    return Scelto()->larghezza;
}

std::size_t LarghezzaMassima()
{
    return ViaFinoA(SIZE_MAX)->larghezza;
}

std::size_t ImponiLarghezza(std::size_t larghezza)
{
    Scelto() = ViaFinoA(larghezza);
    return Scelto()->larghezza;
}

std::vector<std::size_t> Larghezze()
{
    std::vector<std::size_t> larghezze(std::size(vie));
    std::transform(std::begin(vie), std::end(vie), larghezze.begin(),
                   [](const Via* via) { return via->larghezza; });
    return larghezze;
}
#endif

} // namespace filesTesto::interno
