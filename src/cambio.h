// The change of a name's entries in a store: a new value, or none.
#ifndef FILESTESTO_CAMBIO_H
#define FILESTESTO_CAMBIO_H

#include "resoconto.h"

#include <string>

namespace filesTesto::interno {

// Changes the entries of nome in the file at percorso, the ones that
// lookups see: scanning the lines from the start (righe.h), a line equal to
// nome and the line after it make one entry, and the scan goes on after
// that value line. With valore (a value text, holding no line feed), every
// such entry goes and the pair of nome and valore takes the place of the
// first, its two lines ended as that entry's name line is (CR LF or LF;
// the platform's line end where it had none); where there was none, the
// entry is appended as AccodaIntera appends Voce's, and a missing file is
// created. Without valore (nullptr), every such entry goes. Every other
// line stays byte for byte, in its order, the byte-order mark and a last
// line with no line end included.
//
// The store's pairs are its lines (after a byte-order mark at its start)
// taken two at a time from the first. The change is refused, and the file
// left as it is, where it would change what another name gives: an entry
// of nome that starts on a pair's value line (the value of another name,
// or lines out of pairs after a torn piece or a hand edit); a new value
// that is the name of a later pair, which lookups would then find in the
// new value line first; a removal that would bring a line that starts with
// a byte-order mark's bytes to the file's start. `perche` then says why and
// where, naming the other name and the line. A set to the value that nome's
// only entry has writes nothing.
//
// The file is changed as Sostituzione says: under the writers' lock, by a new
// file renamed over it. A name that no lookup can find (an LF in it, or
// longer than 98 characters) has no entries, and changes nothing. Reports
// fatto when the file changed or was already so; assente when it held no
// entry of nome and there was none to write (nothing is touched, and a
// missing file is not created); conflitto when refused; otherwise as
// Sostituzione.
Resoconto CambiaVoce(const char* percorso, const char* nome, const std::string* valore, std::string& perche);

} // namespace filesTesto::interno

#endif
