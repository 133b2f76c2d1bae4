// The change of a name's entries in a store: a new value, or none.
#ifndef FILESTESTO_CAMBIO_H
#define FILESTESTO_CAMBIO_H

#include "resoconto.h"

#include <string>

namespace filesTesto::interno {

// Changes the entries of nome in the file at percorso, the ones that
// lookups see: scanning the lines from the start (righe.h), a line equal to
// nome and the line after it make one entry, and the scan goes on after
// that value line. With voce (an entry as Voce makes it, its first line end
// included), every such entry goes and voce takes the place of the first,
// without its first line end; where there was none, voce is appended as
// AccodaIntera appends it, and a missing file is created. Without voce
// (nullptr), every such entry goes. Every other line stays byte for byte,
// in its order, the byte-order mark and a last line with no line end
// included. The file is changed as CambiaFile says: under the writers'
// lock, by a new file renamed over it. A name that no lookup can find (an
// LF in it, or longer than 98 characters) has no entries, and changes
// nothing. Reports fatto when the file changed; assente when it held no
// entry of nome and there was none to write (nothing is touched, and a
// missing file is not created); otherwise as CambiaFile.
Resoconto CambiaVoce(const char* percorso, const char* nome, const std::string* voce);

} // namespace filesTesto::interno

#endif
