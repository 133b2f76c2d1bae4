// The check of a store's pairs; see verifica.h.
#include "verifica.h"

#include "messaggi.h"
#include "misure.h"
#include "piattaforma.h"
#include "righe.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace filesTesto::comando {

namespace {

using interno::Citato;
using interno::FileLetto;
using interno::LucchettoCondiviso;
using interno::lunghezzaNome;
using interno::PerOgniRiga;
using interno::Resoconto;

// A line's text quoted, cut where it is longer than a name can be.
std::string CitatoCorto(std::string_view testo)
{
    // A text of exactly 98 characters stays whole; at 99 the first 98 are kept and the dots go
    // inside the quotes.
    return testo.size() > lunghezzaNome ? Citato(std::string(testo.substr(0, lunghezzaNome)) + "...")
                                        : Citato(testo);
}

} // namespace

// Indexes the first place of every line's text, then looks each name line up there as a lookup
// would. Entries are added to problemi, which is not cleared first.
Resoconto Verifica(const char* percorso, std::vector<Problema>& problemi)
{
    // Declared before file, so it is destroyed after it.
    const LucchettoCondiviso condiviso(percorso);
    FileLetto file(percorso);
    if (!file.Aperto()) {
        return file.Apertura();
    }
    // The views in righe and the keys of prima point into this string, so it must not change once
    // the lines are split.
    std::string byte;
    std::string area(65536, '\0');
    for (bool finito = false; !finito;) {
        byte.append(area.data(), file.Leggi(&area[0], area.size(), finito));
        if (file.Errore() != 0) {
            return {Resoconto::Come::nonRiuscito, file.Errore()};
        }
    }
    // The lines, and the first line of each text, where lookups find it.
    std::vector<std::string_view> righe;
    PerOgniRiga(byte, [&righe](std::string_view testo, bool ultima) {
        if (!ultima || !testo.empty()) { // the empty line after a last LF is no pair's
            righe.push_back(testo);
        }
    });
    std::unordered_map<std::string_view, std::size_t> prima;
    for (std::size_t i = 0; i < righe.size(); ++i) {
        // emplace leaves an existing key alone, so a repeated text keeps its lowest index.
        prima.emplace(righe[i], i);
    }
    // With an odd number of lines, the last name is still checked, though it has no value line.
    for (std::size_t k = 0; k < righe.size(); k += 2) {
        const std::string_view nome = righe[k];
        const auto riga = static_cast<long long>(k) + 1;
        if (nome.size() > lunghezzaNome) {
            problemi.push_back({riga, CitatoCorto(nome) + " is longer than " + std::to_string(lunghezzaNome)
                                          + " characters: no lookup finds it"});
        } else if (nome.find('\0') != std::string_view::npos) {
            problemi.push_back(
                {riga, CitatoCorto(nome) + " holds a NUL byte: no name given to a lookup equals it"});
        } else if (const std::size_t j = prima.at(nome); j % 2 == 1) {
            problemi.push_back(
                {riga, CitatoCorto(nome) + " is not found here: a lookup finds it first at line "
                           + std::to_string(j + 1) + ", the value of " + CitatoCorto(righe[j - 1])
                           + " (a value equal to the name, or lines out of pairs from a torn "
                             "piece of a killed writer or a hand edit)"});
        }
    }
    return {Resoconto::Come::fatto, 0};
}

} // namespace filesTesto::comando
