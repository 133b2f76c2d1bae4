// The store's calls to the system, all of them: its file access
// (appending an entry so that it lands whole or not at all, emptying a file
// without surprising a writer, reading a file for a lookup, a store locked
// for a change, its old file read and its new one written, and the
// writers' lock that all of them share), memory for a whole file, and on POSIX the C locale for
// number conversions where the standard library has no locale-free ones.
// Each system gives a few primitives; the rules above them are written
// once.
#ifndef FILESTESTO_PIATTAFORMA_H
#define FILESTESTO_PIATTAFORMA_H

#include "descrittore.h"
#include "misure.h"
#include "resoconto.h"

#include <cstddef>
#include <string>

#ifndef _WIN32
#include <clocale>
#include <locale.h> // NOLINT(modernize-deprecated-headers): newlocale and locale_t are POSIX's, not <clocale>'s
#ifdef __APPLE__
#include <xlocale.h>
#endif
#endif

namespace filesTesto::interno {

// Appends the entry voce to the file at percorso, creating it if absent, at
// the end of the file, under the writers' exclusive lock. voce starts with a
// line end (capoDelSistema, voce.h), which goes in only if the file is not
// empty and does not end with a line feed (a fragment left by a writer that
// died, or a hand-edited file), or its last byte cannot be read (a file
// this process may write but not read), so that the entry is a line of its
// own; the rest always goes in. Only a regular file, or one that does not exist
// yet, is written to: a FIFO, a device or a socket gets nothing, and the
// call does not wait for it. If a write fails part way, its bytes are cut
// off again as DopoIlTaglio says. Reports fatto when all of the entry went
// in; nonRegolare; nonAperto when there was no such file and it could not
// be created; nonRiuscito, with the system's error, when the open, the
// lock (on Windows, which writes nothing without it) or a write failed. A
// file that cannot be opened gets nothing, and the next call tries again.
// Opens and closes the file itself.
Resoconto AccodaIntera(const char* percorso, const std::string& voce);

// Where the cut after a write that failed part way goes: `scritti` bytes,
// what this writer wrote, back from the size `adesso`, but never below
// `prima`, the size when this writer began, and never past `adesso`, so
// that the file only shrinks. Another program's append that came before
// the write is kept. One that came after the write's first bytes is the
// one that loses its last `scritti` bytes, and this writer's fragment
// stays: the cut cannot tell whose bytes are at the end.
long long DopoIlTaglio(long long prima, long long adesso, std::size_t scritti);

// Creates the file at percorso, or cuts it to zero bytes, under the
// writers' exclusive lock, so that a writer in the middle of an append never
// finds the file emptied under it. Does not wait for a FIFO. fatto: the
// file is there and empty; nonAperto: there is no such file and it could
// not be created; nonRegolare or nonRiuscito: the file is there, and was
// left as it was. Opens and closes the file itself.
Resoconto SvuotaFile(const char* percorso);

// Creates the file at percorso if it is missing, and leaves it as it is
// otherwise. fatto: it is there, a regular file; nonAperto: it could not
// be created; nonRegolare: a folder, a FIFO, a device or a socket;
// nonRiuscito: it is there but could not be opened. Never waits for a
// FIFO. Opens and closes the file itself.
Resoconto CreaSeManca(const char* percorso);

// The old file of a change, read in order from its start, or from where
// Riavvolgi puts the reads.
class Vecchio {
public:
    Vecchio(Descrittore file, long long dimensione) : file_(file), dimensione_(dimensione) {}
    long long Dimensione() const { return dimensione_; }
    // Up to `voluti` bytes from where the reads are; 0 at the end or on an
    // error, which Errore then gives.
    std::size_t Leggi(char* dove, std::size_t voluti);
    void Riavvolgi(long long da = 0) { scostamento_ = da; }
    int Errore() const { return errore_; }
    Descrittore File() const { return file_; }
    // Records an error of another's read of the file.
    void Fallito(int errore) { errore_ = errore; }
    // Tells the system that the file's bytes will not be read again: its
    // cached pages may go now, while the disk writes the file that takes
    // its place, rather than when it goes.
    void Dimentica() const;

private:
    Descrittore file_;
    long long dimensione_;
    long long scostamento_ = 0;
    int errore_ = 0;
};

// The new file of a change, written in order. The file is made only when
// asked for, so that a change that writes nothing leaves no file behind.
class Nuovo {
public:
    // `vecchio`, seen as `stato`, is the file it takes the place of: the new
    // one gets its owner, group, permissions and extended attributes.
    Nuovo(const char* percorso, Descrittore vecchio, const sistema::Stato& stato)
        : percorso_(percorso), vecchio_(vecchio), stato_(stato)
    {
    }
    ~Nuovo();
    Nuovo(const Nuovo&) = delete;
    Nuovo& operator=(const Nuovo&) = delete;
    // Makes the file, empty, with the old one's attributes; the first
    // Scrivi does it otherwise.
    void Inizia();
    void Scrivi(const char* dati, std::size_t quanti);
    // Adds the `quanti` bytes of the old file from the offset `da`, copied
    // inside the system where it can, through this process otherwise, and
    // sets the disk to work on each 8 MiB copied as it goes; a read that
    // fails is the old file's error.
    void Copia(Vecchio& vecchio, long long da, long long quanti);
    // Sets the disk to work on what was written and is not yet on its way,
    // without waiting for it.
    void Avvia();
    // Whether any bytes were written, so that the file was made.
    bool Fatto() const { return fatto_; }
    // The system's error of the first call that failed, 0 if none did.
    int Errore() const { return errore_; }
    // Whether that call was the folder's: the file's making or its rename.
    bool DellaCartella() const { return dellaCartella_; }
    // Puts what was written on the disk, closes the file and renames it to
    // percorso, in place of the file there; whether all of it was done. A
    // file not put in place is removed when the object goes.
    bool MettiAl(const char* percorso);

private:
    const char* percorso_;
    Descrittore vecchio_;
    sistema::Stato stato_;
    Descrittore file_ = -1;
    long long scritti_ = 0;
    long long avviati_ = 0; // the bytes that the disk was set to work on
    int errore_ = 0;
    bool fatto_ = false;
    bool messo_ = false;
    bool dellaCartella_ = false;
};

// The store at percorso opened for a change (reading, writing and, on
// Windows, moving it aside), and the writers' lock on it, exclusive, from
// the open to the object's end, so that no append, emptying or other
// change is lost beside it: each waits. A file that a change has put in
// place of the one locked, while the lock was awaited, is locked again at
// its name. `crea`: a missing file is created, empty. Closed when the
// object goes.
class StoreBloccato {
public:
    StoreBloccato(const char* percorso, bool crea);
    ~StoreBloccato();
    StoreBloccato(const StoreBloccato&) = delete;
    StoreBloccato& operator=(const StoreBloccato&) = delete;
    // fatto when it is open and locked, a regular file; nonAperto (no such
    // file, and it could not be created where that was asked); nonRegolare;
    // nonRiuscito, with the system's error, when the open, the look or the
    // lock failed.
    Resoconto Apertura() const { return apertura_; }
    Descrittore File() const { return file_; }
    const sistema::Stato& Stato() const { return stato_; }
    // Appends voce to it as AccodaIntera does.
    Resoconto Accoda(const std::string& voce) const;

private:
    Descrittore file_ = -1;
    sistema::Stato stato_{};
    bool preso_ = false;
    Resoconto apertura_{Resoconto::Come::fatto, 0};
};

// The path of the file that percorso names, through every symbolic link
// (POSIX; Windows gives percorso as it is), or percorso where that cannot
// be told.
std::string Risolto(const char* percorso);
// Removes the file at percorso, if it can.
void Rimuovi(const char* percorso);
// Puts the names of the folder that holds percorso on the disk (POSIX: a
// rename is made lasting so; Windows needs nothing). Where it cannot be
// done, the rename stands all the same.
void SincronizzaCartellaDi(const char* percorso);

// A file opened for a lookup, read from its start, byte for byte on every
// system. Only a regular file opens: a FIFO, a device, a socket or a folder
// does not, and opening never waits. Closed when the object goes.
class FileLetto {
public:
    explicit FileLetto(const char* percorso);
    ~FileLetto();
    FileLetto(const FileLetto&) = delete;
    FileLetto& operator=(const FileLetto&) = delete;

    bool Aperto() const { return file_ != -1; }
    // Why it did not open: nonAperto (no such file), nonRegolare or
    // nonRiuscito, with the system's error; fatto when it did.
    Resoconto Apertura() const { return apertura_; }
    // Reads on into dove until `voluti` bytes are there or the file ends,
    // and says how many came; `finito` tells whether it ended. A file that
    // ends at the size it had when it was opened costs no read past it.
    std::size_t Leggi(char* dove, std::size_t voluti, bool& finito);
    // The system's error of a read that failed, 0 if none did: what was
    // read then is not the file.
    int Errore() const { return errore_; }
    // The bytes read so far.
    long long Letti() const { return letti_; }
    // The file's size when it was opened.
    long long Dimensione() const { return dimensione_; }
    // Whether all that the file held at the open has been read: what came
    // after was appended since.
    bool TuttoLetto() const { return dimensione_ > 0 && letti_ >= dimensione_; }
    // Whether a read ended before the size seen at the open: the file, which
    // only grows, was emptied or cut meanwhile.
    bool Accorciato() const { return accorciato_; }
    // Whether the file holds the `quanti` bytes `attesi` at the place
    // `scostamento`, read there without moving the reads from the start.
    bool Tiene(long long scostamento, const char* attesi, std::size_t quanti) const;

private:
    Descrittore file_;
    Resoconto apertura_{Resoconto::Come::fatto, 0};
    long long dimensione_ = 0;
    long long letti_ = 0;
    int errore_ = 0;
    bool accorciato_ = false;
};

// The writers' lock on the file at percorso, taken shared for as long as
// the object lives, so that no writer of this store is in the middle of an
// append or a change meanwhile. A file that a change put in place of the
// one locked, while the lock was awaited, is locked again at its name. If
// it cannot be taken (no such file, or a file system without locks),
// nothing is held, and what follows runs all the same.
class LucchettoCondiviso {
public:
    explicit LucchettoCondiviso(const char* percorso);
    ~LucchettoCondiviso();
    LucchettoCondiviso(const LucchettoCondiviso&) = delete;
    LucchettoCondiviso& operator=(const LucchettoCondiviso&) = delete;

private:
    Descrittore file_;
    bool preso_ = false;
};

// Memory from the system, zeroed, for a whole file or a table of its lines
// (the command's listing): in large pages where the system has them, which
// spares a page fault for each 4 KiB. Given back when the object goes. Dati
// is nullptr, and Errore says why, when it could not be had.
class Memoria {
public:
    explicit Memoria(std::size_t byte);
    ~Memoria();
    Memoria(const Memoria&) = delete;
    Memoria& operator=(const Memoria&) = delete;
    void Scambia(Memoria& altra) noexcept;
    void* Dati() const { return dati_; }
    std::size_t Dimensione() const { return byte_; }
    int Errore() const { return errore_; }

private:
    void* dati_;
    std::size_t byte_;
    int errore_ = 0;
};

// The folder that holds percorso, as a path: "." for a bare name.
std::string CartellaDi(const char* percorso);

// The system's own words for `errore`, an errno value that a call of this
// layer gave: strerror's, or on Windows FormatMessage's for the system's
// code that this thread's last failed call was given, where that code is
// the one turned into `errore`.
std::string ParoleDellErrore(int errore);

#ifndef _WIN32
// Puts this thread in the C locale, whatever locale the program has set,
// for the C library's number conversions, and gives the locale it had, for
// RimettiLocale; none (locale_t{}) if the C locale cannot be had, and then
// the program's locale stays.
locale_t UsaLocaleC();
void RimettiLocale(locale_t prima);
#endif

} // namespace filesTesto::interno

#endif
