// The store's measures that several units share, each with its reason:
// the limits of names and values, the scan's blocks and first read, and
// the stretch of a file's start that a lookup keeps. A measure of one unit
// alone sits beside its use, with its reason too (the window's alignment,
// finestra.h; the probes' counts, sonde.h; the file name's room,
// filesTesto.cpp; a write's largest piece, sistema_windows.h). This header
// includes nothing of the store's.
#ifndef FILESTESTO_MISURE_H
#define FILESTESTO_MISURE_H

#include <cstddef>

namespace filesTesto::interno {

// 98: the longest name line a lookup matches; a longer line never matches,
// so a longer name is never found.
constexpr std::size_t lunghezzaNome = 98;
// The places of a framed name: the name and its two line ends.
constexpr std::size_t postiMassimi = lunghezzaNome + 2;

// A piece of the window: 16 rows (strisce, strips, so as not to be taken
// for a file's lines) of 16 places side by side, summarised in 16 bytes,
// few enough to look through at almost no cost, while a piece that holds
// a candidate costs little to check. 16 places is a row of the narrowest
// vectors the summaries use; wider ones take several rows.
constexpr std::size_t corsie = 16;
constexpr std::size_t strisce = 16;
constexpr std::size_t dimensionePezzo = corsie * strisce;

// 198: what LeggiString gives of a value line; the rest is ignored.
constexpr std::size_t lunghezzaTesto = 198;
// 317: the longest text that RegistraDouble writes, the "%f" of -DBL_MAX
// (a sign, 309 digits, a point and six decimals). The numeric lookups read
// value lines up to this length, so that every number written reads back;
// it is the most of a value line that any lookup asks for.
constexpr std::size_t lunghezzaNumero = 317;
static_assert(lunghezzaTesto <= lunghezzaNumero, "a lookup reads at most as much as the numeric ones");

// The scan's window. 262144: blocks large enough that a scan costs few
// system calls, small enough to stay in the processor's second-level cache
// while searched. A test build may make it smaller (FILESTESTO_BLOCCO), so
// that its reads meet every few kilobytes.
#ifdef FILESTESTO_BLOCCO
constexpr std::size_t dimensioneBlocco = FILESTESTO_BLOCCO;
#else
constexpr std::size_t dimensioneBlocco = 262144;
#endif
static_assert(dimensioneBlocco >= 2 * postiMassimi,
              "a block holds more than the bytes kept from the one before");

// 8192: the scan's first read, enough for a small file or an entry near
// the start, little to copy when the match comes early in a large file; no
// more than a block.
constexpr std::size_t letturaIniziale = 8192;
constexpr std::size_t primaLettura = dimensioneBlocco < letturaIniziale ? dimensioneBlocco : letturaIniziale;
// How much of a file's start a lookup that reads on past its first read
// keeps, to see at its end whether the file still starts so: all of that
// read, enough to tell two generations of a store apart unless their first
// entries are the same.
constexpr std::size_t trattoControllato = letturaIniziale;
static_assert(primaLettura <= trattoControllato, "the kept stretch holds all of the first read");

} // namespace filesTesto::interno

#endif
