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
// The file is read into a window, 256 KiB at a time (the first read is 8
// KiB, so that small files cost one read). In the window:
//  - Probes. Three places of the framed text are probed, at first the
//    name's first character and its last two. A place of the window is a
//    candidate if the three bytes at those distances from it are the
//    name's bytes there.
//  - Summaries. A place's value is the three probed bytes XORed with the
//    expected ones and ORed together: 0 only at a candidate. The window
//    is cut into pieces of 16 rows of 16 places, and 16 bytes summarise
//    each whole piece: lane j holds the smallest value of the rows at
//    that lane, so it is 0 only if some row holds a candidate there. With
//    GCC and Clang, on a processor with 16-byte vectors, a row is worked
//    out with their vector types, 16 places at once, in every build;
//    other compilers and processors, or a build with
//    FILESTESTO_CICLO_SEMPLICE defined, get a plain loop of fixed counts
//    and no branches, which an optimiser may vectorise. Each window is
//    put where the first probe's bytes of every row start on a 16-byte
//    boundary, so that those loads never straddle two cache lines.
//  - Confirming. One memchr finds the next summary byte that is 0. The
//    values of that piece's 256 places are worked out again, all at once,
//    and memchr finds their zeros in the file's order; each is compared in
//    full with the framed text, and the first that is equal is the match.
//    The places after the last whole piece, fewer than 256, are searched
//    the same way without a summary, so a small file costs no summary.
//  - Moving the probes. A candidate that differs is a false candidate. From
//    the 17th of a window on, unless a try failed lately, the scan counts
//    at which places they differed and which bytes they held there. At the
//    48th it weighs moving the probes to the places that told them apart,
//    tries the moves on the stretch where those candidates were, makes the
//    best one if it halves the candidates there (see Prova), and goes on
//    with the rest of the window.
//
// A lookup takes no lock, so that readers never hold writers off. The file
// only grows while it is read (a write becomes visible to readers a page at
// a time), so a scan sees a prefix of it: a name line and a value line that
// end at a real line end are whole. Only a match or a value that the end of
// the file closed may belong to an entry still being written; then alone
// the scan is done once more, from the start (the file may have been
// emptied meanwhile), under the writers' lock taken shared.
#include "scansione.h"

#include "piattaforma.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace filesTesto::interno {

namespace {

// 262144: blocks large enough that a scan costs few system calls, small
// enough to stay in the processor's second-level cache while searched.
constexpr std::size_t dimensioneBlocco = 262144;
// 8192: the first read, enough for a small file or an entry near the
// start, little to copy when the match comes early in a large file.
constexpr std::size_t primaLettura = 8192;
// 16: places side by side in a summary, as wide as the processor's vectors
// on every target this builds for.
constexpr std::size_t corsie = 16;
// 16 rows of 16 places: a piece of 256 places is summarised in 16 bytes,
// few enough to look through at almost no cost, and a piece that holds a
// candidate costs little to check.
constexpr std::size_t righe = 16;
constexpr std::size_t dimensionePezzo = corsie * righe;
// 16 and 32: the false candidates of a window that are counted for a move
// are the 17th to the 48th. A window with fewer costs no counting. The 48th
// calls for a try at once, rather than at the window's end: probes that let
// every line through cost thousands of candidates a window. More counted
// candidates tell the moves apart no better, and make every try later
// (with 256 the benchmark's stores let four times as many through).
constexpr unsigned falsiIgnorati = 16;
constexpr unsigned falsiContati = 32;
// 16 pieces (4 KiB): how much of a stretch a try summarises before it
// looks whether a move has let through too many candidates to be chosen.
constexpr std::size_t pezziPerConto = 16;
// 64 pieces (16 KiB): the stretch on which a move is tried first; it
// doubles while it holds fewer than 8 candidates.
constexpr std::size_t pezziDiProva = 64;
// 8: candidates that the probes must have let through on that stretch for a
// try to tell anything; fewer say more about chance than about the probes.
constexpr std::size_t provaMinima = 8;
// 8: different bytes at a place that make it as good as can be (see
// Punteggio).
constexpr unsigned diversiBastano = 8;
// 64 windows (16 MiB): the longest wait between tries that did not help, so
// that a file on which no probes do well costs one try in 64 windows.
constexpr unsigned pausaMassima = 64;

// The scan's window: up to 15 bytes before it (see Inizio), up to 99 bytes
// kept from the previous block (a match may start in them), one block, the
// line end that closes the file's last line, and room for the probes of the
// last row, which may run 15 places past the last place where a match may
// start.
alignas(corsie) char blocco[corsie - 1 + lunghezzaNome + 1 + dimensioneBlocco + 1 + corsie];
// Where the window starts in blocco; its places are counted from there.
std::size_t inizio = 0;
// One summary of 16 bytes for each piece of the window.
unsigned char riassunto[(sizeof blocco + dimensionePezzo - 1) / dimensionePezzo * corsie];

// How many places the filter let through to a full comparison, for the
// benchmark.
unsigned long long confronti = 0;

// Three places of the framed name, and the bytes it holds there.
struct Sonde {
    std::size_t posto[3];
    unsigned char byte[3];
};

// What the false candidates of the current window told, and when to try a
// move again.
struct Falsi {
    unsigned quanti;                            // false candidates in this window
    std::size_t primoPezzo;                     // the piece of the first one counted
    unsigned scarti[lunghezzaNome + 2];         // how many counted differed at each place
    unsigned char visti[lunghezzaNome + 2][32]; // the bytes they held there, one bit each
    unsigned diversi[lunghezzaNome + 2];        // how many different bytes that is
    unsigned pausa;                             // windows to wait after the next try that fails
    unsigned attesa;                            // windows still to wait before a try
};

unsigned char Byte(const char* testo, std::size_t posto)
{
    return static_cast<unsigned char>(testo[posto]);
}

// The probes at `posti`.
Sonde SondeA(const char* modello, const std::size_t (&posti)[3])
{
    Sonde sonde{};
    for (std::size_t k = 0; k < 3; ++k) {
        sonde.posto[k] = posti[k];
        sonde.byte[k] = Byte(modello, posti[k]);
    }
    return sonde;
}

// The first probes: the name's first character and its last two, the bytes
// in which names are most likely to differ. A name shorter than three
// characters takes the line ends around it too.
Sonde PrimeSonde(const char* modello, std::size_t m)
{
    const bool lungo = m >= 5;
    return SondeA(modello, {lungo ? 1U : 0U, lungo ? m - 3 : 1U, lungo ? m - 2 : m - 1});
}

// GCC's and Clang's vector types, where the processor has 16-byte vectors
// (SSE2, NEON, AltiVec), unless a build asks for the plain loop. Without
// them (an i686 build, say) the compilers would make the vectors of
// scalar code, and warn that such a build passes them differently.
#if defined(__GNUC__) && !defined(FILESTESTO_CICLO_SEMPLICE)                                                 \
    && (defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__))
#define FILESTESTO_VETTORI 1
// One row of a piece's places. The functions that make rows are always
// inlined: a call per row, which GCC makes at -Os, costs more than the row.
using Vettore = unsigned char __attribute__((vector_size(corsie)));

__attribute__((always_inline)) inline Vettore Carica(const unsigned char* dove)
{
    Vettore v;
    std::memcpy(&v, dove, sizeof v);
    return v;
}

__attribute__((always_inline)) inline Vettore Ripetuto(unsigned char byte)
{
    return Vettore{} + byte;
}
#endif

// The probes as the scan applies them to the window: Valore(i) is
// (a ^ A) | (b ^ B) | (c ^ C), where a, b and c are the bytes at the probes'
// distances from place i and A, B and C the bytes the probes expect, so it
// is 0 only if all three hold. Pointers into the window as it is, not
// parameters that might alias the summaries, so that the plain loops that
// use it may vectorise.
struct Filtro {
    explicit Filtro(const Sonde& sonde)
        : a(reinterpret_cast<const unsigned char*>(blocco) + inizio + sonde.posto[0]),
          b(reinterpret_cast<const unsigned char*>(blocco) + inizio + sonde.posto[1]),
          c(reinterpret_cast<const unsigned char*>(blocco) + inizio + sonde.posto[2]), sa(sonde.byte[0]),
          sb(sonde.byte[1]), sc(sonde.byte[2])
    {
    }
    unsigned char Valore(std::size_t i) const
    {
        return static_cast<unsigned char>((a[i] ^ sa) | (b[i] ^ sb) | (c[i] ^ sc));
    }
#ifdef FILESTESTO_VETTORI
    // Valore of the 16 places from i.
    __attribute__((always_inline)) Vettore Riga(std::size_t i) const
    {
        return (Carica(a + i) ^ Ripetuto(sa)) | (Carica(b + i) ^ Ripetuto(sb))
               | (Carica(c + i) ^ Ripetuto(sc));
    }
#endif
    const unsigned char* a;
    const unsigned char* b;
    const unsigned char* c;
    unsigned char sa;
    unsigned char sb;
    unsigned char sc;
};

// How many whole pieces of places where a match may start the window's
// first n bytes hold.
std::size_t PezziInteri(std::size_t n, std::size_t m)
{
    return n < m ? 0 : (n - m + 1) / dimensionePezzo;
}

// Summarises `pezzi` whole pieces of the window from `primo`: lane j of a
// piece's summary is the smallest Valore over the piece's rows at lane j,
// so 0 only if some row holds a candidate there.
void Riassumi(std::size_t primo, std::size_t pezzi, const Sonde& sonde)
{
    const Filtro filtro(sonde);
    for (std::size_t k = primo; k < primo + pezzi; ++k) {
#ifdef FILESTESTO_VETTORI
        Vettore minimo = Ripetuto(0xFF);
        for (std::size_t r = 0; r < righe; ++r) {
            const Vettore v = filtro.Riga(k * dimensionePezzo + r * corsie);
            minimo = v < minimo ? v : minimo;
        }
        std::memcpy(riassunto + k * corsie, &minimo, corsie);
#else
        // The row is a loop of its own: with the two loops written one in
        // the other, GCC 12 at -O3 unrolls both and vectorises what is left
        // badly.
        unsigned char minimo[corsie];
        std::fill(std::begin(minimo), std::end(minimo), static_cast<unsigned char>(0xFF));
        const auto riga = [&](std::size_t base) {
            for (std::size_t j = 0; j < corsie; ++j) {
                const unsigned char v = filtro.Valore(base + j);
                minimo[j] = v < minimo[j] ? v : minimo[j];
            }
        };
        for (std::size_t r = 0; r < righe; ++r) {
            riga(k * dimensionePezzo + r * corsie);
        }
        std::memcpy(riassunto + k * corsie, minimo, corsie);
#endif
    }
}

// How many lanes of `pezzi` pieces from `primo` hold a candidate for these
// probes: how weak they are on that stretch of the file. Counting stops
// once it reaches `limite`, past which the count makes no difference; the
// stretch is summarised 16 pieces at a time so that it stops soon after.
std::size_t Candidati(std::size_t primo, std::size_t pezzi, const Sonde& sonde,
                      std::size_t limite = static_cast<std::size_t>(-1))
{
    std::size_t zeri = 0;
    for (std::size_t k = primo; k < primo + pezzi && zeri < limite; k += pezziPerConto) {
        const std::size_t quanti = std::min(pezziPerConto, primo + pezzi - k);
        Riassumi(k, quanti, sonde);
        const unsigned char* const fine = riassunto + (k + quanti) * corsie;
        for (const unsigned char* z = riassunto + k * corsie;
             (z = static_cast<const unsigned char*>(std::memchr(z, 0, static_cast<std::size_t>(fine - z))))
             != nullptr;
             ++z) {
            ++zeri;
        }
    }
    return zeri;
}

// How well a probe at `posto` would tell this file's lines from the framed
// name: how many counted false candidates differed there, weighed by how
// many different bytes they held there, up to 8. A place where they all
// held the same other byte is likely one that changes slowly through the
// file (a high digit of numbered names): it tells them apart here, and
// fails a little further on.
unsigned Punteggio(const Falsi& falsi, std::size_t posto)
{
    return falsi.scarti[posto] * std::min(falsi.diversi[posto], diversiBastano);
}

// What a try did: whether the probes moved, and the piece after the last
// that it summarised with other probes.
struct Tentativo {
    bool spostate;
    std::size_t fine;
};

// The probes may move to the places that told the counted false candidates
// apart from the framed name best. Five moves are weighed: to the three
// best places; to the two best places of the name with the closing line
// end, which ties them to lines of the name's length; and each probe alone
// to the best place. A move may let in lines that the old places kept out,
// so each is tried first on the stretch of the window where the counted
// candidates were, still at hand, and the best is made only if it halves
// the candidates there. After a try that did not help, the next waits twice
// as many windows as the last.
//
// The try summarises a stretch of the window's `pezzi` whole pieces with
// other probes, and says up to where. Probes taken from the name let its
// match through wherever they are, so such a summary costs time if
// searched, never a match.
Tentativo Prova(Sonde& sonde, Falsi& falsi, const char* modello, std::size_t m, std::size_t pezzi)
{
    // The three best places of the framed name, and the two best of the
    // name's own, best first; ties go to the earlier place.
    std::size_t tutti[3] = {0, 1, m - 1};
    std::size_t nome[3] = {1, m >= 4 ? m - 2 : 0, m - 1};
    unsigned puntiTutti[3] = {0, 0, 0};
    unsigned puntiNome[2] = {0, 0};
    for (std::size_t i = 0; i < m; ++i) {
        const unsigned punti = Punteggio(falsi, i);
        std::size_t posto = i;
        unsigned conto = punti;
        for (std::size_t k = 0; k < 3; ++k) {
            if (conto > puntiTutti[k]) {
                std::swap(conto, puntiTutti[k]);
                std::swap(posto, tutti[k]);
            }
        }
        if (i == 0 || i == m - 1) {
            continue;
        }
        posto = i;
        conto = punti;
        for (std::size_t k = 0; k < 2; ++k) {
            if (conto > puntiNome[k]) {
                std::swap(conto, puntiNome[k]);
                std::swap(posto, nome[k]);
            }
        }
    }
    Sonde mosse[5] = {SondeA(modello, tutti), SondeA(modello, nome), sonde, sonde, sonde};
    for (std::size_t k = 0; k < 3; ++k) {
        mosse[2 + k].posto[k] = tutti[0];
        mosse[2 + k].byte[k] = Byte(modello, tutti[0]);
    }
    const std::size_t primo = std::min(falsi.primoPezzo, pezzi);
    std::size_t tratto = std::min(pezzi - primo, pezziDiProva);
    std::size_t ora = Candidati(primo, tratto, sonde);
    // Too few candidates on the stretch to tell anything: it doubles until
    // it holds enough, or reaches the window's end.
    while (ora < provaMinima && tratto < pezzi - primo) {
        const std::size_t altri = std::min(pezzi - primo - tratto, tratto);
        ora += Candidati(primo + tratto, altri, sonde);
        tratto += altri;
    }
    const auto attendi = [&falsi] {
        falsi.pausa = std::min(2 * falsi.pausa, pausaMassima);
        falsi.attesa = falsi.pausa;
    };
    if (ora < provaMinima) {
        // Only the probes as they are summarised the stretch.
        attendi();
        return {false, primo};
    }
    std::size_t meglio = 0;
    std::size_t fewest = ora;
    // A move must leave fewer than half of the candidates, and fewer than
    // the best move so far.
    for (std::size_t k = 0; k < 5; ++k) {
        const std::size_t candidati = Candidati(primo, tratto, mosse[k], std::min(fewest, (ora + 1) / 2));
        if (candidati < fewest) {
            fewest = candidati;
            meglio = k;
        }
    }
    if (2 * fewest >= ora) {
        attendi();
        return {false, primo + tratto};
    }
    sonde = mosse[meglio];
    falsi.pausa = 1;
    return {true, primo + tratto};
}

// At the end of a window: its false candidates are forgotten, and the wait
// after a try that failed is a window shorter.
void FineFinestra(Falsi& falsi)
{
    falsi.attesa -= static_cast<unsigned>(falsi.attesa > 0);
    falsi.quanti = 0;
}

// Compares the place with the framed name in full. False candidates from
// the 17th of the window on are counted for Prova, unless it is waiting
// and will not look at them.
bool Conferma(const char* posto, const char* modello, std::size_t m, Falsi& falsi)
{
    ++confronti;
    if (std::memcmp(posto, modello, m) == 0) {
        return true;
    }
    ++falsi.quanti;
    if (falsi.attesa > 0) {
        return false;
    }
    if (falsi.quanti == falsiIgnorati + 1) {
        falsi.primoPezzo = static_cast<std::size_t>(posto - blocco - inizio) / dimensionePezzo;
        std::fill(std::begin(falsi.scarti), std::end(falsi.scarti), 0U);
        std::memset(falsi.visti, 0, sizeof falsi.visti);
        std::fill(std::begin(falsi.diversi), std::end(falsi.diversi), 0U);
    }
    if (falsi.quanti > falsiIgnorati && falsi.quanti <= falsiIgnorati + falsiContati) {
        for (std::size_t i = 0; i < m; ++i) {
            const unsigned char byte = Byte(posto, i);
            falsi.scarti[i] += static_cast<unsigned>(byte != Byte(modello, i));
            unsigned char& gruppo = falsi.visti[i][byte / 8U];
            const auto bit = static_cast<unsigned char>(1U << (byte % 8U));
            falsi.diversi[i] += static_cast<unsigned>((gruppo & bit) == 0);
            gruppo = static_cast<unsigned char>(gruppo | bit);
        }
    }
    return false;
}

// The first of the `quante` places of the window from `primo` that holds
// the m bytes of modello, or nullptr: Valore for each place, whole rows at
// a time, then each 0 in the file's order, compared in full.
const char* CercaNelTratto(std::size_t primo, std::size_t quante, const Filtro& filtro, const char* modello,
                           std::size_t m, Falsi& falsi)
{
    unsigned char valori[dimensionePezzo];
    for (std::size_t r = 0; r * corsie < quante; ++r) {
#ifdef FILESTESTO_VETTORI
        const Vettore riga = filtro.Riga(primo + r * corsie);
        std::memcpy(valori + r * corsie, &riga, corsie);
#else
        for (std::size_t j = 0; j < corsie; ++j) {
            valori[r * corsie + j] = filtro.Valore(primo + r * corsie + j);
        }
#endif
    }
    for (std::size_t i = 0; i < quante; ++i) {
        const void* const zero = std::memchr(valori + i, 0, quante - i);
        if (zero == nullptr) {
            break;
        }
        i = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - valori);
        const char* const p = blocco + inizio + primo + i;
        if (Conferma(p, modello, m, falsi)) {
            return p;
        }
    }
    return nullptr;
}

// The first place in the window's first n bytes where the m bytes of
// modello are found, or nullptr. The whole pieces are summarised and those
// whose summary holds a 0 are searched; the places after them, fewer than
// a piece, are searched directly. Once all the false candidates that are
// counted have been seen, the probes may move at once (see Prova), and the
// pieces still to be searched are summarised again (only those the try
// summarised, if they did not move): a window in which nearly every line
// is a candidate costs a few hundred, not thousands.
const char* CercaModello(std::size_t n, const char* modello, std::size_t m, Sonde& sonde, Falsi& falsi)
{
    if (n < m) {
        return nullptr;
    }
    const std::size_t inizi = n - m + 1;
    const std::size_t pezzi = PezziInteri(n, m);
    // A small file has no whole piece, and costs no call to summarise none.
    if (pezzi > 0) {
        Riassumi(0, pezzi, sonde);
    }
    for (std::size_t pezzo = 0; pezzo < pezzi;) {
        const void* const z = std::memchr(riassunto + pezzo * corsie, 0, (pezzi - pezzo) * corsie);
        if (z == nullptr) {
            break;
        }
        pezzo = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - riassunto) / corsie;
        const char* const trovato =
            CercaNelTratto(pezzo * dimensionePezzo, dimensionePezzo, Filtro(sonde), modello, m, falsi);
        if (trovato != nullptr) {
            return trovato;
        }
        ++pezzo;
        if (falsi.quanti >= falsiIgnorati + falsiContati && falsi.attesa == 0) {
            const Tentativo tentativo = Prova(sonde, falsi, modello, m, pezzi);
            falsi.quanti = 0;
            const std::size_t fine = tentativo.spostate ? pezzi : std::min(pezzi, tentativo.fine);
            if (fine > pezzo) {
                Riassumi(pezzo, fine - pezzo, sonde);
            }
        }
    }
    return CercaNelTratto(pezzi * dimensionePezzo, inizi % dimensionePezzo, Filtro(sonde), modello, m, falsi);
}

// What one read left in the window.
struct Finestra {
    std::size_t fine; // the bytes read end at blocco[fine]
    bool finito;      // the file has ended; a line end closes its last line
};

// Reads the next stretch of the file into blocco from blocco[da].
//
// The first read is short on purpose, 8 KiB, so that an entry near the
// start of a large file costs little; a smaller file is read whole by it.
// Each later read takes the rest of the current block, so that reads end
// at multiples of dimensioneBlocco in the file.
Finestra Riempi(FileLetto& file, std::size_t da)
{
    const auto nelBlocco = static_cast<std::size_t>(file.Letti() % static_cast<long long>(dimensioneBlocco));
    const std::size_t voluti = file.Letti() == 0 ? primaLettura : dimensioneBlocco - nelBlocco;
    bool finito = false;
    std::size_t fine = da + file.Leggi(blocco + da, voluti, finito);
    if (finito) {
        blocco[fine++] = '\n';
    }
    return {fine, finito};
}

// What a scan found.
enum class Esito {
    assente,  // no line matched
    intero,   // the match and its value end at line ends, or the value is massimo long
    allaFine, // the end of the file closed the match or its value
};

// Where the window starts for these probes: where the rows of the first
// probe's bytes fall on 16-byte boundaries, so that its loads never straddle
// two cache lines, which costs a tenth of the summaries. A move within a
// window leaves it where it is.
std::size_t Inizio(const Sonde& sonde)
{
    return (corsie - sonde.posto[0] % corsie) % corsie;
}

// The scan proper, on an open file; see CercaValore.
Esito Scandisci(FileLetto& file, const char* modello, std::size_t m, char* valore, std::size_t massimo)
{
    Sonde sonde = PrimeSonde(modello, m);
    // Its arrays are filled when counting starts.
    Falsi falsi; // NOLINT(cppcoreguidelines-pro-type-member-init)
    falsi.quanti = 0;
    falsi.pausa = 1;
    falsi.attesa = 0;
    // The line end before the file's first line.
    inizio = Inizio(sonde);
    blocco[inizio] = '\n';
    std::size_t tenuti = 1;
    Finestra finestra{};
    const char* trovato = nullptr;
    for (;;) {
        finestra = Riempi(file, inizio + tenuti);
        const std::size_t lunghezza = finestra.fine - inizio;
        trovato = CercaModello(lunghezza, modello, m, sonde, falsi);
        if (trovato != nullptr || finestra.finito) {
            break;
        }
        FineFinestra(falsi);
        // A match may start in the last m - 1 bytes: keep them, or the
        // whole window if a first short read brought fewer.
        tenuti = std::min(lunghezza, m - 1);
        const std::size_t nuovo = Inizio(sonde);
        std::memmove(blocco + nuovo, blocco + finestra.fine - tenuti, tenuti);
        inizio = nuovo;
    }
    if (trovato == nullptr) {
        return Esito::assente;
    }
    // The line end that the scan puts after the file's last line.
    const auto chiusuraFinale = [&finestra](const char* capo) {
        return finestra.finito && capo == blocco + finestra.fine - 1;
    };
    bool allaFine = chiusuraFinale(trovato + m - 1);

    // The value line, which may go on in the blocks that follow.
    const char* p = trovato + m;
    std::size_t copiati = 0;
    for (;;) {
        const auto disponibili = static_cast<std::size_t>(blocco + finestra.fine - p);
        const std::size_t utili = std::min(disponibili, massimo - copiati);
        const void* const capo = std::memchr(p, '\n', utili);
        const std::size_t presi =
            capo != nullptr ? static_cast<std::size_t>(static_cast<const char*>(capo) - p) : utili;
        std::memcpy(valore + copiati, p, presi);
        copiati += presi;
        if (capo != nullptr || copiati == massimo || finestra.finito) {
            allaFine = allaFine || (capo != nullptr && chiusuraFinale(static_cast<const char*>(capo)));
            break;
        }
        finestra = Riempi(file, 0);
        p = blocco;
    }
    valore[copiati] = '\0';
    return allaFine ? Esito::allaFine : Esito::intero;
}

// Opens the file and scans it; see CercaValore. A read that failed gives
// nothing: what came before it is not the file.
Esito ApriEScandisci(const char* percorso, const char* modello, std::size_t m, char* valore,
                     std::size_t massimo)
{
    FileLetto file(percorso);
    if (!file.Aperto()) {
        return Esito::assente;
    }
    const Esito esito = Scandisci(file, modello, m, valore, massimo);
    return file.Errore() ? Esito::assente : esito;
}

unsigned long secondeLetture = 0;

} // namespace

unsigned long SecondeLetture()
{
    return secondeLetture;
}

unsigned long long Confronti()
{
    return confronti;
}

bool CercaValore(const char* percorso, const char* nome, char* valore, std::size_t massimo)
{
    const std::size_t lunghezza = std::strlen(nome);
    if (lunghezza > lunghezzaNome || std::strchr(nome, '\n') != nullptr) {
        return false;
    }
    // The name framed by line ends; not a C text.
    char modello[lunghezzaNome + 2];
    modello[0] = '\n';
    std::copy_n(nome, lunghezza, modello + 1);
    modello[lunghezza + 1] = '\n';

    const std::size_t m = lunghezza + 2;
    Esito esito = ApriEScandisci(percorso, modello, m, valore, massimo);
    if (esito == Esito::allaFine) {
        // Under the lock no writer of this store is half way through an
        // entry, so what this scan finds is whole (or a fragment that a
        // writer left when it died, as a line-by-line scan would see it).
        ++secondeLetture;
        const BloccoCondiviso blocco(percorso);
        esito = ApriEScandisci(percorso, modello, m, valore, massimo);
    }
    return esito != Esito::assente;
}

} // namespace filesTesto::interno
