// The primitives that each system gives the platform layer, each system in
// a file of its own with nothing else in it (sistema_posix.h,
// sistema_windows.h, each empty on the other system), which this header
// takes in: opening a file, looking at it, locking, reading, writing,
// cutting and closing it. They are inline, in the one unit that uses them,
// so that a lookup costs no call more than the system's own. The rules over
// them, the append, the cut after a failed write, the emptying and the read
// loop, are written once (piattaforma.cpp). A call that fails leaves the
// system's error in errno, on Windows too.
#ifndef FILESTESTO_SISTEMA_H
#define FILESTESTO_SISTEMA_H

#include "descrittore.h"

#include <cstddef>

#ifndef _WIN32
#include <locale.h> // NOLINT(modernize-deprecated-headers): newlocale and locale_t are POSIX's, not <clocale>'s
#ifdef __APPLE__
#include <xlocale.h>
#endif
#endif

namespace filesTesto::interno::sistema {

constexpr Descrittore chiuso = -1;

// Whether an append stays whole without the writers' lock. POSIX: O_APPEND
// makes the offset and the write one step. Windows: an append is a seek
// and a write, which another writer's may fall between, so without the
// lock nothing is written.
#ifdef _WIN32
constexpr bool accodaSenzaLucchetto = false;
#else
constexpr bool accodaSenzaLucchetto = true;
#endif

// What a path names, as far as the store cares.
enum class Tipo { assente, regolare, altro };

// What one look at an open file tells.
struct Stato {
    bool esaminato;       // the look worked
    bool regolare;        // a regular file, not a FIFO, device, socket or folder
    long long dimensione; // its size in bytes
};

// Opens for a lookup, never waiting: the file's own bytes, on every
// system.
inline Descrittore ApriPerLeggere(const char* percorso);
// Opens for appending, created if absent; `leggibile` says whether the
// descriptor may also read the last byte.
inline Descrittore ApriPerAccodare(const char* percorso, bool& leggibile);
// Opens for emptying, created if absent, without emptying it yet.
inline Descrittore ApriPerSvuotare(const char* percorso);
inline Tipo TipoDi(const char* percorso);
inline Stato Esamina(Descrittore file);
// The writers' lock, exclusive or shared; whether it was taken.
inline bool PrendiLucchetto(Descrittore file, bool esclusivo);
inline void LasciaLucchetto(Descrittore file);
// Reads on from the descriptor's place: how many bytes came, 0 at the end
// of the file, -1 on an error.
inline long long LeggiDa(Descrittore file, char* dove, std::size_t voluti);
// Reads up to `quanti` bytes (at most a few KiB) from the offset `scostamento`;
// how many came, -1 on an error. Only where the descriptor's own place no
// longer matters.
inline long long LeggiAl(Descrittore file, char* dove, std::size_t quanti, long long scostamento);
// Writes at the end of an appending descriptor (POSIX) or at `scostamento`
// (Windows, under the lock); how many bytes went in, 0 or less if none did.
inline long long Scrivi(Descrittore file, const char* dati, std::size_t quanti, long long scostamento);
inline bool Taglia(Descrittore file, long long dimensione);
inline void Chiudi(Descrittore file);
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
