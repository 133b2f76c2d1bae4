// The lookup scan: finds the first line of a file equal to a name and reads
// the line after it.
#ifndef FILESTESTO_SCANSIONE_H
#define FILESTESTO_SCANSIONE_H

#include "misure.h"
#include "resoconto.h"

#include <cstddef>

namespace filesTesto::interno {

class Vecchio; // piattaforma.h

// Scans the file at percorso from its start for the first line equal to
// nome, byte for byte, where a line ends at LF, less one CR right before
// that LF, and the first line starts after a UTF-8 byte-order mark. Every
// line is a candidate, value lines included; a line longer than 98
// characters never matches, and a name holding an LF matches nothing.
// A match reports fatto, with the line after it, up to massimo characters
// (at most 317), in valore (room for massimo + 1) with a terminator: an
// empty text for a match on the last line. Otherwise valore's contents are
// unspecified, and the call reports assente (no line matches, or the name
// could match none: longer than 98, an LF in it, or massimo past 317), or
// why the file could not be read: nonAperto, nonRegolare or nonRiuscito,
// with the system's error. A value is never
// one that a writer of this store has only partly written, nor pieces of
// two files: where the end of the file closed the match or its value, or
// the file was emptied and written again under the scan, the file is
// scanned again under the writers' lock, taken shared. The file is closed
// before it returns. Uses one static window: not for use from two threads
// at once.
Resoconto CercaValore(const char* percorso, const char* nome, char* valore, std::size_t massimo);

// Whether some line can be equal to nome: no longer than 98 characters,
// and no LF in it.
bool NomeTrovabile(const char* nome);

// Where, in the old file of a change, the first line equal to nome starts
// from the place `da` on, a line's start, by the rules of CercaValore (the
// byte-order mark only at the file's start); -1 if none does, or a read
// failed, which the old file's Errore then gives. Where `capi` is given
// and a line is found, it gets how many LFs lie between `da` and that
// line, counted as the scan reads them: the file is read once for both.
// Uses the lookups' one static window.
long long PrimaRigaDelNome(Vecchio& vecchio, long long da, const char* nome, long long* capi = nullptr);

// How many LFs the old file of a change holds from the offset `da` to `a`.
long long CapiTra(Vecchio& vecchio, long long da, long long a);

#ifdef FILESTESTO_CONTATORI
// Counters for the benchmark and the tests, in the builds that define
// FILESTESTO_CONTATORI only, so that no other build pays for them.
// How many lookups of this process have scanned a second time, under the
// lock.
unsigned long SecondeLetture();
// How many places of the files scanned so far the scan's filter let
// through to a full comparison with the framed name.
unsigned long long Confronti();
#endif

} // namespace filesTesto::interno

#endif
