// The entries of a store file, as the command's list verb writes them.
#ifndef FILESTESTO_COMANDO_ELENCO_H
#define FILESTESTO_COMANDO_ELENCO_H

#include "piattaforma.h"

#include <string>

namespace filesTesto::comando {

// How each entry is written: name=value and a line end; one JSON object
// a line, {"name":...,"value":...}; or the name and the value each ended
// by a NUL byte.
enum class Formato { testo, json, nul };

// Writes into `uscita` the entries of the store at percorso, the file's
// line pairs from its start, read as a lookup reads lines (LF or CR LF, a
// byte-order mark at the start): with `tutte`, every entry as written;
// otherwise each name once, in the order of its first entry, with the
// value that a lookup of it gives (the line after the first line equal to
// it, up to 198 characters), leaving out the names that no lookup can find
// (longer than 98 characters). A NUL byte ends a name or a value, as it
// ends the store's texts. The file is read whole under the writers' lock,
// shared, so that no entry is caught half written; nothing is written to
// `uscita` when it cannot be read, and the call says why.
interno::Resoconto Elenca(const char* percorso, bool tutte, Formato formato, std::string& uscita);

} // namespace filesTesto::comando

#endif
