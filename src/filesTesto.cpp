// The store's functions, Registra and the three process-wide areas.
// The inner parts live beside it, each over those below it: the store's
// measures (misure); the platform layer (piattaforma, over each system's
// primitives, sistema, which share only the descriptor's type,
// descrittore): every file access, the writers' lock and the C locale; the
// number texts (numeri); an entry's bytes (voce); the lines as lookups see
// them (righe); the lookup (scansione, the search, over its window,
// finestra, its probe policy, sonde, its summaries, riassunti, and its
// rewrite check, riscrittura); the change of a name's entries (cambio),
// which finds them with the lookup's scan. The inner
// parts say what became of each call; the store's functions, by design,
// do not.
#include "filesTesto.h"

#include "cambio.h"
#include "numeri.h"
#include "piattaforma.h"
#include "scansione.h"
#include "voce.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace {

using filesTesto::interno::AccodaIntera;
using filesTesto::interno::CambiaVoce;
using filesTesto::interno::CercaValore;
using filesTesto::interno::ConvertiDouble;
using filesTesto::interno::ConvertiInt;
using filesTesto::interno::CreaSeManca;
using filesTesto::interno::lunghezzaNumero;
using filesTesto::interno::lunghezzaTesto;
using filesTesto::interno::Resoconto;
using filesTesto::interno::SvuotaFile;
using filesTesto::interno::TestoDouble;
using filesTesto::interno::TestoInt;
using filesTesto::interno::Voce;

// 4096 bytes, terminator included: room for any path Linux accepts
// (PATH_MAX). A longer name is refused rather than cut, since a cut name
// would silently point at another file.
constexpr std::size_t capienzaNomeFile = 4096;
char nomeFileSalvataggio[capienzaNomeFile];
char nomeFileLettura[capienzaNomeFile];
// Holds the last value text that LeggiString found: 200 bytes, the 198 of
// the longest text, its terminator and one to spare.
char buffer[lunghezzaTesto + 2];

// Copies nomeFile into area if it fits; otherwise empties the selection.
bool Seleziona(char (&area)[capienzaNomeFile], const char* nomeFile)
{
    const std::size_t lunghezza = std::strlen(nomeFile);
    if (lunghezza >= capienzaNomeFile) {
        area[0] = '\0';
        return false;
    }
    std::memcpy(area, nomeFile, lunghezza + 1);
    return true;
}

// Appends one entry, the name line and the value line, to the save file
// under the writers' lock, in one write unless the system takes a long
// entry in pieces, so that no other writer of the store comes between its
// lines; what a writer killed or failing part way
// leaves is in the header's comment on the writers.
// The value comes by value: every caller hands over a temporary.
// cppcheck-suppress passedByValue
void Registra(const char* nome, std::string valore)
{
    if (nomeFileSalvataggio[0] == '\0') {
        return;
    }
    AccodaIntera(nomeFileSalvataggio, Voce(nome, valore.data(), valore.size()));
}

// A number text is never empty: an empty one did not fit, and is not
// written.
void RegistraNumero(const char* nome, std::string testo)
{
    if (!testo.empty()) {
        Registra(nome, std::move(testo));
    }
}

// Makes the value of nome in the save file valore: see CambiaVoce. The
// value comes by value, as Registra's does.
// cppcheck-suppress passedByValue
void Aggiorna(const char* nome, std::string valore)
{
    if (nomeFileSalvataggio[0] == '\0') {
        return;
    }
    const std::string voce = Voce(nome, valore.data(), valore.size());
    CambiaVoce(nomeFileSalvataggio, nome, &voce);
}

void AggiornaNumero(const char* nome, std::string testo)
{
    if (!testo.empty()) {
        Aggiorna(nome, std::move(testo));
    }
}

// Looks nome up in the read file; see CercaValore.
bool Cerca(const char* nome, char* valore, std::size_t massimo)
{
    return nomeFileLettura[0] != '\0'
           && CercaValore(nomeFileLettura, nome, valore, massimo).come == Resoconto::Come::fatto;
}

} // namespace

void CreaFile(const char* nomeFile)
{
    if (!Seleziona(nomeFileSalvataggio, nomeFile)) {
        return;
    }
    // A file that could not be created keeps its name, so that later writes
    // keep trying it. One that exists but could not be emptied must get no
    // entry after its old ones, which lookups would find first.
    const Resoconto::Come come = SvuotaFile(nomeFileSalvataggio).come;
    if (come != Resoconto::Come::fatto && come != Resoconto::Come::nonAperto) {
        nomeFileSalvataggio[0] = '\0';
    }
}

void RiprendiFile(const char* nomeFile)
{
    if (!Seleziona(nomeFileSalvataggio, nomeFile)) {
        return;
    }
    // As CreaFile does, a file that could not be created keeps its name.
    if (CreaSeManca(nomeFileSalvataggio).come == Resoconto::Come::nonRegolare) {
        nomeFileSalvataggio[0] = '\0';
    }
}

void ApriFile(const char* nomeFile)
{
    Seleziona(nomeFileLettura, nomeFile);
}

void RegistraInt(const char* nome, std::int32_t valore)
{
    RegistraNumero(nome, TestoInt(valore));
}

void RegistraDouble(const char* nome, double valore)
{
    RegistraNumero(nome, TestoDouble(valore));
}

void RegistraString(const char* nome, const char* valore)
{
    Registra(nome, std::string(valore));
}

void AggiornaInt(const char* nome, std::int32_t valore)
{
    AggiornaNumero(nome, TestoInt(valore));
}

void AggiornaDouble(const char* nome, double valore)
{
    AggiornaNumero(nome, TestoDouble(valore));
}

void AggiornaString(const char* nome, const char* valore)
{
    Aggiorna(nome, std::string(valore));
}

void CancellaVoce(const char* nome)
{
    if (nomeFileSalvataggio[0] != '\0') {
        CambiaVoce(nomeFileSalvataggio, nome, nullptr);
    }
}

const char* LeggiString(const char* nome)
{
    // Not found must not touch buffer, which may still hold a text that an
    // earlier call returned.
    static const char vuoto[1] = "";
    char testo[sizeof buffer];
    if (!Cerca(nome, testo, lunghezzaTesto)) {
        return vuoto;
    }
    std::memcpy(buffer, testo, std::strlen(testo) + 1);
    return buffer;
}

// The numeric lookups read as much of a value line as the longest number
// the store writes, so that every number written reads back.
std::int32_t LeggiInt(const char* nome)
{
    char testo[lunghezzaNumero + 1];
    return Cerca(nome, testo, lunghezzaNumero) ? ConvertiInt(testo) : 0;
}

double LeggiDouble(const char* nome)
{
    char testo[lunghezzaNumero + 1];
    return Cerca(nome, testo, lunghezzaNumero) ? ConvertiDouble(testo) : 0.0;
}
