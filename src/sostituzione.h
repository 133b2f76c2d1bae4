// The rewrite of a store by a change: the new file written beside the
// store, synced and put at its name, under the writers' lock from the first
// read of the old file to the rename, so that a change that dies at any
// moment, or a power loss, leaves the old store or the new one, whole. Above
// the platform layer, which gives the files and the lock; below the change
// (cambio), which says what the new file holds.
#ifndef FILESTESTO_SOSTITUZIONE_H
#define FILESTESTO_SOSTITUZIONE_H

#include "piattaforma.h"
#include "resoconto.h"

#include <optional>
#include <string>

namespace filesTesto::interno {

// What is put after a store's name for the new file of a change.
constexpr char nomeProvvisorio[] = ".filesTesto-nuovo";

// One rewrite of the store at percorso. Made, it holds the store open and
// locked, and has removed what a change that died there left beside it;
// the change then reads the old file and writes the new one (or nothing)
// and ends with Concludi. The new file is beside the store itself, at its
// path through any symbolic link (the link stays), with the suffix
// nomeProvvisorio, and takes the store's owner, group, permissions and
// extended attributes (Nuovo). A new file not put in place is removed when
// the object goes; the store is closed then.
class Sostituzione {
public:
    // `crea`: a missing store is created, empty; otherwise it holds nothing
    // to change.
    Sostituzione(const char* percorso, bool crea);
    Sostituzione(const Sostituzione&) = delete;
    Sostituzione& operator=(const Sostituzione&) = delete;
    // fatto when the files are there to be read and written; assente when
    // there is no store and none was to be made; otherwise why not, as
    // StoreBloccato says.
    Resoconto Apertura() const { return apertura_; }
    // Only where Apertura is fatto.
    Vecchio& FileVecchio() { return *vecchio_; }
    Nuovo& FileNuovo() { return *nuovo_; }
    // The store's own path, through any link.
    const std::string& Vero() const { return vero_; }
    // Ends the change: refused (`rifiutata`), or already so (`invariata`),
    // nothing is written; where the new file was written, it is synced and
    // put at the store's name, and the folder synced; otherwise `coda`, if
    // any, is appended to the store as AccodaIntera appends. Reports fatto;
    // conflitto when refused; assente when there was nothing to do;
    // nonRiuscito, with the system's error, when a read or a write failed;
    // cartella when the folder refused the new file or its rename. Where it
    // is not fatto, the store is as it was.
    Resoconto Concludi(bool rifiutata, bool invariata, const std::string& coda);

private:
    StoreBloccato store_;
    std::string vero_;        // the store's own path, through any link
    std::string provvisorio_; // the new file's
    Resoconto apertura_;
    std::optional<Vecchio> vecchio_;
    std::optional<Nuovo> nuovo_;
};

} // namespace filesTesto::interno

#endif
