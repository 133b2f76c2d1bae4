// The entries of a store file, as the command's list verb writes them.
#ifndef FILESTESTO_COMANDO_ELENCO_H
#define FILESTESTO_COMANDO_ELENCO_H

#include "resoconto.h"

#include <cstddef>
#include <string>

namespace filesTesto::comando {

// How each entry is written: name=value and a line end; one JSON object
// a line, {"name":...,"value":...}; or the name and the value each ended
// by a NUL byte.
enum class Formato { semplice, json, nul };

// Where a listing goes, as it is made.
class Uscita {
public:
    virtual void Scrivi(const char* dati, std::size_t quanti) = 0;

protected:
    Uscita() = default;
    Uscita(const Uscita&) = default;
    Uscita& operator=(const Uscita&) = default;
    ~Uscita() = default;
};

// Writes into `uscita` the entries of the store at percorso, the file's
// line pairs from its start, read as a lookup reads lines (LF or CR LF, a
// byte-order mark at the start): with `tutte`, every entry as written,
// streamed from the file a block at a time, in fixed memory whatever the
// lines' length; otherwise each name once, in the order of its first
// entry, with the value that a lookup of it gives (the line after the
// first line equal to it, up to 198 characters), leaving out the names
// that no lookup can find (longer than 98 characters, or holding a NUL).
// That takes one pass over the file held in memory, with 8 bytes for each
// line that a lookup can match (and at most 8 MiB more) and 2 bytes for each
// name line, asked of the system: where it cannot be had, the call says why (ENOMEM)
// and writes nothing. A NUL byte ends a name or a value, as it ends the store's texts. The file is read under
// the writers' lock, shared, so that no entry is caught half written.
// Where it cannot be read, the call says why: without `tutte` nothing has
// been written, with it what came before a read that failed.
interno::Resoconto Elenca(const char* percorso, bool tutte, Formato formato, Uscita& uscita);
// The same, into a text.
interno::Resoconto Elenca(const char* percorso, bool tutte, Formato formato, std::string& testo);

} // namespace filesTesto::comando

#endif
