// The codes and sentences of a call on a file; see messaggi.h.
#include "messaggi.h"

#include "filesTesto.h"
#include "piattaforma.h"

#include <string>
#include <string_view>

namespace filesTesto::interno {

// Turns the outcome of a call on a file into a code for the caller and a sentence for a person.
// CodiceDi and Frase each switch on the same outcome, and Frase quotes its paths through Citato.
// Nothing is kept between calls.
std::string Citato(std::string_view testo)
{
    // Appended, not a literal before a temporary: GCC 12 sees a copy that
    // overlaps in that (-Wrestrict, with _FORTIFY_SOURCE).
    std::string citato;
    citato.reserve(testo.size() + 2);
    citato += '\'';
    citato.append(testo.data(), testo.size());
    citato += '\'';
    return citato;
}

int CodiceDi(Resoconto::Come come)
{
    switch (come) {
    case Resoconto::Come::fatto:
        return FILESTESTO_FATTO;
    case Resoconto::Come::assente:
        return FILESTESTO_ASSENTE;
    case Resoconto::Come::nonRegolare:
        return FILESTESTO_RIFIUTATO;
    case Resoconto::Come::conflitto:
        return FILESTESTO_CONFLITTO;
    case Resoconto::Come::cartella:
    case Resoconto::Come::nonAperto:
    case Resoconto::Come::nonRiuscito:
        // These three share the general code; only the sentence from Frase tells cartella apart,
        // by naming the folder.
        break;
    }
    return FILESTESTO_ERRORE;
}

std::string Frase(const char* azione, const char* percorso, const Resoconto& resoconto,
                  const std::string& perche)
{
    switch (resoconto.come) {
    case Resoconto::Come::fatto:
    case Resoconto::Come::assente:
        return {};
    case Resoconto::Come::conflitto:
        // The reason is perche alone, and resoconto.errore is not looked at: with the default
        // empty perche the sentence would stop after the colon.
        return std::string("cannot ") + azione + " " + Citato(percorso) + ": " + perche;
    case Resoconto::Come::cartella:
        return std::string("cannot ") + azione + " " + Citato(percorso) + ": its folder "
               + Citato(CartellaDi(percorso))
               + " refused the new file beside it: " + ParoleDellErrore(resoconto.errore);
    // Neither azione nor the system's error has a part in this sentence.
    case Resoconto::Come::nonRegolare:
        return Citato(percorso) + " is not a regular file; it was left as it is";
    case Resoconto::Come::nonAperto:
    case Resoconto::Come::nonRiuscito:
        break;
    }
    // nonAperto and nonRiuscito read alike here, apart from the system's words for the error.
    return std::string("cannot ") + azione + " " + Citato(percorso) + ": "
           + ParoleDellErrore(resoconto.errore);
}

} // namespace filesTesto::interno
