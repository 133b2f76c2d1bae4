// What a call on a file came to, as a code of the public header and as a
// sentence for a person: the store's functions keep them for their
// caller, and the command prints the same sentences and ends with the
// same codes.
#ifndef FILESTESTO_MESSAGGI_H
#define FILESTESTO_MESSAGGI_H

#include "resoconto.h"

#include <string>
#include <string_view>

namespace filesTesto::interno {

// A file's or a name's text in single quotes, as every message has them.
std::string Citato(std::string_view testo);

// The public header's code for what a call on a file came to: FATTO,
// ASSENTE, RIFIUTATO for a file that is not a regular one, ERRORE where the
// system failed.
int CodiceDi(Resoconto::Come come);

// The sentence for a call that was to `azione` ("read", "append to") the
// file at percorso and came to resoconto, the file in single quotes: empty
// for fatto; "'s.txt' is not a regular file; it was left as it is"; "cannot
// read 's.txt': " and the system's words for its error; for conflitto,
// "cannot change 's.txt': " and `perche`, the change's own reason. assente
// has none here, since what was not found depends on the call: its callers
// say it.
std::string Frase(const char* azione, const char* percorso, const Resoconto& resoconto,
                  const std::string& perche = {});

} // namespace filesTesto::interno

#endif
