// The search of a change for many texts at once: one pass over the old
// file that finds the lines equal to any of them, by the lookups' rules,
// with their numbers. The lookup's own scan (scansione.h) is faster for one
// text, and a change of a few names takes it, once for each; a group of
// many would cost as many passes.
#ifndef FILESTESTO_RICERCA_H
#define FILESTESTO_RICERCA_H

#include "piattaforma.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace filesTesto::interno {

// A line found: where it starts, its number, counted from 1, and where the
// line after it starts (the file's end, where there is none).
struct Riga {
    long long inizio;
    long long numero;
    long long dopo;
};

class Ricerca {
public:
    // Looks for the lines equal to testo: every one of them, or with
    // `soloLaPrima` the first alone. A text no lookup can find (longer than
    // 98 characters, an LF in it) finds none. Each text once.
    void Aggiungi(const std::string& testo, bool soloLaPrima);
    // Reads the old file from its start to its end, once, as a lookup
    // reads it: a line ends at LF, one CR right before that LF is no part
    // of it, and the first line starts after a byte-order mark at the
    // file's start. The empty line after a last line end holds no bytes and
    // is not found. False where a read failed (the old file's Errore).
    bool Cerca(Vecchio& vecchio);
    // The lines found equal to testo, in the file's order.
    const std::vector<Riga>& Trovate(const std::string& testo) const;

private:
    struct Cercato {
        bool soloLaPrima;
        std::vector<Riga> righe;
    };
    // A line of the file: its text, of `lunghezza` bytes, and the rest of
    // its Riga.
    void Vista(const char* testo, std::size_t lunghezza, const Riga& riga);

    // The filter: a bit for each of 2^16 hashes of a text's length and
    // last eight bytes, so that almost every line costs no look in the
    // table of texts; 8 KiB, which stays in the first cache.
    std::map<std::string, Cercato, std::less<>> cercati_;
    std::vector<unsigned char> filtro_ = std::vector<unsigned char>(8192);
    std::vector<Riga> nessuna_;
};

} // namespace filesTesto::interno

#endif
