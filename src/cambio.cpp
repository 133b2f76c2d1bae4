// The changes of a store; see cambio.h.
//
// The steps are only kept until Concludi: a name's entries in the store
// are then either left (intatte), given a new value (impostate) or removed
// (tolte), and the entries the group appends are a list of their own, at
// the store's end. Concludi finds the entries of the names it changes with
// the lookup's own scan (scansione.h), so that a change sees a name where a
// lookup sees it, by the same rules and at the scan's speed, and counts
// the lines before them as it reads (so that a pair's name line is an odd
// one); judges the group; and writes the new file from the old one's
// stretches between those entries, copied as they are (inside the system
// where it can), the new pairs in the place of the first entries, and the
// appended entries after them.
//
// Why those checks are enough. Every entry of a changed name starting on a
// name line, the group removes or replaces whole pairs. A name whose lookup
// gives its own pair's value line (a sound one) is found at its first line,
// which is no line of a changed pair (the name differs, and a value line
// of one that came before it would be found first), and is followed by its
// own value line: removing or replacing pairs changes neither. Only three
// things can: a new value line, which a lookup of its text meets before
// that text's own entry; a line appended at the end, for a name the group
// removed or gave only appended entries; and, at the file's start, a line
// that starts with a byte-order mark's bytes, which stops being part of its
// line's text once it is first.
#include "cambio.h"

#include "messaggi.h"
#include "misure.h"
#include "piattaforma.h"
#include "ricerca.h"
#include "righe.h"
#include "scansione.h"
#include "sostituzione.h"
#include "voce.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace filesTesto::interno {

namespace {

using Posto = Modifiche::Posto;

// How many texts a change finds with the lookup's scan, a pass over the
// file for each, before it takes one pass of the search for many: the scan
// goes through a file some five times as fast as the search. A test build
// may set it (FILESTESTO_TESTI_PER_PASSATA), 0 for the search always.
#ifdef FILESTESTO_TESTI_PER_PASSATA
constexpr std::size_t testiPerPassata = FILESTESTO_TESTI_PER_PASSATA;
#else
constexpr std::size_t testiPerPassata = 4;
#endif

// Where the line after the one that holds the offset `da` starts: after
// the next LF, or the file's end.
long long DopoLaRiga(Vecchio& vecchio, long long da)
{
    vecchio.Riavvolgi(da);
    char tratto[4096];
    for (;;) {
        const std::size_t letti = vecchio.Leggi(tratto, sizeof tratto);
        if (letti == 0) {
            return vecchio.Dimensione();
        }
        if (const void* capo = std::memchr(tratto, '\n', letti)) {
            return da + (static_cast<const char*>(capo) - tratto) + 1;
        }
        da += static_cast<long long>(letti);
    }
}

// Where the line before the one that starts at `riga` starts.
long long InizioDellaRigaPrima(Vecchio& vecchio, long long riga)
{
    long long fine = riga - 1; // that line's LF
    char tratto[4096];
    while (fine > 0) {
        const long long da = std::max(0LL, fine - static_cast<long long>(sizeof tratto));
        vecchio.Riavvolgi(da);
        const std::size_t letti = vecchio.Leggi(tratto, static_cast<std::size_t>(fine - da));
        if (letti == 0) {
            return 0;
        }
        for (std::size_t i = letti; i > 0; --i) {
            if (tratto[i - 1] == '\n') {
                return da + static_cast<long long>(i);
            }
        }
        fine = da;
    }
    return 0;
}

// The text of the line that starts at `da`, as a lookup reads it (less its
// line end, less a byte-order mark at the file's start), up to massimo
// characters.
std::string TestoDellaRiga(Vecchio& vecchio, long long da, std::size_t massimo)
{
    std::string testo(massimo + 2 + (da == 0 ? lunghezzaBOM : 0), '\0');
    vecchio.Riavvolgi(da);
    testo.resize(vecchio.Leggi(&testo[0], testo.size()));
    if (da == 0 && testo.compare(0, lunghezzaBOM, marcaBOM) == 0) {
        testo.erase(0, lunghezzaBOM);
    }
    const std::size_t capo = testo.find('\n');
    if (capo != std::string::npos) {
        testo.resize(capo > 0 && testo[capo - 1] == '\r' ? capo - 1 : capo);
    }
    testo.resize(std::min(testo.size(), massimo));
    return testo;
}

// The same for a message: a name's length at most, and "..." where cut.
std::string Nominata(Vecchio& vecchio, long long da)
{
    const std::string testo = TestoDellaRiga(vecchio, da, lunghezzaNome + 1);
    return testo.size() > lunghezzaNome ? testo.substr(0, lunghezzaNome) + "..." : testo;
}

// Whether the bytes at `da` are a byte-order mark's.
bool Marca(Vecchio& vecchio, long long da)
{
    char inizio[lunghezzaBOM] = {};
    vecchio.Riavvolgi(da);
    return vecchio.Leggi(inizio, sizeof inizio) == sizeof inizio
           && std::memcmp(inizio, marcaBOM, lunghezzaBOM) == 0;
}

// The line end that follows the offset `da`, the end of a name line: LF or
// CR LF, the platform's where the file ends there.
std::string CapoDopo(Vecchio& vecchio, long long da)
{
    char fine[2] = {};
    vecchio.Riavvolgi(da);
    const std::string_view letto(fine, vecchio.Leggi(fine, sizeof fine));
    return letto.substr(0, 1) == "\n" ? "\n" : letto == "\r\n" ? "\r\n" : capoDelSistema;
}

// The entries of nome that lookups see, in the file's order: a line equal
// to it and the line after it make one, and the scan goes on after that
// value line. The first scan counts the lines before the first entry as
// it reads them; a later entry, seldom there, counts them again from the
// one before. The empty line after a last line end, which the empty name
// finds, holds no bytes to change. Stops at a read that failed.
std::vector<Posto> Voci(Vecchio& vecchio, const std::string& nome)
{
    std::vector<Posto> voci;
    for (long long da = 0; da < vecchio.Dimensione() || da == 0;) {
        long long capi = 0;
        const long long inizio = PrimaRigaDelNome(vecchio, da, nome.c_str(), voci.empty() ? &capi : nullptr);
        if (vecchio.Errore() != 0 || inizio < 0 || inizio >= vecchio.Dimensione()) {
            break;
        }
        const long long riga =
            voci.empty() ? 1 + capi : voci.back().riga + CapiTra(vecchio, voci.back().inizio, inizio);
        const long long dopo =
            DopoLaRiga(vecchio, DopoLaRiga(vecchio, inizio + static_cast<long long>(nome.size())));
        voci.push_back({inizio, riga, dopo});
        da = dopo;
    }
    return voci;
}

// The same from the lines equal to nome that the search for many found:
// each entry's name line, and the line after its value line.
std::vector<Posto> Voci(Vecchio& vecchio, const std::vector<Riga>& righe)
{
    std::vector<Posto> voci;
    for (const Riga& riga : righe) {
        if (voci.empty() || riga.numero >= voci.back().riga + 2) {
            voci.push_back({riga.inizio, riga.numero, DopoLaRiga(vecchio, riga.dopo)});
        }
    }
    return voci;
}

// Whether the value line of the entry at `voce`, from `riga` on, is valore
// whole, less its line end.
bool ValoreUguale(Vecchio& vecchio, const Posto& voce, long long riga, const std::string& valore)
{
    std::string letto;
    if (riga < voce.dopo) {
        letto.resize(static_cast<std::size_t>(
            std::min<long long>(voce.dopo - riga, static_cast<long long>(valore.size() + 3))));
        vecchio.Riavvolgi(riga);
        letto.resize(vecchio.Leggi(&letto[0], letto.size()));
    }
    if (!letto.empty() && letto.back() == '\n') {
        letto.pop_back();
        if (!letto.empty() && letto.back() == '\r') {
            letto.pop_back();
        }
    }
    return letto == valore;
}

// The text of a line written as `testo` and the line end `capo`, as a
// lookup reads it: one CR right before an LF is no part of the line.
std::string ComeSiLegge(std::string testo, std::string_view capo)
{
    if (capo == "\n" && !testo.empty() && testo.back() == '\r') {
        testo.pop_back();
    }
    return testo;
}

// The lines that testo makes as a writer writes it, each ended by the
// platform's line end, as a lookup reads them.
void Righe(const std::string& testo, std::vector<std::string>& righe)
{
    for (std::size_t da = 0;;) {
        const std::size_t capo = testo.find('\n', da);
        righe.push_back(ComeSiLegge(
            testo.substr(da, capo == std::string::npos ? std::string::npos : capo - da), capoDelSistema));
        if (capo == std::string::npos) {
            return;
        }
        da = capo + 1;
    }
}

// Where the new file drops or replaces the bytes of the store from `da` to
// `a`: an entry of `nome`, at line `riga`.
struct Taglio {
    long long da;
    long long a;
    std::string alPosto; // empty for a removal
    const std::string* nome;
    long long riga;
};

// An entry of the store, and the name it is an entry of.
struct DiNome {
    Posto* posto;
    // cppcheck-suppress unusedStructMember ; read through an iterator, which cppcheck does not follow
    const std::string* nome;
};

// A text that a new value line reads as, which no step changes: the
// first place such a line goes, and the name of its pair.
// cppcheck does not follow the structured binding that reads both.
struct Cercato {
    // cppcheck-suppress unusedStructMember
    long long da;
    // cppcheck-suppress unusedStructMember
    const std::string* nome;
};

// A new value line that goes into the store: the place of its pair, its
// name and the text a lookup reads in it.
struct Posa {
    long long inizio;
    const std::string* nome;
    std::string testo;
};

} // namespace

Modifiche::Modifiche(const char* percorso, bool crea) : sostituzione_(percorso, crea) {}

void Modifiche::Aggiungi(const std::string& nome, const std::string& valore)
{
    ++passi_;
    nomi_[nome].coda.push_back(coda_.size());
    coda_.push_back({nome, valore, false, true, passi_});
}

void Modifiche::Imposta(const std::string& nome, const std::string& valore)
{
    ++passi_;
    Destino& destino = nomi_[nome];
    // Removed before, the name's store entries stay gone: the pair is one
    // of those the group appends.
    const bool tolte = destino.sorte == Sorte::tolte;
    const InCoda nuova{nome, valore, !tolte, true, passi_};
    if (destino.coda.empty()) {
        destino.coda.push_back(coda_.size());
        coda_.push_back(nuova);
    } else {
        for (const std::size_t i : destino.coda) {
            coda_[i].viva = false;
        }
        coda_[destino.coda.front()] = nuova;
        destino.coda.resize(1);
    }
    if (!tolte) {
        destino.sorte = Sorte::impostate;
        destino.valore = valore;
    }
    destino.passo = passi_;
}

void Modifiche::Togli(const std::string& nome)
{
    ++passi_;
    Destino& destino = nomi_[nome];
    // A name given a value has an entry, in the store or appended.
    tolti_.push_back(
        {nome, destino.sorte == Sorte::impostate || !destino.coda.empty(), destino.sorte == Sorte::intatte});
    for (const std::size_t i : destino.coda) {
        coda_[i].viva = false;
    }
    destino.coda.clear();
    destino.sorte = Sorte::tolte;
    destino.valore.clear();
    destino.passo = passi_;
}

bool Modifiche::Scritta(const InCoda& voce) const
{
    return voce.viva && (!voce.seManca || nomi_.at(voce.nome).voci.empty());
}

Resoconto Modifiche::Cerca(const char* nome, char* valore, std::size_t massimo)
{
    if (!NomeTrovabile(nome) || massimo > lunghezzaNumero) {
        return {Resoconto::Come::assente, 0};
    }
    Vecchio& vecchio = sostituzione_.FileVecchio();
    const auto cambiato = nomi_.find(nome);
    const Sorte sorte = cambiato == nomi_.end() ? Sorte::intatte : cambiato->second.sorte;
    std::string testo;
    bool trovato = false;
    bool ultimaVuota = false; // the empty line after the store's last line end
    if (sorte == Sorte::impostate) {
        testo = cambiato->second.valore;
        trovato = true;
        // The pair's line end, where a CR at the value's end makes it
        // matter: the store's first entry's, or the platform's.
        if (!testo.empty() && testo.back() == '\r') {
            const long long inizio = PrimaRigaDelNome(vecchio, 0, nome);
            const bool nelloStore = inizio >= 0 && inizio < vecchio.Dimensione();
            testo =
                ComeSiLegge(std::move(testo),
                            nelloStore ? CapoDopo(vecchio, inizio + static_cast<long long>(std::strlen(nome)))
                                       : capoDelSistema);
        }
    } else if (sorte == Sorte::intatte) {
        const long long inizio = PrimaRigaDelNome(vecchio, 0, nome);
        if (inizio >= 0 && inizio < vecchio.Dimensione()) {
            testo = TestoDellaRiga(vecchio, DopoLaRiga(vecchio, inizio), massimo);
            trovato = true;
        }
        ultimaVuota = inizio >= vecchio.Dimensione();
    }
    if (vecchio.Errore() != 0) {
        return {Resoconto::Come::nonRiuscito, vecchio.Errore()};
    }
    if (!trovato) {
        // The lines of the entries the group appends.
        std::vector<std::string> righe;
        for (const InCoda& voce : coda_) {
            if (Scritta(voce)) {
                Righe(voce.nome, righe);
                Righe(voce.valore, righe);
            }
        }
        const auto riga = std::find(righe.begin(), righe.end(), nome);
        if (riga != righe.end()) {
            testo = riga + 1 == righe.end() ? "" : *(riga + 1);
        } else if (*nome != '\0' || (!ultimaVuota && righe.empty())) {
            return {Resoconto::Come::assente, 0};
        }
        // Otherwise the empty name, found in the empty line after the
        // file's last line end.
    }
    testo.resize(std::min(testo.size(), massimo));
    std::memcpy(valore, testo.c_str(), testo.size() + 1);
    return {Resoconto::Come::fatto, 0};
}

// What Concludi finds and makes on its way, phase after phase.
struct Modifiche::Esame {
    explicit Esame(Vecchio& file) : vecchio(file), dimensione(file.Dimensione()) {}
    Vecchio& vecchio;
    long long dimensione;
    std::optional<Ricerca> ricerca;     // where many texts are looked for in one pass
    std::vector<DiNome> posti;          // the entries of the names whose entries change, in the file's order
    std::vector<Taglio> tagli;          // the bytes of the store that change, in the file's order
    std::vector<Posa> pose;             // the new value lines among them
    std::string coda;                   // what is appended
    std::vector<std::string> righe;     // its lines,
    std::vector<std::size_t> diQuale;   // the entry of coda_ that each is in,
    std::vector<std::size_t> primaRiga; // and where each entry of coda_ starts among them;
    // for each text, where its lines are among them, and for each name its
    // first entry that is written, by its place in coda_: so that a group
    // of many new names costs no look through all of them for each
    std::map<std::string, std::vector<std::size_t>, std::less<>> righeUguali;
    std::map<std::string, std::size_t, std::less<>> primaVoce;
};

Resoconto Modifiche::Concludi(std::string& perche)
{
    Esame esame(sostituzione_.FileVecchio());
    if (TrovaLeVoci(esame)) {
        Taglia(esame);
        Accoda(esame);
        perche = Rifiuto(esame);
    }
    if (esame.vecchio.Errore() != 0) {
        perche.clear();
        return sostituzione_.Concludi(false, false, {}); // which tells the read's error
    }
    if (!perche.empty()) {
        return sostituzione_.Concludi(true, false, {});
    }
    return Scrivi(esame);
}

bool Modifiche::TrovaLeVoci(Esame& esame)
{
    Vecchio& vecchio = esame.vecchio;
    // A few texts are found by the lookup's scan, a pass for each; more in
    // one pass of the search for many (ricerca.h): the names, and the texts
    // that the new value lines may read as.
    std::size_t testi = 0;
    for (const auto& [nome, destino] : nomi_) {
        testi += destino.sorte == Sorte::intatte ? 0 : destino.sorte == Sorte::impostate ? 3 : 1;
    }
    if (testi > testiPerPassata) {
        esame.ricerca.emplace();
        for (const auto& [nome, destino] : nomi_) {
            if (destino.sorte == Sorte::intatte) {
                continue;
            }
            esame.ricerca->Aggiungi(nome, false);
            if (destino.sorte == Sorte::impostate) {
                // As the new value line reads after either line end.
                esame.ricerca->Aggiungi(destino.valore, true);
                esame.ricerca->Aggiungi(ComeSiLegge(destino.valore, "\n"), true);
            }
        }
        if (!esame.ricerca->Cerca(vecchio)) {
            return false;
        }
    }
    for (auto& [nome, destino] : nomi_) {
        if (destino.sorte == Sorte::intatte) {
            continue;
        }
        destino.voci = esame.ricerca ? Voci(vecchio, esame.ricerca->Trovate(nome)) : Voci(vecchio, nome);
        if (vecchio.Errore() != 0) {
            return false;
        }
        std::transform(destino.voci.begin(), destino.voci.end(), std::back_inserter(esame.posti),
                       [&nome = nome](Posto& posto) {
                           return DiNome{&posto, &nome};
                       });
    }
    std::sort(esame.posti.begin(), esame.posti.end(),
              [](const DiNome& a, const DiNome& b) { return a.posto->inizio < b.posto->inizio; });
    for (const Tolto& tolto : tolti_) {
        if (!tolto.certo && !(tolto.seNelloStore && !nomi_.at(tolto.nome).voci.empty())) {
            mancanti_.push_back(tolto.nome);
        }
    }
    return vecchio.Errore() == 0;
}

void Modifiche::Taglia(Esame& esame) const
{
    for (const auto& [nome, destino] : nomi_) {
        if (destino.sorte == Sorte::intatte || destino.voci.empty()) {
            continue;
        }
        std::size_t tenute = 0;
        if (destino.sorte == Sorte::impostate) {
            const Posto& primo = destino.voci.front();
            const long long dopoIlNome = primo.inizio + static_cast<long long>(nome.size());
            const std::string capo = CapoDopo(esame.vecchio, dopoIlNome);
            tenute = 1;
            // A set to the value that the name's only entry has leaves it.
            if (destino.voci.size() > 1
                || !ValoreUguale(esame.vecchio, primo, dopoIlNome + static_cast<long long>(capo.size()),
                                 destino.valore)) {
                std::string coppia = nome;
                coppia.append(capo).append(destino.valore).append(capo);
                esame.tagli.push_back({primo.inizio, primo.dopo, std::move(coppia), &nome, primo.riga});
                esame.pose.push_back({primo.inizio, &nome, ComeSiLegge(destino.valore, capo)});
            }
        }
        for (std::size_t i = tenute; i < destino.voci.size(); ++i) {
            esame.tagli.push_back(
                {destino.voci[i].inizio, destino.voci[i].dopo, {}, &nome, destino.voci[i].riga});
        }
    }
    std::sort(esame.tagli.begin(), esame.tagli.end(),
              [](const Taglio& a, const Taglio& b) { return a.da < b.da; });
}

void Modifiche::Accoda(Esame& esame) const
{
    for (std::size_t i = 0; i < coda_.size(); ++i) {
        const InCoda& voce = coda_[i];
        esame.primaRiga.push_back(esame.righe.size());
        if (!Scritta(voce)) {
            continue;
        }
        const std::string byte = Voce(voce.nome.c_str(), voce.valore.data(), voce.valore.size());
        // Only the first may need the line end that starts an entry.
        esame.coda.append(byte, esame.coda.empty() ? 0 : std::strlen(capoDelSistema), std::string::npos);
        const std::size_t prima = esame.righe.size();
        Righe(voce.nome, esame.righe);
        Righe(voce.valore, esame.righe);
        esame.diQuale.resize(esame.righe.size(), i);
        for (std::size_t riga = prima; riga < esame.righe.size(); ++riga) {
            esame.righeUguali[esame.righe[riga]].push_back(riga);
        }
        esame.primaVoce.emplace(voce.nome, i);
    }
}

long long Modifiche::Atteso(const Esame& esame, const std::string& nome) const
{
    const Destino& destino = nomi_.at(nome);
    if (destino.sorte == Sorte::impostate && !destino.voci.empty()) {
        return destino.voci.front().inizio;
    }
    const auto voce = esame.primaVoce.find(nome);
    return voce == esame.primaVoce.end() ? -1 : esame.dimensione + static_cast<long long>(voce->second);
}

std::string Modifiche::Rifiuto(Esame& esame) const
{
    // An entry on a pair's value line: the first in the file.
    const auto storta = std::find_if(esame.posti.begin(), esame.posti.end(),
                                     [](const DiNome& di) { return di.posto->riga % 2 == 0; });
    if (storta != esame.posti.end()) {
        return Citato(*storta->nome) + " is, at line " + std::to_string(storta->posto->riga)
               + ", the value of "
               + Citato(Nominata(esame.vecchio, InizioDellaRigaPrima(esame.vecchio, storta->posto->inizio)))
               + " (a value equal to the name, or lines out of pairs from a torn piece of a killed writer "
                 "or a hand edit)";
    }
    std::string perche = RifiutoDeiValori(esame);
    if (perche.empty()) {
        perche = RifiutoInCoda(esame);
    }
    if (perche.empty()) {
        perche = RifiutoDellInizio(esame);
    }
    if (perche.empty()) {
        perche = RifiutoDelVuoto(esame);
    }
    return perche;
}

std::string Modifiche::RifiutoDeiValori(Esame& esame) const
{
    std::map<std::string, Cercato> daCercare; // texts no step changes, and the first place one goes
    for (const Posa& posa : esame.pose) {
        if (posa.testo == *posa.nome || !NomeTrovabile(posa.testo.c_str())) {
            continue;
        }
        const auto cambiato = nomi_.find(posa.testo);
        if (cambiato != nomi_.end() && cambiato->second.sorte != Sorte::intatte) {
            const long long atteso = Atteso(esame, posa.testo);
            // A value set after the name was removed may name it, as a
            // set made then would.
            if (atteso < 0 && nomi_.at(*posa.nome).passo > cambiato->second.passo) {
                continue;
            }
            if (atteso < 0 || atteso > posa.inizio) {
                return std::string("the new value ") + Citato(posa.testo) + " of " + Citato(*posa.nome)
                       + " is a name that this change " + (atteso < 0 ? "removes" : "sets")
                       + ", which a lookup would then find in " + Citato(*posa.nome) + "'s value line first";
            }
        } else {
            const auto [cercato, nuovo] = daCercare.emplace(posa.testo, Cercato{posa.inizio, posa.nome});
            if (!nuovo && posa.inizio < cercato->second.da) {
                cercato->second = {posa.inizio, posa.nome};
            }
        }
    }
    Vecchio& vecchio = esame.vecchio;
    for (const auto& [testo, cercato] : daCercare) {
        // Found first at a pair's name line after the new value line, it is
        // a sound name that the new line would come before.
        long long trovato = -1;
        long long suaRiga = 0;
        if (esame.ricerca) {
            const std::vector<Riga>& uguali = esame.ricerca->Trovate(testo);
            if (!uguali.empty() && uguali.front().inizio >= cercato.da) {
                trovato = uguali.front().inizio;
                suaRiga = uguali.front().numero;
            }
        } else {
            trovato = PrimaRigaDelNome(vecchio, cercato.da, testo.c_str());
            long long capi = 0;
            if (trovato >= 0 && trovato < esame.dimensione
                && PrimaRigaDelNome(vecchio, 0, testo.c_str(), &capi) != trovato) {
                trovato = -1;
            }
            suaRiga = 1 + capi;
        }
        if (vecchio.Errore() != 0) {
            return {};
        }
        if (trovato >= 0 && trovato < esame.dimensione && suaRiga % 2 == 1) {
            return std::string("the new value ") + Citato(testo) + " is the name of the entry at line "
                   + std::to_string(suaRiga) + ", which a lookup would then find in " + Citato(*cercato.nome)
                   + "'s value line first";
        }
    }
    return {};
}

std::string Modifiche::RifiutoInCoda(const Esame& esame) const
{
    // The appended lines, for the names found there or nowhere.
    for (const auto& [nome, destino] : nomi_) {
        if (destino.sorte == Sorte::intatte) {
            continue;
        }
        const long long atteso = Atteso(esame, nome);
        if (atteso >= 0 && atteso < esame.dimensione) {
            continue;
        }
        // Where the name is removed, the entries appended by later steps
        // may name it, as they would made then.
        const auto uguali = esame.righeUguali.find(nome);
        if (uguali == esame.righeUguali.end()) {
            continue;
        }
        const std::size_t suoPasso = destino.passo;
        const auto prima = std::find_if(uguali->second.begin(), uguali->second.end(), [&](std::size_t riga) {
            return atteso >= 0 || coda_[esame.diQuale[riga]].passo <= suoPasso;
        });
        if (prima == uguali->second.end()) {
            continue;
        }
        const std::size_t posto = *prima;
        if (atteso >= 0 && esame.primaRiga[static_cast<std::size_t>(atteso - esame.dimensione)] == posto) {
            continue; // its own entry's name line
        }
        const InCoda& altra = coda_[esame.diQuale[posto]];
        return std::string("the entry of ") + Citato(altra.nome) + " that this change appends holds the line "
               + Citato(nome) + ", which a lookup of it would then find "
               + (atteso < 0 ? "where this change removes it" : "before the entry this change gives it");
    }
    return {};
}

std::string Modifiche::RifiutoDellInizio(Esame& esame) const
{
    // A line that a removal brings to the file's start.
    if (esame.tagli.empty() || Marca(esame.vecchio, 0)) {
        return {};
    }
    long long inizio = 0;
    const Taglio* ultimo = nullptr;
    for (const Taglio& taglio : esame.tagli) {
        if (taglio.da != inizio || !taglio.alPosto.empty()) {
            break;
        }
        inizio = taglio.a;
        ultimo = &taglio;
    }
    if (ultimo != nullptr && inizio < esame.dimensione && Marca(esame.vecchio, inizio)) {
        return std::string("removing ") + Citato(*ultimo->nome) + " would bring line "
               + std::to_string(ultimo->riga + 2)
               + " to the file's start, where its first bytes would be taken for a byte-order mark";
    }
    return {};
}

std::string Modifiche::RifiutoDelVuoto(Esame& esame) const
{
    // The empty name, removed, which a lookup finds in the empty line after
    // a last line end, and in an empty file.
    const auto vuoto = nomi_.find("");
    if (vuoto == nomi_.end() || vuoto->second.sorte != Sorte::tolte || Atteso(esame, "") >= 0
        || (vuoto->second.voci.empty() && std::none_of(tolti_.begin(), tolti_.end(), [](const Tolto& tolto) {
                return tolto.nome.empty() && tolto.certo;
            }))) {
        return {};
    }
    bool niente = false;
    const char ultimo = UltimoByte(esame, niente);
    const bool aggiunte = std::any_of(coda_.begin(), coda_.end(), [&](const InCoda& voce) {
        return Scritta(voce) && voce.passo < vuoto->second.passo;
    });
    if (aggiunte || niente || ultimo == '\n') {
        return "a lookup of the empty name would still find the empty line that ends the file";
    }
    return {};
}

char Modifiche::UltimoByte(Esame& esame, bool& niente)
{
    long long fine = esame.dimensione;
    for (auto taglio = esame.tagli.rbegin(); taglio != esame.tagli.rend() && taglio->a == fine; ++taglio) {
        if (!taglio->alPosto.empty()) {
            return '\n';
        }
        fine = taglio->da;
    }
    niente = fine == 0;
    char ultimo = '\0';
    if (!niente) {
        esame.vecchio.Riavvolgi(fine - 1);
        esame.vecchio.Leggi(&ultimo, 1);
    }
    return ultimo;
}

Resoconto Modifiche::Scrivi(Esame& esame)
{
    if (esame.tagli.empty()) {
        const bool soloTolti = !tolti_.empty() && tolti_.size() == passi_;
        if (esame.coda.empty()) {
            return sostituzione_.Concludi(false, !(soloTolti && mancanti_.size() == tolti_.size()), {});
        }
        return sostituzione_.Concludi(false, false, esame.coda); // one append
    }
    Nuovo& nuovo = sostituzione_.FileNuovo();
    nuovo.Inizia();
    long long da = 0;
    long long scritti = 0;
    for (const Taglio& taglio : esame.tagli) {
        nuovo.Copia(esame.vecchio, da, taglio.da - da);
        nuovo.Scrivi(taglio.alPosto.data(), taglio.alPosto.size());
        scritti += taglio.da - da + static_cast<long long>(taglio.alPosto.size());
        da = taglio.a;
    }
    nuovo.Copia(esame.vecchio, da, esame.dimensione - da);
    scritti += esame.dimensione - da;
    if (!esame.coda.empty()) {
        bool niente = false;
        const char ultimo = UltimoByte(esame, niente);
        const std::size_t inizio = InizioDellaVoce(scritti, true, ultimo);
        nuovo.Scrivi(esame.coda.data() + inizio, esame.coda.size() - inizio);
    }
    return sostituzione_.Concludi(false, false, {});
}

Resoconto CambiaVoce(const char* percorso, const char* nome, const std::string* valore, std::string& perche)
{
    if (!NomeTrovabile(nome)) {
        return {Resoconto::Come::assente, 0};
    }
    Modifiche modifiche(percorso, valore != nullptr);
    if (modifiche.Apertura().come != Resoconto::Come::fatto) {
        return modifiche.Apertura();
    }
    if (valore != nullptr) {
        modifiche.Imposta(nome, *valore);
    } else {
        modifiche.Togli(nome);
    }
    return modifiche.Concludi(perche);
}

} // namespace filesTesto::interno
