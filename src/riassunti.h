// The summaries of the scan's window: for three probes of a framed name,
// the probes' difference at each place, and for each piece of 256 places a
// summary of 16 bytes whose lane is 0 if some row of the piece holds a
// candidate there and 0xFF if none does. Made 8 places at a time in a
// 64-bit word (the plain loop), or with GCC's and Clang's vector types, 16
// bytes a row, or 32 and 64 bytes on x86-64, as the build and the
// processor allow (chosen at the process's first summary); every way gives
// the same bytes.
#ifndef FILESTESTO_RIASSUNTI_H
#define FILESTESTO_RIASSUNTI_H

#include "misure.h"
#include "sonde.h"

#include <cstddef>
#ifdef FILESTESTO_CONTATORI
#include <vector>
#endif

namespace filesTesto::interno {

// Summarises `pezzi` whole pieces of the window at `finestra` from the
// piece `primo` into `riassunti`, 16 bytes a piece: lane j of a piece's
// summary is 0 if the probes' difference is 0 at lane j of one of the piece's
// rows, 0xFF otherwise.
void Riassumi(const char* finestra, const Sonde& sonde, std::size_t primo, std::size_t pezzi,
              unsigned char* riassunti);
// The first of the pieces from `primo` to `pezzi` (not included) whose
// summary in `riassunti` holds a candidate, or `pezzi` if none does. A word
// at a time, rather than the C library's memchr, which some are slow at.
std::size_t PezzoConCandidato(const unsigned char* riassunti, std::size_t primo, std::size_t pezzi);
// The probes' differences of the `quante` places (at most a piece) from
// `primo`, into `differenze`, which has room for a piece: a difference is 0 only
// where all three probes hold. The rows are worked out whole.
void Differenze(const char* finestra, const Sonde& sonde, std::size_t primo, std::size_t quante,
                unsigned char* differenze);
// How many lanes of `pezzi` whole pieces from the piece `primo` hold a
// candidate, counting 16 pieces at a time, so that the count stops soon
// after it reaches `limite`.
std::size_t ContaCandidati(const char* finestra, const Sonde& sonde, std::size_t primo, std::size_t pezzi,
                           std::size_t limite);

#ifdef FILESTESTO_CONTATORI
// For the benchmark and the tests, in the builds that define
// FILESTESTO_CONTATORI only.
// The width in bytes of what this process's summaries work on at once: 8,
// the plain loop's word; 16, a vector; or on x86-64 32 (AVX2) or 64
// (AVX-512BW) where the processor has them. Chosen at the first summary;
// FILESTESTO_LARGHEZZA in the environment caps it then.
std::size_t LarghezzaScelta();
// The widest that this build and this processor have.
std::size_t LarghezzaMassima();
// Makes the summaries use the widest way of at most `larghezza` bytes (the
// plain loop below 16) that this build and this processor have, from now
// on, and returns its width: the choice made at the first summary then no
// longer holds.
std::size_t ImponiLarghezza(std::size_t larghezza);
// The widths of every way in the table, widest first, whether or not this
// build or this processor has it.
std::vector<std::size_t> Larghezze();
#endif

} // namespace filesTesto::interno

#endif
