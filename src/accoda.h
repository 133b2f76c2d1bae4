// The store's one platform-specific part: appending an entry to a file so
// that it lands whole or not at all, even with other processes appending to
// the same file and any of them dying at any moment.
#ifndef FILESTESTO_ACCODA_H
#define FILESTESTO_ACCODA_H

#include <string>

namespace filesTesto::interno {

// The line end of a text-mode stream on this platform. Entries are written
// with it, so that the file's bytes are what a text-mode stream writes.
#ifdef _WIN32
constexpr char fineRiga[] = "\r\n";
#else
constexpr char fineRiga[] = "\n";
#endif

// Appends voce to the file at percorso, creating it if absent, in one write
// at the end of the file, under an exclusive lock on the file that this
// store's writers all take. If the file is not empty and does not end with
// a line feed (a fragment left by a writer that died, or a hand-edited
// file), voce is preceded by a line end, so that the fragment stays a line
// of its own. If the write fails or comes back short, the file is cut back
// to its size before it. Reports nothing: a file that cannot be opened gets
// nothing, and the next call tries again. Opens and closes the file itself.
// voce comes by value: the caller hands it over, and a line end, when one
// is needed, goes in front of it there.
void AccodaIntera(const char* percorso, std::string voce);

} // namespace filesTesto::interno

#endif
