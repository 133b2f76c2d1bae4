// The search of a change for many texts at once; see ricerca.h.
//
// The file is read four of the scan's blocks at a time; a word at a time finds its line feeds,
// and each line no longer than a name passes the filter or is done with.
// A line that a read cut keeps its start, where it may still be a name,
// at the start of the room for the next read.
#include "ricerca.h"

#include "misure.h"
#include "parola.h"
#include "piattaforma.h"
#include "righe.h"
#include "scansione.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace filesTesto::interno {

namespace {

constexpr std::size_t bitFiltro = 16;

// The filter's hash of a text: its length and its last eight bytes (as
// many as it has, the first the lowest), mixed so that the top bits tell
// them apart. `ultimi` is the eight bytes that end where the text ends,
// whatever comes before it.
std::size_t Impronta(Parola ultimi, std::size_t lunghezza)
{
    if (lunghezza < postiInParola) {
        ultimi = lunghezza == 0 ? 0 : ultimi >> (8U * (postiInParola - lunghezza));
    }
    return static_cast<std::size_t>(((ultimi ^ lunghezza) * 0x9E3779B97F4A7C15ULL) >> (64U - bitFiltro));
}

// A text's hash, from its own bytes.
std::size_t Impronta(const std::string& testo)
{
    char ultimi[postiInParola] = {};
    const std::size_t presi = std::min(testo.size(), postiInParola);
    std::copy(testo.end() - static_cast<std::ptrdiff_t>(presi), testo.end(), ultimi + postiInParola - presi);
    return Impronta(CaricaInOrdine(ultimi), testo.size());
}

} // namespace

void Ricerca::Aggiungi(const std::string& testo, bool soloLaPrima)
{
    if (!NomeTrovabile(testo.c_str()) || testo.find('\0') != std::string::npos) {
        return;
    }
    const auto [cercato, nuovo] = cercati_.emplace(testo, Cercato{soloLaPrima, {}});
    cercato->second.soloLaPrima = cercato->second.soloLaPrima && soloLaPrima;
    if (nuovo) {
        const std::size_t impronta = Impronta(testo);
        filtro_[impronta / 8] = static_cast<unsigned char>(filtro_[impronta / 8] | 1U << (impronta % 8));
    }
}

void Ricerca::Vista(const char* testo, std::size_t lunghezza, const Riga& riga)
{
    // Eight bytes before the room's start are there, and 0.
    const std::size_t impronta = Impronta(CaricaInOrdine(testo + lunghezza - postiInParola), lunghezza);
    if (((static_cast<unsigned>(filtro_[impronta / 8]) >> (impronta % 8U)) & 1U) == 0) {
        return;
    }
    const auto cercato = cercati_.find(std::string_view(testo, lunghezza));
    if (cercato != cercati_.end() && (!cercato->second.soloLaPrima || cercato->second.righe.empty())) {
        cercato->second.righe.push_back(riga);
    }
}

bool Ricerca::Cerca(Vecchio& vecchio)
{
    const long long dimensione = vecchio.Dimensione();
    // The start of a line that a read cut, where it may be a name: a name
    // and a CR.
    constexpr std::size_t resto = lunghezzaNome + 1;
    // Four of the scan's blocks: 1 MiB, or a few KiB in a test build.
    constexpr std::size_t tratto = 4 * dimensioneBlocco;
    // Eight bytes before the room, for a short line's hash, and eight
    // after it, for the last word's load.
    std::vector<char> area(postiInParola + resto + tratto + postiInParola);
    char* const base = area.data() + postiInParola;
    vecchio.Riavvolgi(0);
    long long numero = 1;   // the current line's
    long long inizio = 0;   // where it starts in the file
    bool lunga = false;     // it is longer than a name, and its start not kept
    std::size_t tenuti = 0; // how many of its bytes are kept at the room's start
    long long letti = 0;    // the bytes read so far
    while (letti < dimensione) {
        const std::size_t presi = vecchio.Leggi(
            base + tenuti, static_cast<std::size_t>(std::min<long long>(tratto, dimensione - letti)));
        if (presi == 0) {
            break;
        }
        const long long origine = letti - static_cast<long long>(tenuti); // the file's offset of base[0]
        const std::size_t fine = tenuti + presi;
        if (letti == 0 && presi >= lunghezzaBOM && std::memcmp(base, marcaBOM, lunghezzaBOM) == 0) {
            inizio = lunghezzaBOM;
        }
        letti += static_cast<long long>(presi);
        // Past the bytes read, none that is a line feed.
        std::memset(base + fine, 0, postiInParola);
        for (std::size_t i = tenuti; i < fine; i += postiInParola) {
            for (Parola capi = Zeri(CaricaInOrdine(base + i) ^ Ripetuta('\n')); capi != 0; capi &= capi - 1) {
                const std::size_t capo = i + Primo(capi) / 8;
                if (!lunga) {
                    const auto da = static_cast<std::size_t>(inizio - origine);
                    std::size_t lunghezza = capo - da;
                    if (lunghezza > 0 && base[capo - 1] == '\r') {
                        --lunghezza;
                    }
                    if (lunghezza <= lunghezzaNome) {
                        Vista(base + da, lunghezza,
                              {inizio, numero, origine + static_cast<long long>(capo) + 1});
                    }
                }
                lunga = false;
                inizio = origine + static_cast<long long>(capo) + 1;
                ++numero;
            }
        }
        // The line that the read cut, or none.
        if (lunga || inizio - origine + static_cast<long long>(resto) < static_cast<long long>(fine)) {
            lunga = inizio < letti;
            tenuti = 0;
        } else {
            tenuti = fine - static_cast<std::size_t>(inizio - origine);
            std::memmove(base, base + (inizio - origine), tenuti);
        }
    }
    // A last line without a line end: its CR is part of it.
    if (inizio < letti && !lunga && tenuti <= lunghezzaNome) {
        Vista(base, tenuti, {inizio, numero, letti});
    }
    return vecchio.Errore() == 0;
}

const std::vector<Riga>& Ricerca::Trovate(const std::string& testo) const
{
    const auto cercato = cercati_.find(testo);
    return cercato == cercati_.end() ? nessuna_ : cercato->second.righe;
}

} // namespace filesTesto::interno
