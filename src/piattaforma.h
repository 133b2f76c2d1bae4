// The store's platform-specific part: appending an entry so that it lands
// whole or not at all, emptying a file without surprising a writer, and the
// writers' lock that both take and that a lookup may wait on.
#ifndef FILESTESTO_PIATTAFORMA_H
#define FILESTESTO_PIATTAFORMA_H

#include <cstddef>
#include <functional>
#include <string>

namespace filesTesto::interno {

// The line end of a text-mode stream on this platform. Entries are written
// with it, so that the file's bytes are what a text-mode stream writes.
#ifdef _WIN32
constexpr char fineRiga[] = "\r\n";
#else
constexpr char fineRiga[] = "\n";
#endif

// Appends voce to the file at percorso, creating it if absent, at the end
// of the file, under the writers' exclusive lock. Only a regular file, or
// one that does not exist yet, is written to: a FIFO, a device or a socket
// gets nothing, and the call does not wait for it. If the file is not empty
// and does not end with a line feed (a fragment left by a writer that died,
// or a hand-edited file), or its last byte cannot be read (a file this
// process may write but not read), voce is preceded by a line end, so that
// the entry is a line of its own. If a write fails part way, the bytes this
// call wrote are cut off again, and nothing else. Reports nothing: a file
// that cannot be opened gets nothing, and the next call tries again. Opens
// and closes the file itself. voce comes by value: the caller hands it over,
// and a line end, when one is needed, goes in front of it there.
void AccodaIntera(const char* percorso, std::string voce);

// Where the cut after a write that failed part way goes: `scritti` bytes,
// what this writer wrote, back from the size `adesso`, but never below
// `prima`, the size when this writer began, and never past `adesso`, so
// that the file only shrinks. Another program's append that came before
// the write is kept. One that came after the write's first bytes is the
// one that loses its last `scritti` bytes, and this writer's fragment
// stays: the cut cannot tell whose bytes are at the end.
long long DopoIlTaglio(long long prima, long long adesso, std::size_t scritti);

// What SvuotaFile did.
enum class Svuotamento {
    fatto,     // the file exists and is empty
    nonCreato, // there is no such file, and it could not be created
    rifiutato, // the file exists but is not a regular file, or could not be emptied
};

// Creates the file at percorso, or cuts it to zero bytes, under the
// writers' exclusive lock, so that a writer in the middle of an append never
// finds the file emptied under it. Does not wait for a FIFO. Opens and
// closes the file itself.
Svuotamento SvuotaFile(const char* percorso);

// Runs lavoro while holding the writers' lock shared on the file at
// percorso, so that no writer of this store is in the middle of an append
// meanwhile. If the lock cannot be taken (no such file, or a file system
// without locks), runs lavoro all the same.
void SottoBloccoCondiviso(const char* percorso, const std::function<void()>& lavoro);

} // namespace filesTesto::interno

#endif
