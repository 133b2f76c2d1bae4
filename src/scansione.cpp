// How a lookup finds its line.
//
// A whole line equal to the name is the name framed by line ends, so the
// scan looks for that framed text in the file, with a line end put before
// its start and after its end: the first and last lines are then framed like
// any other, and a file that ends with a line end ends with an empty line.
// This keeps every rule of a line-by-line scan: the first match wins, an
// overlong line is never matched, and a line holding a byte such as NUL is
// compared in full.
//
// A line ends at LF, and one CR right before that LF is not part of it, so
// a store written with CR LF line ends reads as one written with LF: the
// framed text's closing line end matches an LF or a CR LF. A UTF-8
// byte-order mark at the very start of the file is not part of the first
// line: the line end put before the file goes after it.
//
// The file is read into a window (finestra.h), 256 KiB at a time, the first
// read 8 KiB, so that small files cost one read. Every place and every
// piece of the window is counted from the window's first byte. The probe
// policy (sonde.h) chooses three places of the framed name to probe; a
// place of the window is a candidate if the three bytes at those distances
// from it are the name's bytes there. The search, here:
//  - Summaries (riassunti.h). A place's difference is the three probed bytes
//    XORed with the expected ones and ORed together: 0 only at a
//    candidate. The window is cut into pieces of 16 rows of 16 places, and
//    16 bytes summarise each whole piece: lane j is 0 if some row holds a
//    candidate at that lane, 0xFF if none does. Each window is put where
//    the first probe's bytes of every piece start on a 64-byte boundary,
//    so that those loads never straddle two cache lines.
//  - Confirming. A word at a time finds the next summary that holds a 0.
//    The differences of that piece's 256 places are worked out again, all at once,
//    and memchr finds their zeros in the file's order; each is compared in
//    full with the framed text, and the first that is equal is the match.
//    The places after the last whole piece, fewer than 256, are searched
//    the same way without a summary, so a small file costs no summary.
//    Each false candidate goes to the policy, which may then call for a
//    try of other probes; the search counts the candidates of each for it,
//    and summarises the rest of the window again if they moved.
//
// A lookup takes no lock, so that readers never hold writers off. The file
// only grows while it is read (a write becomes visible to readers a page at
// a time), so a scan sees a prefix of it: a name line and a value line that
// end at a real line end are whole. Only a match or a value that the end of
// the file closed may belong to an entry still being written; then alone
// the scan is done once more, from the start (the file may have been
// emptied meanwhile), under the writers' lock taken shared.
//
// CreaFile empties the file in place, under the writers' lock, and writers
// then fill it again, so a scan that reads the file in several stretches
// may take its first from the old file and the rest from the new one, and
// find a value that neither held. The read loop tells (see
// Riscrittura::Riscritto): a read that ended before the size seen at the
// open, or a first stretch that is no longer what the file starts with.
// Then too the scan is done again under the lock, which the emptying
// waits for.
#include "scansione.h"

#include "finestra.h"
#include "piattaforma.h"
#include "riassunti.h"
#include "righe.h"
#include "riscrittura.h"
#include "sonde.h"

#include <algorithm>
#include <cstring>

namespace filesTesto::interno {

namespace {

// One summary of 16 bytes for each piece of the window.
unsigned char riassunto[(dimensioneArea + dimensionePezzo - 1) / dimensionePezzo * corsie];

#ifdef FILESTESTO_CONTATORI
unsigned long long confronti = 0;
unsigned long secondeLetture = 0;
#endif

// How many whole pieces of places where a match may start the window's
// first n bytes hold, for a match that needs `ampiezza` bytes.
std::size_t PezziInteri(std::size_t n, std::size_t ampiezza)
{
    return n < ampiezza ? 0 : (n - ampiezza + 1) / dimensionePezzo;
}

// What a scan found.
enum class Esito {
    assente,    // no line matched
    definitivo, // nothing the file's end closed: the match and its value end at line ends, or the
                // value line runs past massimo
    allaFine,   // the end of the file closed the match or its value
    riscritto,  // the file was emptied and written again while it was read
};

// What a scan found: how it ended, and the entry found (none where it ended
// assente), as the file held its bytes: the name line and the part of the
// value line that was looked at, with their line ends, from the offset
// `scostamento` in the file. The bytes are the scan's, for as long as it
// lives.
struct Trovata {
    Esito esito;
    const char* voce;
    std::size_t lunghezza;
    long long scostamento;
};

// The read file as the window's source, each read shown to the rewrite
// check.
class SorgenteFile final : public Sorgente {
public:
    SorgenteFile(FileLetto& file, Riscrittura& riscrittura) : file_(file), riscrittura_(riscrittura) {}
    std::size_t Leggi(char* dove, std::size_t voluti, bool& finito) override
    {
        const std::size_t presi = file_.Leggi(dove, voluti, finito);
        riscrittura_.Letto(file_, dove, presi, finito);
        return presi;
    }
    long long Letti() const override { return file_.Letti(); }

private:
    FileLetto& file_;
    Riscrittura& riscrittura_;
};

// One lookup's search of a source for a framed name, over its window and
// with its probe policy, for which it counts candidates.
class Scansione final : private Conteggio {
public:
    // voce_ is written when an entry is found.
    // cppcheck-suppress uninitMemberVar
    Scansione(Sorgente& sorgente, const char* incorniciato, std::size_t m, bool dallInizio = true)
        : finestra_(sorgente, dallInizio), politica_(incorniciato, m), incorniciato_(incorniciato), m_(m),
          nomeConCR_(m >= 3 && incorniciato[m - 2] == '\r')
    {
    }

    // Finds the first line equal to the name, and copies the line after
    // it into valore; see CercaValore.
    Trovata Cerca(char* valore, std::size_t massimo);
    // Where the first line equal to the name starts, from the source's
    // start; -1 if none does.
    long long PrimaRiga()
    {
        const char* const trovato = TrovaNome();
        return trovato != nullptr ? finestra_.Scostamento(trovato) + 1 : -1;
    }

private:
    // How many lanes of `pezzi` pieces from `primo` hold a candidate for
    // these probes. The span is summarised 16 pieces at a time, into an
    // area of its own, so that counting stops soon after it reaches
    // `limite` and leaves the window's summaries as they are.
    std::size_t Candidati(const Sonde& sonde, std::size_t primo, std::size_t pezzi,
                          std::size_t limite) const override;
    // Where the window starts for the current probes: where the pieces of
    // the first probe's bytes fall on 64-byte boundaries, so that its loads
    // never straddle two cache lines. A move within a window leaves it
    // where it is.
    std::size_t Inizio() const
    {
        return (allineamento - politica_.Attuali().indice[0] % allineamento) % allineamento;
    }
    // The bytes from a place that decide a match there: the framed name,
    // and after a CR in its closing place, the byte after it. At the end of
    // the file the window's own line end closes the last line.
    std::size_t Ampiezza() const { return finestra_.Finita() ? m_ : m_ + 1; }
    bool Chiude(const char* capo) const;
    // The place of the first line equal to the name, window after window,
    // or nullptr.
    const char* TrovaNome();
    // Copies the value line after the name found at `trovato`, and the
    // entry's bytes.
    Trovata CopiaValore(const char* trovato, char* valore, std::size_t massimo);
    const char* CercaNellaFinestra();
    const char* CercaNegliInizi(std::size_t primo, std::size_t inizi);

    Finestra finestra_;
    Politica politica_;
    const char* incorniciato_; // the framed name, m_ bytes
    std::size_t m_;
    bool nomeConCR_; // the name ends in CR, so only a CR LF, or the file's end, closes it
    char voce_[postiMassimi + 1 + lunghezzaNumero + 1];
};

std::size_t Scansione::Candidati(const Sonde& sonde, std::size_t primo, std::size_t pezzi,
                                 std::size_t limite) const
{
    return ContaCandidati(finestra_.Dati(), sonde, primo, pezzi, limite);
}

// Whether the closing place of a framed name, capo, ends its line there:
// an LF, or a CR before an LF that the file holds. A name that ends in CR
// is only closed by a CR LF, since the CR before an LF is not part of the
// line, or by the end of the file after it.
bool Scansione::Chiude(const char* capo) const
{
    if (*capo == '\n') {
        return !nomeConCR_ || finestra_.CapoMessoDopo(capo);
    }
    return *capo == '\r' && capo[1] == '\n' && !finestra_.CapoMessoDopo(capo + 1);
}

// The first of the `inizi` starts of the window from `primo` that holds
// the framed name, or nullptr: Differenze for each place, whole rows at a time,
// then each 0 in the file's order, compared in full; a false one goes to
// the policy.
const char* Scansione::CercaNegliInizi(std::size_t primo, std::size_t inizi)
{
    unsigned char differenze[dimensionePezzo];
    Differenze(finestra_.Dati(), politica_.Attuali(), primo, inizi, differenze);
    for (std::size_t i = 0; i < inizi; ++i) {
        const void* const zero = std::memchr(differenze + i, 0, inizi - i);
        if (zero == nullptr) {
            break;
        }
        i = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - differenze);
        const char* const candidato = finestra_.Dati() + primo + i;
#ifdef FILESTESTO_CONTATORI
        ++confronti;
#endif
        if (std::memcmp(candidato, incorniciato_, m_ - 1) == 0 && Chiude(candidato + m_ - 1)) {
            return candidato;
        }
        politica_.Falso(candidato, (primo + i) / dimensionePezzo);
    }
    return nullptr;
}

// The first place in the window where the framed name is found, or
// nullptr. The whole pieces are summarised and those whose summary holds a
// 0 are searched; the places after them, fewer than a piece, are searched
// directly. Once the policy calls for a try, the probes may move at once,
// and the pieces still to be searched are summarised again with them: a
// window in which nearly every line is a candidate costs a few hundred,
// not thousands.
const char* Scansione::CercaNellaFinestra()
{
    const std::size_t ampiezza = Ampiezza();
    const std::size_t lunghezza = finestra_.Lunghezza();
    if (lunghezza < ampiezza) {
        return nullptr;
    }
    const std::size_t inizi = lunghezza - ampiezza + 1;
    const std::size_t pezzi = PezziInteri(lunghezza, ampiezza);
    // A small file has no whole piece, and costs no call to summarise none.
    if (pezzi > 0) {
        Riassumi(finestra_.Dati(), politica_.Attuali(), 0, pezzi, riassunto);
    }
    for (std::size_t pezzo = 0; pezzo < pezzi;) {
        pezzo = PezzoConCandidato(riassunto, pezzo, pezzi);
        if (pezzo == pezzi) {
            break;
        }
        const char* const trovato = CercaNegliInizi(pezzo * dimensionePezzo, dimensionePezzo);
        if (trovato != nullptr) {
            return trovato;
        }
        ++pezzo;
        if (politica_.VuoleProvare() && politica_.Prova(*this, pezzi) && pezzo < pezzi) {
            Riassumi(finestra_.Dati(), politica_.Attuali(), pezzo, pezzi - pezzo, riassunto + pezzo * corsie);
        }
    }
    return CercaNegliInizi(pezzi * dimensionePezzo, inizi % dimensionePezzo);
}

Trovata Scansione::Cerca(char* valore, std::size_t massimo)
{
    const char* const trovato = TrovaNome();
    if (trovato == nullptr) {
        return {Esito::assente, nullptr, 0, 0};
    }
    return CopiaValore(trovato, valore, massimo);
}

const char* Scansione::TrovaNome()
{
    finestra_.Inizia(Inizio());
    for (;;) {
        const char* const trovato = CercaNellaFinestra();
        if (trovato != nullptr || finestra_.Finita()) {
            return trovato;
        }
        politica_.FineFinestra();
        // The places in the last m bytes were not searched: keep them, or
        // the whole window if a first short read brought fewer.
        finestra_.Avanza(std::min(finestra_.Lunghezza(), m_), Inizio());
    }
}

Trovata Scansione::CopiaValore(const char* trovato, char* valore, std::size_t massimo)
{
    bool allaFine = finestra_.CapoMessoDopo(trovato + m_ - 1);
    // The entry from its name, or from the line end before it where that is
    // the file's.
    const char* const daCopiare = finestra_.CapoMessoPrima(trovato) ? trovato + 1 : trovato;
    const long long scostamento = finestra_.Scostamento(daCopiare);

    // The value line, which may go on in the stretches that follow; they
    // are read into the window from its first byte. One byte more than the
    // value's room is looked at, so that a line of massimo characters and a
    // CR LF ends there.
    const char* p = trovato + m_ + static_cast<std::size_t>(trovato[m_ - 1] == '\r');
    std::size_t lunghezza = static_cast<std::size_t>(p - daCopiare);
    std::memcpy(voce_, daCopiare, lunghezza);
    std::size_t visti = 0; // bytes of the value line looked at
    std::size_t copiati = 0;
    const char* capo = nullptr;
    for (;;) {
        const auto disponibili = static_cast<std::size_t>(finestra_.Dati() + finestra_.Lunghezza() - p);
        const std::size_t cercati = std::min(disponibili, massimo + 1 - visti);
        capo = static_cast<const char*>(std::memchr(p, '\n', cercati));
        const std::size_t fino = capo != nullptr ? static_cast<std::size_t>(capo - p) : cercati;
        const std::size_t presi = std::min(fino, massimo - copiati);
        std::memcpy(valore + copiati, p, presi);
        std::memcpy(voce_ + lunghezza + copiati, p, presi);
        copiati += presi;
        visti += fino;
        if (capo != nullptr || visti > massimo || finestra_.Finita()) {
            break;
        }
        finestra_.Prosegui();
        p = finestra_.Dati();
    }
    lunghezza += copiati;
    // A line end found within massimo + 1 bytes: the whole line was copied.
    if (capo != nullptr) {
        if (finestra_.CapoMessoDopo(capo)) {
            allaFine = true;
        } else {
            voce_[lunghezza++] = '\n';
            if (copiati > 0 && valore[copiati - 1] == '\r') {
                --copiati;
            }
        }
    }
    valore[copiati] = '\0';
    return {allaFine ? Esito::allaFine : Esito::definitivo, voce_, lunghezza, scostamento};
}

// Opens the file and scans it; see CercaValore. A read that failed gives
// nothing: what came before it is not the file. A file emptied and written
// again while it was read may have given the scan some bytes of each.
// Why the file gave nothing goes to `resoconto`.
Esito ApriEScandisci(const char* percorso, const char* incorniciato, std::size_t m, char* valore,
                     std::size_t massimo, Resoconto& resoconto)
{
    FileLetto file(percorso);
    if (!file.Aperto()) {
        resoconto = file.Apertura();
        return Esito::assente;
    }
    Riscrittura riscrittura;
    SorgenteFile sorgente(file, riscrittura);
    Scansione scansione(sorgente, incorniciato, m);
    const Trovata trovata = scansione.Cerca(valore, massimo);
    if (file.Errore() != 0) {
        resoconto = {Resoconto::Come::nonRiuscito, file.Errore()};
        return Esito::assente;
    }
    resoconto = {trovata.esito == Esito::assente ? Resoconto::Come::assente : Resoconto::Come::fatto, 0};
    if (trovata.esito == Esito::allaFine) {
        return trovata.esito;
    }
    return riscrittura.Riscritto(file, trovata.scostamento, trovata.voce, trovata.lunghezza)
               ? Esito::riscritto
               : trovata.esito;
}

} // namespace

#ifdef FILESTESTO_CONTATORI
unsigned long SecondeLetture()
{
    return secondeLetture;
}

unsigned long long Confronti()
{
    return confronti;
}

#endif

namespace {

// The old file of a change as a window's source, from where its reads are;
// where asked (`conta`), it counts the LFs of what it reads, while they
// are at hand.
class SorgenteVecchio final : public Sorgente {
public:
    SorgenteVecchio(Vecchio& vecchio, bool conta) : vecchio_(vecchio), conta_(conta) {}
    std::size_t Leggi(char* dove, std::size_t voluti, bool& finito) override
    {
        std::size_t presi = 0;
        finito = false;
        while (presi < voluti) {
            const std::size_t fatti = vecchio_.Leggi(dove + presi, voluti - presi);
            if (fatti == 0) {
                finito = true;
                break;
            }
            presi += fatti;
        }
        if (conta_) {
            ultima_ = letti_;
            capiPrima_ = capi_;
            capi_ += static_cast<long long>(ContaCapi({dove, presi}));
        }
        letti_ += static_cast<long long>(presi);
        return presi;
    }
    long long Letti() const override { return letti_; }
    // How many LFs the bytes read hold before `fino`, a place in them:
    // those of the reads before the one that brought it, and those of its
    // read up to it, or less those from it to that read, read again.
    long long CapiPrima(long long da, long long fino)
    {
        return fino >= ultima_ ? capiPrima_ + CapiTra(vecchio_, da + ultima_, da + fino)
                               : capiPrima_ - CapiTra(vecchio_, da + fino, da + ultima_);
    }

private:
    Vecchio& vecchio_;
    long long letti_ = 0;
    bool conta_;
    long long ultima_ = 0;    // where the last read started
    long long capiPrima_ = 0; // the LFs before it
    long long capi_ = 0;      // the LFs of all the reads
};

// nome framed by line ends into incorniciato (room for 100), its length in
// m; false for a name that no line can match.
bool Incornicia(const char* nome, char* incorniciato, std::size_t& m)
{
    if (!NomeTrovabile(nome)) {
        return false;
    }
    const std::size_t lunghezza = std::strlen(nome);
    incorniciato[0] = '\n';
    std::copy_n(nome, lunghezza, incorniciato + 1);
    incorniciato[lunghezza + 1] = '\n';
    m = lunghezza + 2;
    return true;
}

} // namespace

bool NomeTrovabile(const char* nome)
{
    return std::strlen(nome) <= lunghezzaNome && std::strchr(nome, '\n') == nullptr;
}

long long PrimaRigaDelNome(Vecchio& vecchio, long long da, const char* nome, long long* capi)
{
    char incorniciato[postiMassimi];
    std::size_t m = 0;
    if (!Incornicia(nome, incorniciato, m)) {
        return -1;
    }
    vecchio.Riavvolgi(da);
    SorgenteVecchio sorgente(vecchio, capi != nullptr);
    Scansione scansione(sorgente, incorniciato, m, da == 0);
    const long long riga = scansione.PrimaRiga();
    if (riga >= 0 && capi != nullptr) {
        *capi = sorgente.CapiPrima(da, riga);
    }
    return riga < 0 || vecchio.Errore() != 0 ? -1 : da + riga;
}

long long CapiTra(Vecchio& vecchio, long long da, long long a)
{
    long long capi = 0;
    vecchio.Riavvolgi(da);
    char tratto[65536];
    while (da < a) {
        const std::size_t letti =
            vecchio.Leggi(tratto, static_cast<std::size_t>(std::min<long long>(a - da, sizeof tratto)));
        if (letti == 0) {
            break;
        }
        capi += static_cast<long long>(ContaCapi({tratto, letti}));
        da += static_cast<long long>(letti);
    }
    return capi;
}

Resoconto CercaValore(const char* percorso, const char* nome, char* valore, std::size_t massimo)
{
    // The name framed by line ends; not a C text.
    char incorniciato[postiMassimi];
    std::size_t m = 0;
    if (massimo > lunghezzaNumero || !Incornicia(nome, incorniciato, m)) {
        return {Resoconto::Come::assente, 0};
    }

    Resoconto resoconto{Resoconto::Come::assente, 0};
    const Esito esito = ApriEScandisci(percorso, incorniciato, m, valore, massimo, resoconto);
    if (esito == Esito::allaFine || esito == Esito::riscritto) {
        // Under the lock no writer of this store is half way through an
        // entry and no emptying can come, so what this scan finds is whole
        // (or a fragment that a writer left when it died, as a line-by-line
        // scan would see it), and all of one file.
#ifdef FILESTESTO_CONTATORI
        ++secondeLetture;
#endif
        const LucchettoCondiviso condiviso(percorso);
        ApriEScandisci(percorso, incorniciato, m, valore, massimo, resoconto);
    }
    return resoconto;
}

} // namespace filesTesto::interno
