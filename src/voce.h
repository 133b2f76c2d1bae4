// One entry's bytes, as the writers append them: the line end they are
// written with, and where an entry's bytes start after the file's last.
#ifndef FILESTESTO_VOCE_H
#define FILESTESTO_VOCE_H

// capoDelSistema: the line end of a text-mode stream on this system, each
// system's in a file of its own. Entries are written with it, so that the
// file's bytes are what a text-mode stream writes.
#include "capo_posix.h"
#include "capo_windows.h"

#include <cstddef>
#include <string>

namespace filesTesto::interno {

// Where the bytes to write start in an entry that begins with a line end:
// at it if the file they go after, of `dimensione` bytes, may end inside a
// line (its last byte is not a line feed, or could not be read: leggibile
// false), after it otherwise. An unreadable last byte is taken as torn: an
// empty line costs nothing to lookups of a name, an entry glued to a torn
// line is lost.
std::size_t InizioDellaVoce(long long dimensione, bool leggibile, char ultimo);

// The entry of nome and the `lunghezza` bytes of valore: a line end, the
// name line and the value line, each ended by the platform's line end
// (capoDelSistema), with every line feed in them written as that line end, as a
// text-mode stream writes it. The first line end goes in only where the
// file ends inside a line; see AccodaIntera.
std::string Voce(const char* nome, const char* valore, std::size_t lunghezza);

} // namespace filesTesto::interno

#endif
