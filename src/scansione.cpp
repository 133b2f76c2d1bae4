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
// The file is read into a window, 256 KiB at a time (the first read is 8
// KiB, so that small files cost one read). Every place and every piece of
// the window is counted from the window's first byte. In the window:
//  - Probes. Three places of the framed text are probed, at first the
//    name's first character and its last two. A place of the window is a
//    candidate if the three bytes at those distances from it are the
//    name's bytes there. A probe of the closing line end takes a CR as
//    well as an LF (see Sonde).
//  - Summaries. A place's value is the three probed bytes XORed with the
//    expected ones and ORed together: 0 only at a candidate. The window
//    is cut into pieces of 16 rows of 16 places, and 16 bytes summarise
//    each whole piece: lane j holds the smallest value of the rows at
//    that lane, so it is 0 only if some row holds a candidate there. With
//    GCC and Clang, where the build targets 16-byte vectors (SSE2, NEON or
//    AltiVec: x86-64, aarch64, POWER with -mcpu=power8), a row is worked
//    out with their vector types, 16 places at once; other compilers,
//    builds for processors without them (i686, armhf, s390x, POWER by
//    default), and a build with FILESTESTO_CICLO_SEMPLICE defined get a
//    plain loop of fixed counts and no branches, which an optimiser may
//    vectorise. Each window is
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
//    tries the moves on the stretch where those candidates were, with
//    summaries of its own, makes the best one if it halves the candidates
//    there (see Prova), and goes on with the rest of the window.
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
// FileLetto::Riscritto): a read that ended before the size seen at the
// open, or a first stretch that is no longer what the file starts with.
// Then too the scan is done again under the lock, which the emptying
// waits for.
#include "scansione.h"

#include "piattaforma.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace filesTesto::interno {

namespace {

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
// candidates tell the moves apart no better, and make every try later.
constexpr unsigned falsiIgnorati = 16;
constexpr unsigned falsiContati = 32;
// 16 pieces (4 KiB): how much of a stretch a try summarises at a time
// before it looks whether a move has let through too many candidates to be
// chosen.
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
// 64 windows (16 MiB with the real window): the longest wait between tries
// that did not help, so that a file on which no probes do well costs one
// try in 64 windows.
constexpr unsigned pausaMassima = 64;
// The places of a framed name: the name and its two line ends.
constexpr std::size_t postiMassimi = lunghezzaNome + 2;
// The bits in which LF and CR differ: a probe that sets them in the byte it
// reads, and in the LF it expects, takes both (and the bytes 0x08 to 0x0F,
// which a full comparison then tells apart).
constexpr unsigned char bitDelCR = '\n' ^ '\r';
// The UTF-8 byte-order mark, which some editors put before a file's first
// line.
constexpr char marcaBOM[] = "\xEF\xBB\xBF";
constexpr std::size_t lunghezzaBOM = sizeof marcaBOM - 1;

// The scan's window: up to 15 bytes before it (see Inizio), up to 100 bytes
// kept from the previous block (a match may start in them, and be told from
// a longer line only by the byte after a CR), one block, the line end that
// closes the file's last line, and room for the probes of the last row,
// which may run 15 places past the last place where a match may start.
alignas(corsie) char areaFinestra[corsie - 1 + postiMassimi + dimensioneBlocco + 1 + corsie];
// One summary of 16 bytes for each piece of the window.
unsigned char riassunto[(sizeof areaFinestra + dimensionePezzo - 1) / dimensionePezzo * corsie];

#ifdef FILESTESTO_CONTATORI
unsigned long long confronti = 0;
unsigned long secondeLetture = 0;
#endif

// Three places of the framed name, and the bytes it holds there. The third
// may be the closing line end, which a CR LF line holds as a CR: then
// `liberi` is bitDelCR, the bits that the probe sets in the byte it reads
// before it compares, and byte[2] has them set too. Otherwise 0.
struct Sonde {
    std::size_t posto[3];
    unsigned char byte[3];
    unsigned char liberi;
};

// What the counted false candidates of the current window told: at which
// places they differed from the framed name, and which bytes they held.
// The arrays are filled when counting starts, not before: most lookups
// never count, and should not pay for 4 KiB of zeros.
struct Indizi {
    unsigned quanti = 0;                   // false candidates in this window, counted or not
    std::size_t primoPezzo = 0;            // the piece of the first one counted
    unsigned scarti[postiMassimi];         // how many counted differed at each place
    unsigned char visti[postiMassimi][32]; // the bytes they held there, one bit each
    unsigned diversi[postiMassimi];        // how many different bytes that is

    void Inizia(std::size_t pezzo)
    {
        primoPezzo = pezzo;
        std::fill(std::begin(scarti), std::end(scarti), 0U);
        std::memset(visti, 0, sizeof visti);
        std::fill(std::begin(diversi), std::end(diversi), 0U);
    }
};

// When a try may come, over the whole lookup: after a try that did not
// help, the next waits twice as many windows as the last, up to 64.
struct Attesa {
    unsigned pausa = 1;    // half the windows to wait after the next try that fails: the first wait is 2
    unsigned finestre = 0; // windows still to wait before a try

    bool Pronta() const { return finestre == 0; }
    void DopoUnaProvaFallita()
    {
        pausa = std::min(2 * pausa, pausaMassima);
        finestre = pausa;
    }
    void DopoUnaProvaRiuscita() { pausa = 1; }
    void FineFinestra() { finestre -= static_cast<unsigned>(finestre > 0); }
};

unsigned char Byte(const char* testo, std::size_t posto)
{
    return static_cast<unsigned char>(testo[posto]);
}

// The probes at `posti` of the framed name of m bytes. Only the third probe
// takes both line ends, so a probe of the closing line end goes there; a
// second one would add nothing, and probes the opening line end instead.
Sonde SondeA(const char* modello, std::size_t m, const std::size_t (&posti)[3])
{
    const std::size_t chiusura = m - 1;
    std::size_t p[3] = {posti[0], posti[1], posti[2]};
    for (std::size_t k = 0; k < 2; ++k) {
        if (p[k] == chiusura) {
            if (p[2] == chiusura) {
                p[k] = 0;
            } else {
                std::swap(p[k], p[2]);
            }
        }
    }
    Sonde sonde{};
    for (std::size_t k = 0; k < 3; ++k) {
        sonde.posto[k] = p[k];
        sonde.byte[k] = Byte(modello, p[k]);
    }
    if (p[2] == chiusura) {
        sonde.liberi = bitDelCR;
        sonde.byte[2] = static_cast<unsigned char>(sonde.byte[2] | bitDelCR);
    }
    return sonde;
}

// The first probes: the name's first character and its last two, the bytes
// in which names are most likely to differ. A name shorter than three
// characters takes the line ends around it too.
Sonde PrimeSonde(const char* modello, std::size_t m)
{
    const bool lungo = m >= 5;
    return SondeA(modello, m, {lungo ? 1U : 0U, lungo ? m - 3 : 1U, lungo ? m - 2 : m - 1});
}

// GCC's and Clang's vector types, where the build targets 16-byte vectors
// (SSE2, NEON, AltiVec), unless it asks for the plain loop. Without them
// (an i686 build, say) the compilers would make the vectors of scalar
// code, and warn that such a build passes them differently.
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

// The smaller byte of a and b in each lane.
__attribute__((always_inline)) inline Vettore Minimo(Vettore a, Vettore b)
{
#if defined(__ALTIVEC__) && defined(__clang__)
    // With AltiVec, Clang makes a comparison a vector bool, whose use it
    // warns will change meaning; its generic minimum has none.
    return __builtin_elementwise_min(a, b);
#else
    return a < b ? a : b;
#endif
}
#endif

// The probes as the scan applies them to the window: Valore(i) is
// (a ^ A) | (b ^ B) | ((c | L) ^ C), where a, b and c are the bytes at the
// probes' distances from place i, A, B and C the bytes the probes expect
// and L the third probe's free bits, so it is 0 only if all three hold.
// Pointers into the window, whose first byte is `finestra`.
struct Filtro {
    Filtro(const char* finestra, const Sonde& sonde)
        : a(reinterpret_cast<const unsigned char*>(finestra) + sonde.posto[0]),
          b(reinterpret_cast<const unsigned char*>(finestra) + sonde.posto[1]),
          c(reinterpret_cast<const unsigned char*>(finestra) + sonde.posto[2]), sa(sonde.byte[0]),
          sb(sonde.byte[1]), sc(sonde.byte[2]), lc(sonde.liberi)
    {
    }
    // conLiberi false leaves the free bits out, for probes that have none:
    // the summaries, where the cost is, are made for both.
    template <bool conLiberi = true>
    unsigned char Valore(std::size_t i) const
    {
        const unsigned char terzo = conLiberi ? static_cast<unsigned char>(c[i] | lc) : c[i];
        return static_cast<unsigned char>((a[i] ^ sa) | (b[i] ^ sb) | (terzo ^ sc));
    }
#ifdef FILESTESTO_VETTORI
    // Valore of the 16 places from i.
    template <bool conLiberi = true>
    __attribute__((always_inline)) Vettore Riga(std::size_t i) const
    {
        const Vettore terzo = conLiberi ? Carica(c + i) | Ripetuto(lc) : Carica(c + i);
        return (Carica(a + i) ^ Ripetuto(sa)) | (Carica(b + i) ^ Ripetuto(sb)) | (terzo ^ Ripetuto(sc));
    }
#endif
    const unsigned char* a;
    const unsigned char* b;
    const unsigned char* c;
    unsigned char sa;
    unsigned char sb;
    unsigned char sc;
    unsigned char lc;
};

// How many whole pieces of places where a match may start the window's
// first n bytes hold, for a match that needs `ampiezza` bytes.
std::size_t PezziInteri(std::size_t n, std::size_t ampiezza)
{
    return n < ampiezza ? 0 : (n - ampiezza + 1) / dimensionePezzo;
}

// Summarises `pezzi` whole pieces of the window from the piece `primo`
// into `sintesi`, 16 bytes a piece: lane j of a piece's summary is the
// smallest Valore over the piece's rows at lane j, so 0 only if some row
// holds a candidate there.
template <bool conLiberi>
void RiassumiCon(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* sintesi)
{
    for (std::size_t k = 0; k < pezzi; ++k) {
        const std::size_t base = (primo + k) * dimensionePezzo;
#ifdef FILESTESTO_VETTORI
        Vettore minimo = Ripetuto(0xFF);
        for (std::size_t r = 0; r < righe; ++r) {
            const Vettore v = filtro.Riga<conLiberi>(base + r * corsie);
            minimo = Minimo(v, minimo);
        }
        std::memcpy(sintesi + k * corsie, &minimo, corsie);
#else
        // The row is a loop of its own: with the two loops written one in
        // the other, an optimiser may unroll both and vectorise what is
        // left badly.
        unsigned char minimo[corsie];
        std::fill(std::begin(minimo), std::end(minimo), static_cast<unsigned char>(0xFF));
        const auto riga = [&](std::size_t inizioRiga) {
            for (std::size_t j = 0; j < corsie; ++j) {
                const unsigned char v = filtro.Valore<conLiberi>(inizioRiga + j);
                minimo[j] = v < minimo[j] ? v : minimo[j];
            }
        };
        for (std::size_t r = 0; r < righe; ++r) {
            riga(base + r * corsie);
        }
        std::memcpy(sintesi + k * corsie, minimo, corsie);
#endif
    }
}

void Riassumi(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* sintesi)
{
    if (filtro.lc != 0) {
        RiassumiCon<true>(filtro, primo, pezzi, sintesi);
    } else {
        RiassumiCon<false>(filtro, primo, pezzi, sintesi);
    }
}

// How many lanes of `pezzi` pieces from `primo` hold a candidate for these
// probes: how weak they are on that stretch of the file. Counting stops
// once it reaches `limite`, past which the count makes no difference; the
// stretch is summarised 16 pieces at a time, into an area of its own, so
// that it stops soon after and leaves the window's summaries as they are.
std::size_t CorsieConCandidati(const Filtro& filtro, std::size_t primo, std::size_t pezzi,
                               std::size_t limite = static_cast<std::size_t>(-1))
{
    unsigned char sintesi[pezziPerConto * corsie];
    std::size_t zeri = 0;
    for (std::size_t k = primo; k < primo + pezzi && zeri < limite; k += pezziPerConto) {
        const std::size_t quanti = std::min(pezziPerConto, primo + pezzi - k);
        Riassumi(filtro, k, quanti, sintesi);
        const unsigned char* const fine = sintesi + quanti * corsie;
        for (const unsigned char* z = sintesi;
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
unsigned Punteggio(const Indizi& indizi, std::size_t posto)
{
    return indizi.scarti[posto] * std::min(indizi.diversi[posto], diversiBastano);
}

// The `quanti` best places from `da` to `a` (not included), best first,
// ties to the earlier place: each place once, whatever its score. If there
// are fewer places, the rest of `posti` is left as it is.
template <std::size_t quanti>
void Migliori(const Indizi& indizi, std::size_t da, std::size_t a, std::size_t (&posti)[quanti])
{
    std::size_t tutti[postiMassimi];
    std::size_t n = 0;
    for (std::size_t i = da; i < a; ++i) {
        tutti[n++] = i;
    }
    const std::size_t presi = std::min(quanti, n);
    std::partial_sort(tutti, tutti + presi, tutti + n, [&indizi](std::size_t x, std::size_t y) {
        const unsigned px = Punteggio(indizi, x);
        const unsigned py = Punteggio(indizi, y);
        return px != py ? px > py : x < y;
    });
    std::copy_n(tutti, presi, posti);
}

// The five moves that a try weighs: to the three best places of the framed
// name; to the two best places of the name's own with the closing line end,
// which ties the probes to lines of the name's length; and each probe alone
// to the best place.
struct Mosse {
    Sonde sonde[5];
};

Mosse MosseDa(const Indizi& indizi, const Sonde& sonde, const char* modello, std::size_t m)
{
    // Where there are fewer places than asked for, the rest stay as given
    // here: the empty name's framed text has two places, and a
    // one-character name has one of its own, and takes the opening line end
    // as its second.
    std::size_t tutti[3] = {0, 1, m - 1};
    Migliori(indizi, 0, m, tutti);
    std::size_t propri[2] = {1, 0};
    Migliori(indizi, 1, m - 1, propri);
    const std::size_t nome[3] = {propri[0], propri[1], m - 1};
    Mosse mosse{{SondeA(modello, m, tutti), SondeA(modello, m, nome), sonde, sonde, sonde}};
    for (std::size_t k = 0; k < 3; ++k) {
        std::size_t posti[3] = {sonde.posto[0], sonde.posto[1], sonde.posto[2]};
        posti[k] = tutti[0];
        mosse.sonde[2 + k] = SondeA(modello, m, posti);
    }
    return mosse;
}

// What a scan found.
enum class Esito {
    assente,   // no line matched
    intero,    // the match and its value end at line ends, or the value line is longer than massimo
    allaFine,  // the end of the file closed the match or its value
    riscritto, // the file was emptied and written again while it was read
};

// One lookup's scan of an open file: its window, its probes and what their
// false candidates told.
class Scansione {
public:
    // indizi_'s arrays are filled when counting starts.
    // cppcheck-suppress uninitMemberVar
    Scansione(FileLetto& file, const char* modello, std::size_t m)
        : file_(file), modello_(modello), m_(m), nomeConCR_(m >= 3 && modello[m - 2] == '\r'),
          sonde_(PrimeSonde(modello, m))
    {
    }

    // See CercaValore.
    Esito Cerca(char* valore, std::size_t massimo);
    // The found entry's bytes as the file held them: the name line and the
    // part of the value line that was looked at, with their line ends.
    const char* Voce() const { return voce_; }
    std::size_t LunghezzaVoce() const { return lunghezzaVoce_; }
    // Where they start in the file.
    long long PostoVoce() const { return postoVoce_; }

private:
    const char* Finestra() const { return areaFinestra + inizio_; }
    Filtro FiltroDi(const Sonde& sonde) const { return Filtro(Finestra(), sonde); }
    // The bytes from a place that decide a match there: the framed name,
    // and after a CR in its closing place, the byte after it. At the end of
    // the file the scan's own line end closes the last line.
    std::size_t Ampiezza() const { return finito_ ? m_ : m_ + 1; }
    // Whether capo is the line end that the scan put after the file's last
    // line.
    bool ChiusuraFinale(const char* capo) const { return finito_ && capo == Finestra() + lunghezza_ - 1; }
    bool Chiude(const char* capo) const;
    void TogliBOM();
    void Riempi(std::size_t da);
    const char* CercaModello();
    const char* CercaNelTratto(std::size_t primo, std::size_t quante);
    bool Conferma(const char* posto);
    bool Prova(std::size_t pezzi);
    std::size_t Inizio() const;

    FileLetto& file_;
    const char* modello_; // the framed name, m_ bytes
    std::size_t m_;
    bool nomeConCR_; // the name ends in CR, so only a CR LF, or the file's end, closes it
    Sonde sonde_;
    Indizi indizi_; // NOLINT(cppcoreguidelines-pro-type-member-init): filled when counting starts
    Attesa attesa_;
    std::size_t inizio_ = 0;       // where the window starts in areaFinestra
    std::size_t lunghezza_ = 0;    // the bytes in the window
    bool finito_ = false;          // the file has ended; a line end closes its last line
    long long base_ = -1;          // the place in the file of the window's first byte
    long long aperturaFinta_ = -1; // that of the line end the scan put before the file
    char voce_[postiMassimi + 1 + letturaMassima + 1];
    std::size_t lunghezzaVoce_ = 0;
    long long postoVoce_ = 0;
};

// Where the window starts for these probes: where the rows of the first
// probe's bytes fall on 16-byte boundaries, so that its loads never straddle
// two cache lines. A move within a window leaves it where it is.
std::size_t Scansione::Inizio() const
{
    return (corsie - sonde_.posto[0] % corsie) % corsie;
}

// Reads the next stretch of the file into the window, after its first
// `da` bytes.
//
// The first read is short on purpose, 8 KiB, so that an entry near the
// start of a large file costs little; a smaller file is read whole by it.
// Each later read takes the rest of the current block, so that reads end
// at multiples of dimensioneBlocco in the file.
void Scansione::Riempi(std::size_t da)
{
    const auto nelBlocco = static_cast<std::size_t>(file_.Letti() % static_cast<long long>(dimensioneBlocco));
    const std::size_t voluti = file_.Letti() == 0 ? primaLettura : dimensioneBlocco - nelBlocco;
    char* const finestra = areaFinestra + inizio_;
    lunghezza_ = da + file_.Leggi(finestra + da, voluti, finito_);
    if (finito_) {
        finestra[lunghezza_++] = '\n';
    }
}

// Drops a byte-order mark at the start of the file, after the line end
// that the scan put before it. Called on the first window only.
void Scansione::TogliBOM()
{
    char* const finestra = areaFinestra + inizio_;
    if (lunghezza_ > lunghezzaBOM && std::memcmp(finestra + 1, marcaBOM, lunghezzaBOM) == 0) {
        std::memmove(finestra + 1, finestra + 1 + lunghezzaBOM, lunghezza_ - 1 - lunghezzaBOM);
        lunghezza_ -= lunghezzaBOM;
        base_ += static_cast<long long>(lunghezzaBOM);
        aperturaFinta_ = base_;
    }
}

// Whether the closing place of a framed name, capo, ends its line there:
// an LF, or a CR before an LF that the file holds. A name that ends in CR
// is only closed by a CR LF, since the CR before an LF is not part of the
// line, or by the end of the file after it.
bool Scansione::Chiude(const char* capo) const
{
    if (*capo == '\n') {
        return !nomeConCR_ || ChiusuraFinale(capo);
    }
    return *capo == '\r' && capo[1] == '\n' && !ChiusuraFinale(capo + 1);
}

// Compares the place with the framed name in full. False candidates from
// the 17th of the window on are counted for Prova, unless it is waiting
// and will not look at them.
bool Scansione::Conferma(const char* posto)
{
#ifdef FILESTESTO_CONTATORI
    ++confronti;
#endif
    if (std::memcmp(posto, modello_, m_ - 1) == 0 && Chiude(posto + m_ - 1)) {
        return true;
    }
    ++indizi_.quanti;
    if (!attesa_.Pronta()) {
        return false;
    }
    if (indizi_.quanti == falsiIgnorati + 1) {
        indizi_.Inizia(static_cast<std::size_t>(posto - Finestra()) / dimensionePezzo);
    }
    if (indizi_.quanti > falsiIgnorati && indizi_.quanti <= falsiIgnorati + falsiContati) {
        for (std::size_t i = 0; i < m_; ++i) {
            const unsigned char byte = Byte(posto, i);
            indizi_.scarti[i] += static_cast<unsigned>(byte != Byte(modello_, i));
            unsigned char& gruppo = indizi_.visti[i][byte / 8U];
            const auto bit = static_cast<unsigned char>(1U << (byte % 8U));
            indizi_.diversi[i] += static_cast<unsigned>((gruppo & bit) == 0);
            gruppo = static_cast<unsigned char>(gruppo | bit);
        }
    }
    return false;
}

// The first of the `quante` places of the window from `primo` that holds
// the framed name, or nullptr: Valore for each place, whole rows at a time,
// then each 0 in the file's order, compared in full.
const char* Scansione::CercaNelTratto(std::size_t primo, std::size_t quante)
{
    const Filtro filtro = FiltroDi(sonde_);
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
        const char* const posto = Finestra() + primo + i;
        if (Conferma(posto)) {
            return posto;
        }
    }
    return nullptr;
}

// The probes may move to the places that told the counted false candidates
// apart from the framed name best (see MosseDa). A move may let in lines
// that the old places kept out, so each is tried first on the stretch of
// the window where the counted candidates were, still at hand, and the best
// is made only if it halves the candidates there. Whether the probes moved.
// The window holds `pezzi` whole pieces.
bool Scansione::Prova(std::size_t pezzi)
{
    const std::size_t primo = std::min(indizi_.primoPezzo, pezzi);
    std::size_t tratto = std::min(pezzi - primo, pezziDiProva);
    const Filtro ora = FiltroDi(sonde_);
    std::size_t candidati = CorsieConCandidati(ora, primo, tratto);
    // Too few candidates on the stretch to tell anything: it doubles until
    // it holds enough, or reaches the window's end.
    while (candidati < provaMinima && tratto < pezzi - primo) {
        const std::size_t altri = std::min(pezzi - primo - tratto, tratto);
        candidati += CorsieConCandidati(ora, primo + tratto, altri);
        tratto += altri;
    }
    if (candidati < provaMinima) {
        attesa_.DopoUnaProvaFallita();
        return false;
    }
    // A move must leave fewer than half of the candidates, and fewer than
    // the best move so far.
    const Mosse mosse = MosseDa(indizi_, sonde_, modello_, m_);
    std::size_t meglio = 0;
    std::size_t minimoDopo = candidati;
    for (std::size_t k = 0; k < 5; ++k) {
        const std::size_t dopo = CorsieConCandidati(FiltroDi(mosse.sonde[k]), primo, tratto,
                                                    std::min(minimoDopo, (candidati + 1) / 2));
        if (dopo < minimoDopo) {
            minimoDopo = dopo;
            meglio = k;
        }
    }
    if (2 * minimoDopo >= candidati) {
        attesa_.DopoUnaProvaFallita();
        return false;
    }
    sonde_ = mosse.sonde[meglio];
    attesa_.DopoUnaProvaRiuscita();
    return true;
}

// The first place in the window where the framed name is found, or
// nullptr. The whole pieces are summarised and those whose summary holds a
// 0 are searched; the places after them, fewer than a piece, are searched
// directly. Once all the false candidates that are counted have been seen,
// the probes may move at once (see Prova), and the pieces still to be
// searched are summarised again with them: a window in which nearly every
// line is a candidate costs a few hundred, not thousands.
const char* Scansione::CercaModello()
{
    const std::size_t ampiezza = Ampiezza();
    if (lunghezza_ < ampiezza) {
        return nullptr;
    }
    const std::size_t inizi = lunghezza_ - ampiezza + 1;
    const std::size_t pezzi = PezziInteri(lunghezza_, ampiezza);
    // A small file has no whole piece, and costs no call to summarise none.
    if (pezzi > 0) {
        Riassumi(FiltroDi(sonde_), 0, pezzi, riassunto);
    }
    for (std::size_t pezzo = 0; pezzo < pezzi;) {
        const void* const z = std::memchr(riassunto + pezzo * corsie, 0, (pezzi - pezzo) * corsie);
        if (z == nullptr) {
            break;
        }
        pezzo = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - riassunto) / corsie;
        const char* const trovato = CercaNelTratto(pezzo * dimensionePezzo, dimensionePezzo);
        if (trovato != nullptr) {
            return trovato;
        }
        ++pezzo;
        if (indizi_.quanti >= falsiIgnorati + falsiContati && attesa_.Pronta()) {
            const bool spostate = Prova(pezzi);
            indizi_.quanti = 0;
            if (spostate && pezzo < pezzi) {
                Riassumi(FiltroDi(sonde_), pezzo, pezzi - pezzo, riassunto + pezzo * corsie);
            }
        }
    }
    return CercaNelTratto(pezzi * dimensionePezzo, inizi % dimensionePezzo);
}

Esito Scansione::Cerca(char* valore, std::size_t massimo)
{
    // The line end before the file's first line.
    inizio_ = Inizio();
    areaFinestra[inizio_] = '\n';
    std::size_t tenuti = 1;
    const char* trovato = nullptr;
    Riempi(tenuti);
    TogliBOM();
    for (;;) {
        trovato = CercaModello();
        if (trovato != nullptr || finito_) {
            break;
        }
        attesa_.FineFinestra();
        indizi_.quanti = 0;
        // The places in the last m bytes were not searched: keep them, or
        // the whole window if a first short read brought fewer.
        tenuti = std::min(lunghezza_, m_);
        const std::size_t nuovo = Inizio();
        std::memmove(areaFinestra + nuovo, Finestra() + lunghezza_ - tenuti, tenuti);
        base_ += static_cast<long long>(lunghezza_ - tenuti);
        inizio_ = nuovo;
        Riempi(tenuti);
    }
    if (trovato == nullptr) {
        return Esito::assente;
    }
    bool allaFine = ChiusuraFinale(trovato + m_ - 1);
    // The entry from its name, or from the line end before it where that is
    // the file's.
    postoVoce_ = base_ + (trovato - Finestra());
    const char* const daCopiare = postoVoce_ == aperturaFinta_ ? trovato + 1 : trovato;
    postoVoce_ += daCopiare - trovato;

    // The value line, which may go on in the blocks that follow; they are
    // read into the window from its first byte. One byte more than the
    // value's room is looked at, so that a line of massimo characters and a
    // CR LF ends there.
    const char* p = trovato + m_ + static_cast<std::size_t>(trovato[m_ - 1] == '\r');
    lunghezzaVoce_ = static_cast<std::size_t>(p - daCopiare);
    std::memcpy(voce_, daCopiare, lunghezzaVoce_);
    std::size_t visti = 0; // bytes of the value line looked at
    std::size_t copiati = 0;
    const char* capo = nullptr;
    for (;;) {
        const auto disponibili = static_cast<std::size_t>(Finestra() + lunghezza_ - p);
        const std::size_t cercati = std::min(disponibili, massimo + 1 - visti);
        capo = static_cast<const char*>(std::memchr(p, '\n', cercati));
        const std::size_t fino = capo != nullptr ? static_cast<std::size_t>(capo - p) : cercati;
        const std::size_t presi = std::min(fino, massimo - copiati);
        std::memcpy(valore + copiati, p, presi);
        std::memcpy(voce_ + lunghezzaVoce_ + copiati, p, presi);
        copiati += presi;
        visti += fino;
        if (capo != nullptr || visti > massimo || finito_) {
            break;
        }
        base_ += static_cast<long long>(lunghezza_);
        Riempi(0);
        p = Finestra();
    }
    lunghezzaVoce_ += copiati;
    // A line end found within massimo + 1 bytes: the whole line was copied.
    if (capo != nullptr) {
        if (ChiusuraFinale(capo)) {
            allaFine = true;
        } else {
            voce_[lunghezzaVoce_++] = '\n';
            if (copiati > 0 && valore[copiati - 1] == '\r') {
                --copiati;
            }
        }
    }
    valore[copiati] = '\0';
    return allaFine ? Esito::allaFine : Esito::intero;
}

// Opens the file and scans it; see CercaValore. A read that failed gives
// nothing: what came before it is not the file. A file emptied and written
// again while it was read may have given the scan some bytes of each.
Esito ApriEScandisci(const char* percorso, const char* modello, std::size_t m, char* valore,
                     std::size_t massimo)
{
    FileLetto file(percorso);
    if (!file.Aperto()) {
        return Esito::assente;
    }
    Scansione scansione(file, modello, m);
    const Esito esito = scansione.Cerca(valore, massimo);
    if (file.Errore()) {
        return Esito::assente;
    }
    if (esito == Esito::allaFine) {
        return esito;
    }
    const bool riscritto = esito == Esito::intero ? file.Riscritto(scansione.PostoVoce(), scansione.Voce(),
                                                                   scansione.LunghezzaVoce())
                                                  : file.Riscritto(0, nullptr, 0);
    return riscritto ? Esito::riscritto : esito;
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

bool CercaValore(const char* percorso, const char* nome, char* valore, std::size_t massimo)
{
    const std::size_t lunghezza = std::strlen(nome);
    if (lunghezza > lunghezzaNome || std::strchr(nome, '\n') != nullptr || massimo > letturaMassima) {
        return false;
    }
    // The name framed by line ends; not a C text.
    char modello[lunghezzaNome + 2];
    modello[0] = '\n';
    std::copy_n(nome, lunghezza, modello + 1);
    modello[lunghezza + 1] = '\n';

    const std::size_t m = lunghezza + 2;
    Esito esito = ApriEScandisci(percorso, modello, m, valore, massimo);
    if (esito == Esito::allaFine || esito == Esito::riscritto) {
        // Under the lock no writer of this store is half way through an
        // entry and no emptying can come, so what this scan finds is whole
        // (or a fragment that a writer left when it died, as a line-by-line
        // scan would see it), and all of one file.
#ifdef FILESTESTO_CONTATORI
        ++secondeLetture;
#endif
        const BloccoCondiviso condiviso(percorso);
        esito = ApriEScandisci(percorso, modello, m, valore, massimo);
    }
    return esito != Esito::assente;
}

} // namespace filesTesto::interno
