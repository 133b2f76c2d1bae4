// What the command's check verb finds in a store: the names that lookups
// do not find where their pair has them.
#ifndef FILESTESTO_COMANDO_VERIFICA_H
#define FILESTESTO_COMANDO_VERIFICA_H

#include "resoconto.h"

#include <string>
#include <vector>

namespace filesTesto::comando {

// A name line that is not sound: its line, counted from 1 after a
// byte-order mark at the start, and why, a sentence.
struct Problema {
    long long riga;
    std::string perche;
};

// Reads the store at percorso, under the writers' lock, shared, and puts
// into `problemi`, in the file's order, each pair's name line (the lines
// taken two at a time from the first) whose lookup does not give that
// pair's value line: one that no lookup can find (longer than 98
// characters, or holding a NUL), and one that a lookup finds first at a
// value line, which is another name's value or where the lines went out of
// pairs. A later pair of a name whose first pair is sound is no problem:
// the first entry wins. The file is held in memory while it is looked at.
// Reports fatto, or why the file could not be read.
interno::Resoconto Verifica(const char* percorso, std::vector<Problema>& problemi);

} // namespace filesTesto::comando

#endif
