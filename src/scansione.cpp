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
//    vectorise. On x86-64 a processor with AVX2 or AVX-512BW works out 2
//    or 4 rows at once, with functions compiled for those (see Scelto);
//    the summaries are the same. Each window is put where the first
//    probe's bytes of every piece start on a 64-byte boundary, so that
//    those loads never straddle two cache lines.
//  - Confirming. One memchr finds the next summary byte that is 0. The
//    values of that piece's 256 places are worked out again, all at once,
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
// FileLetto::Riscritto): a read that ended before the size seen at the
// open, or a first stretch that is no longer what the file starts with.
// Then too the scan is done again under the lock, which the emptying
// waits for.
#include "scansione.h"

#include "finestra.h"
#include "piattaforma.h"
#include "sonde.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#ifdef FILESTESTO_CONTATORI
#include <cstdlib>
#endif

namespace filesTesto::interno {

namespace {

// 16 pieces (4 KiB): how much of a stretch a count for the probe policy
// summarises at a time before it looks whether it has reached its limit.
constexpr std::size_t pezziPerConto = 16;

// One summary of 16 bytes for each piece of the window.
unsigned char riassunto[(dimensioneArea + dimensionePezzo - 1) / dimensionePezzo * corsie];

#ifdef FILESTESTO_CONTATORI
unsigned long long confronti = 0;
unsigned long secondeLetture = 0;
#endif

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

void Riassumi16(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* sintesi)
{
    if (filtro.lc != 0) {
        RiassumiCon<true>(filtro, primo, pezzi, sintesi);
    } else {
        RiassumiCon<false>(filtro, primo, pezzi, sintesi);
    }
}

using Riassuntore = void (*)(const Filtro&, std::size_t, std::size_t, unsigned char*);

// Wider vectors on x86-64, where the processor has them: 32 bytes (AVX2)
// and 64 (AVX-512BW), 2 or 4 rows of a piece at once, each function
// compiled for its instruction set and chosen once per process, at the
// first summary (see Scelto). Not on Windows, where GCC does not align the
// stack for 32-byte vectors (GCC bug 54412). FILESTESTO_CORSIE_MASSIME
// caps the width: 16 leaves the 16-byte rows alone, 32 leaves out AVX-512.
#ifndef FILESTESTO_CORSIE_MASSIME
#define FILESTESTO_CORSIE_MASSIME 64
#endif
#if defined(FILESTESTO_VETTORI) && defined(__x86_64__) && !defined(_WIN32) && FILESTESTO_CORSIE_MASSIME >= 32
#define FILESTESTO_VETTORI_LARGHI 1
using Vettore32 = unsigned char __attribute__((vector_size(32)));
using Vettore64 = unsigned char __attribute__((vector_size(64)));

// RiassumiCon with vectors V of several rows: the smallest value of each
// place of a row is taken across all of a piece's vectors, then across the
// rows that one vector holds, so each summary is what the 16-byte rows
// give. Inlined into the functions below, which are compiled for V's
// instruction set; no V ever crosses a call.
template <class V, bool conLiberi>
__attribute__((always_inline)) inline void RiassumiLarghi(const Filtro& filtro, std::size_t primo,
                                                          std::size_t pezzi, unsigned char* sintesi)
{
    constexpr std::size_t righeInUno = sizeof(V) / corsie;
    // Held here: the summaries are bytes, which may alias the filter.
    const unsigned char* const pa = filtro.a;
    const unsigned char* const pb = filtro.b;
    const unsigned char* const pc = filtro.c;
    const V sa = V{} + filtro.sa;
    const V sb = V{} + filtro.sb;
    const V sc = V{} + filtro.sc;
    const V lc = V{} + filtro.lc;
    for (std::size_t k = 0; k < pezzi; ++k) {
        const std::size_t base = (primo + k) * dimensionePezzo;
        V minimo = V{} + static_cast<unsigned char>(0xFF);
        for (std::size_t r = 0; r < righe; r += righeInUno) {
            const std::size_t i = base + r * corsie;
            V a;
            V b;
            V c;
            std::memcpy(&a, pa + i, sizeof a);
            std::memcpy(&b, pb + i, sizeof b);
            std::memcpy(&c, pc + i, sizeof c);
            if (conLiberi) {
                c |= lc;
            }
            const V v = (a ^ sa) | (b ^ sb) | (c ^ sc);
            minimo = v < minimo ? v : minimo;
        }
        unsigned char righeMinime[sizeof(V)];
        std::memcpy(righeMinime, &minimo, sizeof righeMinime);
        Vettore uno = Carica(righeMinime);
        for (std::size_t j = 1; j < righeInUno; ++j) {
            uno = Minimo(uno, Carica(righeMinime + j * corsie));
        }
        std::memcpy(sintesi + k * corsie, &uno, corsie);
    }
}

__attribute__((target("avx2"))) void Riassumi32(const Filtro& filtro, std::size_t primo, std::size_t pezzi,
                                                unsigned char* sintesi)
{
    if (filtro.lc != 0) {
        RiassumiLarghi<Vettore32, true>(filtro, primo, pezzi, sintesi);
    } else {
        RiassumiLarghi<Vettore32, false>(filtro, primo, pezzi, sintesi);
    }
}

#if FILESTESTO_CORSIE_MASSIME >= 64
#define FILESTESTO_VETTORI_64 1
__attribute__((target("avx512bw"))) void Riassumi64(const Filtro& filtro, std::size_t primo,
                                                    std::size_t pezzi, unsigned char* sintesi)
{
    if (filtro.lc != 0) {
        RiassumiLarghi<Vettore64, true>(filtro, primo, pezzi, sintesi);
    } else {
        RiassumiLarghi<Vettore64, false>(filtro, primo, pezzi, sintesi);
    }
}
#endif
#endif

// The widest vectors that this build and this processor (and its system,
// which must save the wider registers) have: 16, 32 or 64 bytes.
std::size_t LarghezzaDelProcessore()
{
#ifdef FILESTESTO_VETTORI_LARGHI
    // The features are read by a constructor of the runtime, which may not
    // have run yet when a lookup comes from another one.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw")) {
        return 64;
    }
    if (__builtin_cpu_supports("avx2")) {
        return 32;
    }
#endif
    return corsie;
}

// A way to summarise, and the width of its vectors in bytes.
struct Scelta {
    // cppcheck-suppress unusedStructMember ; read by the counters' builds
    std::size_t larghezza;
    // cppcheck-suppress unusedStructMember ; called through Scelto()
    Riassuntore riassumi;
};

// The widest way that this build has, of at most `larghezza` bytes.
Scelta SceltaFinoA(std::size_t larghezza)
{
#ifdef FILESTESTO_VETTORI_64
    if (larghezza >= 64) {
        return {64, Riassumi64};
    }
#endif
#ifdef FILESTESTO_VETTORI_LARGHI
    if (larghezza >= 32) {
        return {32, Riassumi32};
    }
#endif
    static_cast<void>(larghezza);
    return {corsie, Riassumi16};
}

Scelta Sceglie()
{
    std::size_t larghezza = LarghezzaDelProcessore();
#ifdef FILESTESTO_CONTATORI
    // Tests and the benchmark may ask for a narrower way.
    if (const char* chiesta = std::getenv("FILESTESTO_CORSIE")) {
        larghezza = std::min(larghezza, static_cast<std::size_t>(std::strtoul(chiesta, nullptr, 10)));
    }
#endif
    return SceltaFinoA(larghezza);
}

// The process's choice, made once, at its first summary.
Scelta& Scelto()
{
    static Scelta scelta = Sceglie();
    return scelta;
}

void Riassumi(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* sintesi)
{
    Scelto().riassumi(filtro, primo, pezzi, sintesi);
}

// What a scan found.
enum class Esito {
    assente,   // no line matched
    intero,    // the match and its value end at line ends, or the value line is longer than massimo
    allaFine,  // the end of the file closed the match or its value
    riscritto, // the file was emptied and written again while it was read
};

// The read file as the window's source.
class SorgenteFile final : public Sorgente {
public:
    explicit SorgenteFile(FileLetto& file) : file_(file) {}
    std::size_t Leggi(char* dove, std::size_t voluti, bool& finito) override
    {
        return file_.Leggi(dove, voluti, finito);
    }
    long long Letti() const override { return file_.Letti(); }

private:
    FileLetto& file_;
};

// One lookup's search of a source for a framed name, over its window and
// with its probe policy, for which it counts candidates.
class Scansione final : private Conteggio {
public:
    // voce_ is written when an entry is found.
    // cppcheck-suppress uninitMemberVar
    Scansione(Sorgente& sorgente, const char* modello, std::size_t m)
        : finestra_(sorgente), politica_(modello, m), modello_(modello), m_(m),
          nomeConCR_(m >= 3 && modello[m - 2] == '\r')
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
    // How many lanes of `pezzi` pieces from `primo` hold a candidate for
    // these probes. The stretch is summarised 16 pieces at a time, into an
    // area of its own, so that counting stops soon after it reaches
    // `limite` and leaves the window's summaries as they are.
    std::size_t Corsie(const Sonde& sonde, std::size_t primo, std::size_t pezzi,
                       std::size_t limite) const override;
    Filtro FiltroDi(const Sonde& sonde) const { return Filtro(finestra_.Dati(), sonde); }
    // Where the window starts for the current probes: where the pieces of
    // the first probe's bytes fall on 64-byte boundaries, so that its loads
    // never straddle two cache lines. A move within a window leaves it
    // where it is.
    std::size_t Inizio() const
    {
        return (allineamento - politica_.Attuali().posto[0] % allineamento) % allineamento;
    }
    // The bytes from a place that decide a match there: the framed name,
    // and after a CR in its closing place, the byte after it. At the end of
    // the file the window's own line end closes the last line.
    std::size_t Ampiezza() const { return finestra_.Finita() ? m_ : m_ + 1; }
    bool Chiude(const char* capo) const;
    const char* CercaModello();
    const char* CercaNelTratto(std::size_t primo, std::size_t quante);

    Finestra finestra_;
    Politica politica_;
    const char* modello_; // the framed name, m_ bytes
    std::size_t m_;
    bool nomeConCR_; // the name ends in CR, so only a CR LF, or the file's end, closes it
    char voce_[postiMassimi + 1 + lunghezzaNumero + 1];
    std::size_t lunghezzaVoce_ = 0;
    long long postoVoce_ = 0;
};

std::size_t Scansione::Corsie(const Sonde& sonde, std::size_t primo, std::size_t pezzi,
                              std::size_t limite) const
{
    const Filtro filtro = FiltroDi(sonde);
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

// Whether the closing place of a framed name, capo, ends its line there:
// an LF, or a CR before an LF that the file holds. A name that ends in CR
// is only closed by a CR LF, since the CR before an LF is not part of the
// line, or by the end of the file after it.
bool Scansione::Chiude(const char* capo) const
{
    if (*capo == '\n') {
        return !nomeConCR_ || finestra_.ChiusuraFinale(capo);
    }
    return *capo == '\r' && capo[1] == '\n' && !finestra_.ChiusuraFinale(capo + 1);
}

// The first of the `quante` places of the window from `primo` that holds
// the framed name, or nullptr: Valore for each place, whole rows at a time,
// then each 0 in the file's order, compared in full; a false one goes to
// the policy.
const char* Scansione::CercaNelTratto(std::size_t primo, std::size_t quante)
{
    const Filtro filtro = FiltroDi(politica_.Attuali());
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
        const char* const posto = finestra_.Dati() + primo + i;
#ifdef FILESTESTO_CONTATORI
        ++confronti;
#endif
        if (std::memcmp(posto, modello_, m_ - 1) == 0 && Chiude(posto + m_ - 1)) {
            return posto;
        }
        politica_.Falso(posto, (primo + i) / dimensionePezzo);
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
const char* Scansione::CercaModello()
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
        Riassumi(FiltroDi(politica_.Attuali()), 0, pezzi, riassunto);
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
        if (politica_.VuoleProvare() && politica_.Prova(*this, pezzi) && pezzo < pezzi) {
            Riassumi(FiltroDi(politica_.Attuali()), pezzo, pezzi - pezzo, riassunto + pezzo * corsie);
        }
    }
    return CercaNelTratto(pezzi * dimensionePezzo, inizi % dimensionePezzo);
}

Esito Scansione::Cerca(char* valore, std::size_t massimo)
{
    finestra_.Inizia(Inizio());
    const char* trovato = nullptr;
    for (;;) {
        trovato = CercaModello();
        if (trovato != nullptr || finestra_.Finita()) {
            break;
        }
        politica_.FineFinestra();
        // The places in the last m bytes were not searched: keep them, or
        // the whole window if a first short read brought fewer.
        finestra_.Avanza(std::min(finestra_.Lunghezza(), m_), Inizio());
    }
    if (trovato == nullptr) {
        return Esito::assente;
    }
    bool allaFine = finestra_.ChiusuraFinale(trovato + m_ - 1);
    // The entry from its name, or from the line end before it where that is
    // the file's.
    const char* const daCopiare = finestra_.AperturaFinta(trovato) ? trovato + 1 : trovato;
    postoVoce_ = finestra_.Posto(daCopiare);

    // The value line, which may go on in the stretches that follow; they
    // are read into the window from its first byte. One byte more than the
    // value's room is looked at, so that a line of massimo characters and a
    // CR LF ends there.
    const char* p = trovato + m_ + static_cast<std::size_t>(trovato[m_ - 1] == '\r');
    lunghezzaVoce_ = static_cast<std::size_t>(p - daCopiare);
    std::memcpy(voce_, daCopiare, lunghezzaVoce_);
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
        std::memcpy(voce_ + lunghezzaVoce_ + copiati, p, presi);
        copiati += presi;
        visti += fino;
        if (capo != nullptr || visti > massimo || finestra_.Finita()) {
            break;
        }
        finestra_.Prosegui();
        p = finestra_.Dati();
    }
    lunghezzaVoce_ += copiati;
    // A line end found within massimo + 1 bytes: the whole line was copied.
    if (capo != nullptr) {
        if (finestra_.ChiusuraFinale(capo)) {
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
// Why the file gave nothing goes to `resoconto`.
Esito ApriEScandisci(const char* percorso, const char* modello, std::size_t m, char* valore,
                     std::size_t massimo, Resoconto& resoconto)
{
    FileLetto file(percorso);
    if (!file.Aperto()) {
        resoconto = file.Apertura();
        return Esito::assente;
    }
    SorgenteFile sorgente(file);
    Scansione scansione(sorgente, modello, m);
    const Esito esito = scansione.Cerca(valore, massimo);
    if (file.Errore() != 0) {
        resoconto = {Resoconto::Come::nonRiuscito, file.Errore()};
        return Esito::assente;
    }
    resoconto = {esito == Esito::assente ? Resoconto::Come::assente : Resoconto::Come::fatto, 0};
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

std::size_t CorsieScelte()
{
    return Scelto().larghezza;
}

std::size_t CorsieMassime()
{
    return SceltaFinoA(LarghezzaDelProcessore()).larghezza;
}

std::size_t ImponiCorsie(std::size_t larghezza)
{
    Scelto() = SceltaFinoA(std::min(larghezza, LarghezzaDelProcessore()));
    return Scelto().larghezza;
}

void RiassumiPerProva(const char* finestra, const std::size_t (&posti)[3], const unsigned char (&byte)[3],
                      unsigned char liberi, std::size_t primo, std::size_t pezzi, unsigned char* sintesi)
{
    const Sonde sonde{{posti[0], posti[1], posti[2]}, {byte[0], byte[1], byte[2]}, liberi};
    Riassumi(Filtro(finestra, sonde), primo, pezzi, sintesi);
}
#endif

Resoconto CercaValore(const char* percorso, const char* nome, char* valore, std::size_t massimo)
{
    const std::size_t lunghezza = std::strlen(nome);
    if (lunghezza > lunghezzaNome || std::strchr(nome, '\n') != nullptr || massimo > lunghezzaNumero) {
        return {Resoconto::Come::assente, 0};
    }
    // The name framed by line ends; not a C text.
    char modello[lunghezzaNome + 2];
    modello[0] = '\n';
    std::copy_n(nome, lunghezza, modello + 1);
    modello[lunghezza + 1] = '\n';

    const std::size_t m = lunghezza + 2;
    Resoconto resoconto{Resoconto::Come::assente, 0};
    const Esito esito = ApriEScandisci(percorso, modello, m, valore, massimo, resoconto);
    if (esito == Esito::allaFine || esito == Esito::riscritto) {
        // Under the lock no writer of this store is half way through an
        // entry and no emptying can come, so what this scan finds is whole
        // (or a fragment that a writer left when it died, as a line-by-line
        // scan would see it), and all of one file.
#ifdef FILESTESTO_CONTATORI
        ++secondeLetture;
#endif
        const BloccoCondiviso condiviso(percorso);
        ApriEScandisci(percorso, modello, m, valore, massimo, resoconto);
    }
    return resoconto;
}

} // namespace filesTesto::interno
