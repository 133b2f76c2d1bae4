// A whole line equal to the name is the name framed by line ends. So the
// scan looks for that framed text in the file, with a line end put before
// its start and after its end: the first and last lines are then framed
// like any other, and a file that ends with a line end ends with an empty
// line. This keeps every rule of a line-by-line scan: the first match wins,
// an overlong line is skipped whole, and a line holding a byte such as NUL
// is compared in full.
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
#include <fstream>
#include <ios>
#include <string>

namespace filesTesto::interno {

namespace {

// 65536: blocks large enough that reading costs about what the file's size
// costs, small enough to stay in the processor's cache.
constexpr std::size_t dimensioneBlocco = 65536;
// 4096: candidates are marked one stretch of this size at a time, so that
// their marks stay in the cache too.
constexpr std::size_t dimensioneTratto = 4096;
// 128: within a stretch, marks are set in whole pieces of this size, a loop
// whose count the compiler knows, so that it vectorises at -O2 as well as
// at -O3. The last piece may run past the window's bytes.
constexpr std::size_t dimensionePezzo = 128;
static_assert(dimensioneTratto % dimensionePezzo == 0, "a stretch is whole pieces");

// The scan's window: up to 99 bytes kept from the previous block (a match
// may start in them), one block, the line end that closes the file's last
// line, and room for the last piece to run over.
char blocco[lunghezzaNome + 1 + dimensioneBlocco + 1 + dimensionePezzo];

// Marks in candidato each of the first pezzi * dimensionePezzo places of
// testo where the first, the last and the last but one byte of modello are
// found. No branches, so that it vectorises.
inline void SegnaCandidati(const char* testo, std::size_t pezzi, const char* modello, std::size_t m,
                           unsigned char* candidato)
{
    const char primo = modello[0];
    const char penultimo = modello[m - 2];
    const char ultimo = modello[m - 1];
    for (std::size_t k = 0; k < pezzi; ++k, testo += dimensionePezzo, candidato += dimensionePezzo) {
        for (std::size_t i = 0; i < dimensionePezzo; ++i) {
            candidato[i] = static_cast<unsigned char>(static_cast<int>(testo[i] == primo)
                                                      & static_cast<int>(testo[i + m - 2] == penultimo)
                                                      & static_cast<int>(testo[i + m - 1] == ultimo));
        }
    }
}

// The first place in the window's first n bytes where the m bytes of
// modello are found, or nullptr. blocco must hold dimensionePezzo bytes
// more past n, which the last piece may read.
const char* CercaModello(std::size_t n, const char* modello, std::size_t m)
{
    if (n < m) {
        return nullptr;
    }
    const std::size_t inizi = n - m + 1;
    unsigned char candidato[dimensioneTratto];
    for (std::size_t base = 0; base < inizi; base += dimensioneTratto) {
        const char* const tratto = blocco + base;
        const std::size_t quanti = std::min(dimensioneTratto, inizi - base);
        // Marks past quanti come from bytes beyond the window and are
        // never looked at.
        SegnaCandidati(tratto, (quanti + dimensionePezzo - 1) / dimensionePezzo, modello, m, candidato);
        const unsigned char* c = candidato;
        const unsigned char* const fine = candidato + quanti;
        while ((c = static_cast<const unsigned char*>(std::memchr(c, 1, static_cast<std::size_t>(fine - c))))
               != nullptr) {
            const char* const posto = tratto + (c - candidato);
            if (std::memcmp(posto, modello, m) == 0) {
                return posto;
            }
            ++c;
        }
    }
    return nullptr;
}

// A file being read, and how much of it has been read.
struct Lettura {
    std::filebuf& file;
    std::size_t letti;
};

// What one read left in the window.
struct Finestra {
    std::size_t fine; // the window's bytes are blocco[0, fine)
    bool finito;      // the file has ended; a line end closes its last line
};

// Reads the next stretch of the file into blocco from inizio.
//
// The first read is short on purpose: it takes what one read of the
// stream's own buffer brings (sgetc fills that buffer, and in_avail is then
// what it holds), so that a small file, or an entry near the start, costs a
// single system call. Each later read takes the rest of the current block,
// which the stream reads straight into blocco; so reads end at multiples of
// dimensioneBlocco in the file, and a short one means the file has ended.
Finestra Riempi(Lettura& lettura, std::size_t inizio)
{
    using Tratti = std::filebuf::traits_type;
    const std::size_t voluti = dimensioneBlocco - lettura.letti % dimensioneBlocco;
    std::size_t presi = 0;
    bool finito = false;
    if (lettura.letti == 0) {
        finito = Tratti::eq_int_type(lettura.file.sgetc(), Tratti::eof());
        if (!finito) {
            const auto pronti = static_cast<std::size_t>(lettura.file.in_avail());
            presi = static_cast<std::size_t>(
                lettura.file.sgetn(blocco + inizio, static_cast<std::streamsize>(std::min(pronti, voluti))));
        }
    } else {
        presi = static_cast<std::size_t>(
            lettura.file.sgetn(blocco + inizio, static_cast<std::streamsize>(voluti)));
        finito = presi < voluti;
    }
    lettura.letti += presi;
    std::size_t fine = inizio + presi;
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

// The scan proper, on an open file; see CercaValore.
Esito Scandisci(std::filebuf& file, const char* modello, std::size_t m, char* valore, std::size_t massimo)
{
    Lettura lettura{file, 0};
    // The line end before the file's first line.
    blocco[0] = '\n';
    std::size_t tenuti = 1;
    Finestra finestra{};
    const char* trovato = nullptr;
    for (;;) {
        finestra = Riempi(lettura, tenuti);
        trovato = CercaModello(finestra.fine, modello, m);
        if (trovato != nullptr || finestra.finito) {
            break;
        }
        // A match may start in the last m - 1 bytes: keep them, or the
        // whole window if a first short read brought fewer.
        tenuti = std::min(finestra.fine, m - 1);
        std::memmove(blocco, blocco + finestra.fine - tenuti, tenuti);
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
        finestra = Riempi(lettura, 0);
        p = blocco;
    }
    valore[copiati] = '\0';
    return allaFine ? Esito::allaFine : Esito::intero;
}

// Opens the file and scans it; see CercaValore.
Esito ApriEScandisci(const char* percorso, const char* modello, std::size_t m, char* valore,
                     std::size_t massimo)
{
    // The file's stream buffer alone: the scan needs none of a stream's
    // formatting state, which costs more to set up than a small file does
    // to read.
    std::filebuf file;
    if (file.open(percorso, std::ios::in) == nullptr) {
        return Esito::assente;
    }
    try {
        return Scandisci(file, modello, m, valore, massimo);
    } catch (const std::ios_base::failure&) {
        // How libstdc++ reports a read error, such as reading a folder.
        return Esito::assente;
    }
}

unsigned long secondeLetture = 0;

} // namespace

unsigned long SecondeLetture()
{
    return secondeLetture;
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

    Esito esito = ApriEScandisci(percorso, modello, lunghezza + 2, valore, massimo);
    if (esito == Esito::allaFine) {
        // Under the lock no writer of this store is half way through an
        // entry, so what this scan finds is whole (or a fragment that a
        // writer left when it died, as a line-by-line scan would see it).
        ++secondeLetture;
        SottoBloccoCondiviso(
            percorso, [&] { esito = ApriEScandisci(percorso, modello, lunghezza + 2, valore, massimo); });
    }
    return esito != Esito::assente;
}

} // namespace filesTesto::interno
