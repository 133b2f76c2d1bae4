// The store's functions, Registra and the process-wide areas: the
// selections, LeggiString's text and the group of changes.
// The inner parts live beside it, each over those below it: the store's
// measures (misure); the platform layer (piattaforma, over each system's
// primitives, sistema, which share only the descriptor's type,
// descrittore): every file access, the writers' lock and the C locale; the
// number texts (numeri); an entry's bytes (voce, with each system's line
// end, capo); the lines as lookups see them (righe); the lookup
// (scansione, the search, over its window, finestra, its probe policy,
// sonde, its summaries, riassunti, and its rewrite check, riscrittura);
// the changes, of one name or a group of them (cambio), which find the
// entries with the lookup's scan or, for many texts, the search for many
// (ricerca), and rewrite the store by the rewrite's protocol
// (sostituzione); the codes and sentences of what a call came to
// (messaggi). The inner parts say what became of each call, and the
// store's functions keep it for their caller's thread.
#include "filesTesto.h"

#include "cambio.h"
#include "messaggi.h"
#include "numeri.h"
#include "piattaforma.h"
#include "scansione.h"
#include "voce.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

using filesTesto::interno::AccodaIntera;
using filesTesto::interno::CambiaVoce;
using filesTesto::interno::CercaValore;
using filesTesto::interno::Citato;
using filesTesto::interno::CodiceDi;
using filesTesto::interno::ConvertiDouble;
using filesTesto::interno::ConvertiInt;
using filesTesto::interno::CreaSeManca;
using filesTesto::interno::Frase;
using filesTesto::interno::lunghezzaNome;
using filesTesto::interno::lunghezzaNumero;
using filesTesto::interno::lunghezzaTesto;
using filesTesto::interno::Modifiche;
using filesTesto::interno::NomeTrovabile;
using filesTesto::interno::Resoconto;
using filesTesto::interno::Risolto;
using filesTesto::interno::SvuotaFile;
using filesTesto::interno::TestoDouble;
using filesTesto::interno::TestoDoubleEsatto;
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
// The group of changes that IniziaModifiche opened, holding the save file
// open and locked; none outside one. Process-wide, as the selections are,
// and gone at the process's end, having written nothing.
std::optional<Modifiche> gruppo;

// What a call tells when it did not do what it was asked: kept out of the
// calls' own code, so that one that did costs no room or register for the
// texts of one that did not. MSVC inlines little of it anyway.
#ifdef __GNUC__
#define FILESTESTO_FUORI_STRADA __attribute__((noinline, cold))
#else
#define FILESTESTO_FUORI_STRADA
#endif

// What this thread's last call did: its code and its sentence, as
// UltimoEsito and UltimoMessaggio give them. Per thread, as errno is, so
// that one thread's call never changes what another is told. Two areas: a
// call that did what it was asked sets only the first. The room holds the
// longest file name taken and the words around it, a name and a number's
// text among them.
constexpr std::size_t capienzaMessaggio = capienzaNomeFile + 1024;
thread_local int ultimoEsito = FILESTESTO_FATTO;
thread_local char ultimoMessaggio[capienzaMessaggio];

// Inline: every lookup that finds its name ends here. The message of
// FATTO is empty whatever the area holds: see UltimoMessaggio.
inline void Fatto()
{
    ultimoEsito = FILESTESTO_FATTO;
}

void Riporta(int codice, const std::string& frase)
{
    ultimoEsito = codice;
    const std::size_t lunghezza = std::min(frase.size(), capienzaMessaggio - 1);
    std::memcpy(ultimoMessaggio, frase.data(), lunghezza);
    ultimoMessaggio[lunghezza] = '\0';
}

// What a call that was to `azione` the file at percorso came to; see Frase.
// For assente, `nome` is the name of which the file holds no entry, and
// `scopo` what the entry was looked for.
void Riporta(const char* azione, const char* percorso, Resoconto resoconto, const char* nome = "",
             const char* scopo = "")
{
    if (resoconto.come == Resoconto::Come::fatto) {
        Fatto();
    } else if (resoconto.come == Resoconto::Come::assente) {
        Riporta(FILESTESTO_ASSENTE,
                std::string("no entry of ") + Citato(nome) + " in " + Citato(percorso) + scopo);
    } else {
        Riporta(CodiceDi(resoconto.come), Frase(azione, percorso, resoconto));
    }
}

// Copies nomeFile into area if it fits; otherwise empties the selection
// and says so.
bool Seleziona(char (&area)[capienzaNomeFile], const char* nomeFile)
{
    const std::size_t lunghezza = std::strlen(nomeFile);
    if (lunghezza >= capienzaNomeFile) {
        area[0] = '\0';
        Riporta(FILESTESTO_RIFIUTATO,
                "a file name of " + std::to_string(lunghezza) + " bytes is refused: at most "
                    + std::to_string(capienzaNomeFile - 1) + " are taken, and a name is never cut");
        return false;
    }
    std::memcpy(area, nomeFile, lunghezza + 1);
    return true;
}

// Whether the save file is selected; says so where it is not.
bool Salvataggio()
{
    if (nomeFileSalvataggio[0] == '\0') {
        Riporta(FILESTESTO_RIFIUTATO, "no save file is selected");
        return false;
    }
    return true;
}

// The action of a write that came to resoconto: a file that was not there
// could not be created.
const char* Azione(const Resoconto& resoconto, const char* altrimenti)
{
    return resoconto.come == Resoconto::Come::nonAperto ? "create" : altrimenti;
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
    if (!Salvataggio()) {
        return;
    }
    if (gruppo) {
        gruppo->Aggiungi(nome, valore);
        Fatto();
        return;
    }
    const Resoconto resoconto = AccodaIntera(nomeFileSalvataggio, Voce(nome, valore.data(), valore.size()));
    Riporta(Azione(resoconto, "append to"), nomeFileSalvataggio, resoconto);
}

// A number text is never empty: an empty one did not fit, and is not
// written.
bool NumeroFatto(const std::string& testo)
{
    if (testo.empty()) {
        Riporta(FILESTESTO_RIFIUTATO, "the number's text does not fit in " + std::to_string(lunghezzaNumero)
                                          + " characters; nothing was written");
        return false;
    }
    return true;
}

// What a change of nome in the save file came to, with the reason of a
// refusal.
void Cambiato(Resoconto resoconto, const char* nome, const std::string& perche)
{
    if (resoconto.come == Resoconto::Come::conflitto) {
        Riporta(FILESTESTO_CONFLITTO, Frase("change", nomeFileSalvataggio, resoconto, perche));
    } else {
        Riporta(Azione(resoconto, "change"), nomeFileSalvataggio, resoconto, nome, " to remove");
    }
}

// Makes the value of nome in the save file valore: see CambiaVoce. The
// value comes by value, as Registra's does.
// cppcheck-suppress passedByValue
void Aggiorna(const char* nome, std::string valore)
{
    if (!Salvataggio()) {
        return;
    }
    if (!NomeTrovabile(nome)) {
        Riporta(FILESTESTO_RIFIUTATO, std::string("cannot change ") + Citato(nomeFileSalvataggio)
                                          + ": no lookup can find "
                                          + "a name that holds a line feed or is longer than "
                                          + std::to_string(lunghezzaNome) + " characters");
        return;
    }
    if (valore.find('\n') != std::string::npos) {
        Riporta(FILESTESTO_RIFIUTATO, std::string("cannot change ") + Citato(nomeFileSalvataggio)
                                          + ": the value holds a line feed, which would split the entry and "
                                            "put the lines after it out of pairs");
        return;
    }
    if (gruppo) {
        gruppo->Imposta(nome, valore);
        Fatto();
        return;
    }
    std::string perche;
    const Resoconto resoconto = CambiaVoce(nomeFileSalvataggio, nome, &valore, perche);
    Cambiato(resoconto, nome, perche);
}

// A lookup while a group is open: of the group's file as the group would
// leave it, where the read file is that file (by the name, or the file the
// name comes to through links); of another as always. Out of the lookups'
// way, as the texts of a failure are.
FILESTESTO_FUORI_STRADA Resoconto CercaNelGruppo(const char* nome, char* valore, std::size_t massimo)
{
    if (std::strcmp(nomeFileLettura, nomeFileSalvataggio) == 0
        || Risolto(nomeFileLettura) == gruppo->Vero()) {
        return gruppo->Cerca(nome, valore, massimo);
    }
    return CercaValore(nomeFileLettura, nome, valore, massimo);
}

// Why the save file cannot be selected inside a group.
bool FuoriDalGruppo()
{
    if (gruppo) {
        Riporta(FILESTESTO_RIFIUTATO, std::string("a group of changes of ") + Citato(nomeFileSalvataggio)
                                          + " is open: no file is selected until ConcludiModifiche or "
                                            "AnnullaModifiche ends it");
        return false;
    }
    return true;
}

// What a lookup of nome that did not find it came to; out of the
// lookups' way, which costs them no room for its texts.
FILESTESTO_FUORI_STRADA void NonTrovato(const char* nome, Resoconto resoconto)
{
    if (nomeFileLettura[0] == '\0') {
        Riporta(FILESTESTO_RIFIUTATO, "no read file is selected");
    } else {
        Riporta("read", nomeFileLettura, resoconto, nome);
    }
}

// Looks nome up in the read file, see CercaValore, and says what came of
// it. A lookup that finds its name costs two stores more than the search.
bool Cerca(const char* nome, char* valore, std::size_t massimo)
{
    if (nomeFileLettura[0] == '\0') {
        NonTrovato(nome, {Resoconto::Come::nonRegolare, 0});
        return false;
    }
    const Resoconto resoconto =
        gruppo ? CercaNelGruppo(nome, valore, massimo) : CercaValore(nomeFileLettura, nome, valore, massimo);
    if (resoconto.come == Resoconto::Come::fatto) {
        Fatto();
        return true;
    }
    NonTrovato(nome, resoconto);
    return false;
}

// Says that nome's value line, testo, is not wholly a number of its kind,
// and what it reads as: a whole number, or else the double.
FILESTESTO_FUORI_STRADA void NonNumero(const char* nome, const char* testo, bool intero, std::int32_t valore,
                                       double reale)
{
    Riporta(FILESTESTO_NON_NUMERO, std::string("the value of ") + Citato(nome) + " in "
                                       + Citato(nomeFileLettura) + ", " + Citato(testo) + ", is not wholly "
                                       + (intero ? "a 32-bit whole number" : "a number") + "; it reads as "
                                       + (intero ? TestoInt(valore) : TestoDoubleEsatto(reale)));
}

} // namespace

int UltimoEsito(void)
{
    return ultimoEsito;
}

const char* UltimoMessaggio(void)
{
    return ultimoEsito == FILESTESTO_FATTO ? "" : ultimoMessaggio;
}

void CreaFile(const char* nomeFile)
{
    if (!FuoriDalGruppo() || !Seleziona(nomeFileSalvataggio, nomeFile)) {
        return;
    }
    const Resoconto resoconto = SvuotaFile(nomeFileSalvataggio);
    Riporta(Azione(resoconto, "empty"), nomeFileSalvataggio, resoconto);
    // A file that could not be created keeps its name, so that later writes
    // keep trying it. One that exists but could not be emptied must get no
    // entry after its old ones, which lookups would find first.
    if (resoconto.come != Resoconto::Come::fatto && resoconto.come != Resoconto::Come::nonAperto) {
        nomeFileSalvataggio[0] = '\0';
    }
}

void RiprendiFile(const char* nomeFile)
{
    if (!FuoriDalGruppo() || !Seleziona(nomeFileSalvataggio, nomeFile)) {
        return;
    }
    const Resoconto resoconto = CreaSeManca(nomeFileSalvataggio);
    Riporta(Azione(resoconto, "open"), nomeFileSalvataggio, resoconto);
    // As CreaFile does, a file that could not be created keeps its name.
    if (resoconto.come == Resoconto::Come::nonRegolare) {
        nomeFileSalvataggio[0] = '\0';
    }
}

void ApriFile(const char* nomeFile)
{
    if (Seleziona(nomeFileLettura, nomeFile)) {
        Fatto();
    }
}

void RegistraInt(const char* nome, std::int32_t valore)
{
    std::string testo = TestoInt(valore);
    if (NumeroFatto(testo)) {
        Registra(nome, std::move(testo));
    }
}

void RegistraDouble(const char* nome, double valore)
{
    std::string testo = TestoDouble(valore);
    if (NumeroFatto(testo)) {
        Registra(nome, std::move(testo));
    }
}

void RegistraString(const char* nome, const char* valore)
{
    Registra(nome, std::string(valore));
}

void AggiornaInt(const char* nome, std::int32_t valore)
{
    std::string testo = TestoInt(valore);
    if (NumeroFatto(testo)) {
        Aggiorna(nome, std::move(testo));
    }
}

void AggiornaDouble(const char* nome, double valore)
{
    std::string testo = TestoDouble(valore);
    if (NumeroFatto(testo)) {
        Aggiorna(nome, std::move(testo));
    }
}

void AggiornaString(const char* nome, const char* valore)
{
    Aggiorna(nome, std::string(valore));
}

void CancellaVoce(const char* nome)
{
    if (!Salvataggio()) {
        return;
    }
    if (gruppo) {
        // Whether the group's file, as the group would leave it, has an
        // entry to remove.
        char testo[lunghezzaTesto + 1];
        const Resoconto trovato = NomeTrovabile(nome) ? gruppo->Cerca(nome, testo, lunghezzaTesto)
                                                      : Resoconto{Resoconto::Come::assente, 0};
        if (trovato.come == Resoconto::Come::fatto || trovato.come == Resoconto::Come::assente) {
            gruppo->Togli(nome);
        }
        Riporta("change", nomeFileSalvataggio, trovato, nome, " to remove");
        return;
    }
    std::string perche;
    const Resoconto resoconto = CambiaVoce(nomeFileSalvataggio, nome, nullptr, perche);
    Cambiato(resoconto, nome, perche);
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
    if (!Cerca(nome, testo, lunghezzaNumero)) {
        return 0;
    }
    bool intero = false;
    const std::int32_t valore = ConvertiInt(testo, intero);
    if (!intero) {
        NonNumero(nome, testo, true, valore, 0.0);
    }
    return valore;
}

double LeggiDouble(const char* nome)
{
    char testo[lunghezzaNumero + 1];
    if (!Cerca(nome, testo, lunghezzaNumero)) {
        return 0.0;
    }
    bool intero = false;
    const double valore = ConvertiDouble(testo, intero);
    if (!intero) {
        NonNumero(nome, testo, false, 0, valore);
    }
    return valore;
}

void IniziaModifiche(void)
{
    if (gruppo) {
        Riporta(FILESTESTO_RIFIUTATO,
                std::string("a group of changes of ") + Citato(nomeFileSalvataggio)
                    + " is already open; ConcludiModifiche or AnnullaModifiche ends it");
        return;
    }
    if (!Salvataggio()) {
        return;
    }
    gruppo.emplace(nomeFileSalvataggio, true);
    const Resoconto apertura = gruppo->Apertura();
    if (apertura.come != Resoconto::Come::fatto) {
        gruppo.reset();
        Riporta(Azione(apertura, "lock"), nomeFileSalvataggio, apertura);
        return;
    }
    Fatto();
}

void ConcludiModifiche(void)
{
    if (!gruppo) {
        Riporta(FILESTESTO_RIFIUTATO, "no group of changes is open");
        return;
    }
    std::string perche;
    const Resoconto resoconto = gruppo->Concludi(perche);
    gruppo.reset();
    if (resoconto.come == Resoconto::Come::assente) {
        Riporta(FILESTESTO_ASSENTE, std::string("the group of changes found none of the names it removes in ")
                                        + Citato(nomeFileSalvataggio));
    } else {
        Cambiato(resoconto, "", perche);
    }
}

void AnnullaModifiche(void)
{
    if (!gruppo) {
        Riporta(FILESTESTO_RIFIUTATO, "no group of changes is open");
        return;
    }
    gruppo.reset();
    Fatto();
}
