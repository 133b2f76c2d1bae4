// Whether a file that a lookup read in several stretches was emptied and
// written again meanwhile, so that its reads may hold stretches of two
// files: the look that the lookup makes at its end, before it trusts what
// it found.
#ifndef FILESTESTO_RISCRITTURA_H
#define FILESTESTO_RISCRITTURA_H

#include "piattaforma.h"

#include <cstddef>

namespace filesTesto::interno {

// One lookup's check of its file. The first stretch is kept in one
// process-wide area: not for use from two threads at once.
class Riscrittura {
public:
    // Called after each read of `file`, with what it brought: the first
    // stretch is kept (up to 8192 bytes) where more reads are to come.
    void Letto(const FileLetto& file, const char* dati, std::size_t quanti, bool finito)
    {
        // Only where more reads are to come: a file read in one call cannot
        // mix two files' stretches.
        if (!letto_ && !finito && !file.TuttoLetto()) {
            Conserva(dati, quanti);
        }
        letto_ = true;
    }
    // Whether the file may have been emptied and written again since it was
    // opened: a read ended before the size seen at the open, or the file
    // was read on past its first read and no longer starts with that
    // read's bytes, or no longer holds the `quanti` bytes `voce` at `scostamento`
    // (what the lookup found). What stays out of reach: a file written
    // again with the same first bytes and the same found entry at the same
    // place, whose bytes between may differ. A file read in one call costs
    // no look.
    bool Riscritto(const FileLetto& file, long long scostamento, const char* voce, std::size_t quanti) const
    {
        return file.Accorciato() || (tenuti_ > 0 && !Tiene(file, scostamento, voce, quanti));
    }

private:
    // Keeps the first stretch, up to 8192 bytes.
    void Conserva(const char* dati, std::size_t quanti);
    // Whether the file still starts with the first stretch kept and holds
    // the `quanti` bytes `voce` at `scostamento`.
    bool Tiene(const FileLetto& file, long long scostamento, const char* voce, std::size_t quanti) const;

    bool letto_ = false;
    std::size_t tenuti_ = 0; // how many bytes of the first read are kept, or 0
};

} // namespace filesTesto::interno

#endif
