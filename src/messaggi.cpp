// The codes and sentences of a call on a file; see messaggi.h.
#include "messaggi.h"

#include "filesTesto.h"
#include "piattaforma.h"

#include <string>
#include <string_view>

namespace filesTesto::interno {

std::string Citato(std::string_view testo)
{
    return "'" + std::string(testo) + "'";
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
        return "cannot " + std::string(azione) + " " + Citato(percorso) + ": " + perche;
    case Resoconto::Come::cartella:
        return "cannot " + std::string(azione) + " " + Citato(percorso) + ": its folder "
               + Citato(CartellaDi(percorso))
               + " refused the new file beside it: " + ParoleDellErrore(resoconto.errore);
    case Resoconto::Come::nonRegolare:
        return Citato(percorso) + " is not a regular file; it was left as it is";
    case Resoconto::Come::nonAperto:
    case Resoconto::Come::nonRiuscito:
        break;
    }
    return "cannot " + std::string(azione) + " " + Citato(percorso) + ": "
           + ParoleDellErrore(resoconto.errore);
}

} // namespace filesTesto::interno
