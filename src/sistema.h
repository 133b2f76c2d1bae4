// The primitives that each system gives the platform layer, each system in
// a file of its own with nothing else in it (sistema_posix.h,
// sistema_windows.h, each empty on the other system), which this header
// takes in: opening a file, looking at it, locking, reading, writing,
// cutting, copying, syncing (and the hints before it), renaming, removing
// and closing it, memory for a whole file, and on POSIX the C locale for a
// number's conversion. The types they share are in descrittore.h. They are
// inline, in the one unit that uses them, so that a lookup costs no call
// more than the system's own. The rules over
// them, the append, the cut after a failed write, the emptying and the read
// loop, are written once (piattaforma.cpp). A call that fails leaves the
// system's error in errno, on Windows too. Each primitive is described
// here, once; a system's file says only what is its own.
#ifndef FILESTESTO_SISTEMA_H
#define FILESTESTO_SISTEMA_H

#include "descrittore.h"

#include <cstddef>
#include <string>

#ifndef _WIN32
#include <locale.h> // NOLINT(modernize-deprecated-headers): newlocale and locale_t are POSIX's, not <clocale>'s
#ifdef __APPLE__
#include <xlocale.h>
#endif
#endif

namespace filesTesto::interno::sistema {

// Each system's file defines, beside its primitives:
//  - accodaSenzaLucchetto: whether an append stays whole without the
//    writers' lock (POSIX: O_APPEND makes the offset and the write one
//    step; Windows: an append is a seek and a write, which another
//    writer's may fall between, so without the lock nothing is written);
//  - unNomeBasta: whether a file with one name is surely the one that the
//    path names, when only the store's changes rename over it (POSIX: a
//    file that a rename replaced has none left; Windows looks at the path);
//  - separatori: the characters that end a path's folder.

// Opens for a lookup, never waiting: the file's own bytes, on every
// system.
inline Descrittore ApriPerLeggere(const char* percorso);
// Opens for appending, created if absent; `leggibile` says whether the
// descriptor may also read the last byte.
inline Descrittore ApriPerAccodare(const char* percorso, bool& leggibile);
// Opens for emptying, created if absent, without emptying it yet.
inline Descrittore ApriPerSvuotare(const char* percorso);
// Opens for a change of the file: reading it, locking it and appending to
// it; created if absent when `crea` says so.
inline Descrittore ApriPerCambiare(const char* percorso, bool crea);
// Creates the file if absent, for reading only: its contents stay.
inline Descrittore ApriOCrea(const char* percorso);
// Creates the file anew, emptied if a file of that name was there, with
// the permissions `modo` (POSIX; ignored on Windows), for writing from its
// start.
inline Descrittore CreaNuovo(const char* percorso, unsigned modo);
inline Tipo TipoDi(const char* percorso);
inline Stato Esamina(Descrittore file);
// The look that a lookup needs: only whether it worked, whether the file
// is regular and its size are filled in. On Windows the file's identity
// takes calls of its own, which under Wine were half a lookup's time.
inline Stato EsaminaPerLeggere(Descrittore file);
// Whether percorso still names the file that `stato` was seen of.
inline bool ANome(const char* percorso, const Stato& stato);
// The path of the file that percorso names, through every symbolic link
// (POSIX; Windows gives percorso as it is), or percorso where that cannot
// be told: a change writes beside that file and renames over it, not over
// a link to it.
inline std::string Risolto(const char* percorso);
// The writers' lock, exclusive or shared; whether it was taken.
inline bool PrendiLucchetto(Descrittore file, bool esclusivo);
inline void LasciaLucchetto(Descrittore file);
// Reads on from the descriptor's place: how many bytes came, 0 at the end
// of the file, -1 on an error.
inline long long LeggiDa(Descrittore file, char* dove, std::size_t voluti);
// Reads up to `quanti` bytes (at most a few hundred KiB) from the offset
// `scostamento`; how many came, 0 at the end of the file, -1 on an error.
// Only where the descriptor's own place no longer matters.
inline long long LeggiAl(Descrittore file, char* dove, std::size_t quanti, long long scostamento);
// Writes at the end of an appending descriptor, at the descriptor's place
// for one that is not (POSIX), or at `scostamento` (Windows, under the
// lock); how many bytes went in, 0 or less if none did.
inline long long Scrivi(Descrittore file, const char* dati, std::size_t quanti, long long scostamento);
inline bool Taglia(Descrittore file, long long dimensione);
// Copies up to `quanti` bytes from the offset `scostamento` of `da` to the
// end of what was written to `a` (a descriptor written from its start, at
// `scritti`), inside the system; how many went, -1 with ENOSYS in errno
// where the system has no such copy, or with another error.
inline long long CopiaDentro(Descrittore da, long long scostamento, Descrittore a, long long scritti,
                             std::size_t quanti);
// Gives `a`, a new file, what the file `da`, seen as `stato`, has beside its
// bytes: its owner and group, its permissions and its extended attributes
// (POSIX; Windows needs nothing, a new file taking its folder's). Whether
// all of it came; errno says why not.
inline bool PrendiAttributi(Descrittore da, Descrittore a, const Stato& stato);
// Sets the disk to work on the `quanti` bytes written to the file from the
// offset `da`, without waiting for it, so that the work before the sync
// goes on meanwhile (Linux); elsewhere nothing, the sync doing it all. A
// failure is the sync's to tell.
inline void AvviaScrittura(Descrittore file, long long da, long long quanti);
// Tells the system that the file's bytes will not be read again, so that
// their cached pages may go now (POSIX) rather than when the file goes.
inline void Dimentica(Descrittore file);
// Puts what was written to the file on the disk; whether it got there.
inline bool Sincronizza(Descrittore file);
// Puts `nuovo` at the name `vecchio`, in place of the file there, which
// `aperto` holds open (with the writers' lock, for a change); whether it
// was done. POSIX renames in one step. Windows does too where it has the
// rename of POSIX semantics; elsewhere (older Windows, FAT, network drives,
// Wine) it moves the open file aside by its own handle, to a name of its
// own (Accanto), renames `nuovo` into the freed name and deletes the old
// file, which goes once no one holds it open: see sistema_windows.h for
// what a call that finds the name missing meanwhile does.
inline bool Rinomina(const char* nuovo, const char* vecchio, Descrittore aperto);
// Puts the names in the folder `cartella` on the disk (POSIX: a rename is
// made lasting so; Windows needs nothing).
inline void SincronizzaCartella(const char* cartella);
inline void Rimuovi(const char* percorso);
inline void Chiudi(Descrittore file);
// `quanti` bytes of memory, zeroed, straight from the system, in its large
// pages where it has them and is asked (Linux): a whole file and a table of
// its lines cost a page fault for each 4 KiB otherwise. nullptr, with the
// system's error, when it cannot be had. LasciaMemoria gives it back.
inline void* PrendiMemoria(std::size_t quanti);
inline void LasciaMemoria(void* memoria, std::size_t quanti);
// The system's words for `errore`, an errno value that a primitive left.
inline std::string Parole(int errore);
#ifndef _WIN32
// The C locale for this thread; what it had before (none if the C locale
// cannot be had), which RimettiLocale gives back.
inline locale_t UsaLocaleC();
inline void RimettiLocale(locale_t prima);
#endif

} // namespace filesTesto::interno::sistema

#include "sistema_posix.h"
#include "sistema_windows.h"

#endif
