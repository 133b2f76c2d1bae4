// A tiny value store: named whole numbers, doubles and texts kept in a plain
// text file as pairs of lines, a name line followed by a value line.
//
// Writes go to the save file chosen by CreaFile; lookups read the file chosen
// by ApriFile. The two choices are independent and may name the same file.
// No file stays open between calls: each call that touches a file opens it,
// does its work and closes it before returning. The store reports nothing:
// there are no result codes and no exceptions of its own. The selections and
// the text returned by LeggiString are process-wide, so calls must not
// overlap. Every text passed in must be a valid, null-terminated text; the
// store never modifies it and keeps no pointer to it.
#ifndef FILESTESTO_H
#define FILESTESTO_H

#include <cstdint>

// Creates the named file, or empties it if it exists, closes it, and selects
// it as the save file. The name is kept even if the file could not be
// created, so later writes keep trying it. A name of 4096 bytes or more is
// refused: nothing is created or emptied and the save selection becomes
// empty, so writes touch no file until a name that fits is selected.
void CreaFile(const char* nomeFile);

// Selects the named file as the read file. Opens, creates and checks nothing;
// a missing or unreadable file makes every lookup give its not-found result.
// A name of 4096 bytes or more is refused and leaves the read selection
// empty, so lookups find nothing until a name that fits is selected.
void ApriFile(const char* nomeFile);

// Each writer appends one entry to the save file: the name line, then the
// value line, each flushed, then closes the file. If the file cannot be
// opened nothing is written; the next write tries again. Nothing is escaped:
// a line end inside a name or value splits it over several lines.
//
// Numbers are written, and read back, as the C locale does, whatever locale
// the program has set: one store file means the same numbers everywhere.
//
// RegistraInt writes the value as "%d" does (-5, 2009).
void RegistraInt(const char* nome, std::int32_t valore);
// RegistraDouble writes the value as "%f" does: fixed notation, six decimals
// (3.14 becomes 3.140000). Large values give long lines, up to 317 characters,
// which are written whole though a lookup reads back only 198 of them.
void RegistraDouble(const char* nome, double valore);
// RegistraString writes the text unchanged.
void RegistraString(const char* nome, const char* valore);

// The lookups open the read file, scan it from its start for the first line
// equal to the name, byte for byte, take the line after it as the value text,
// and close the file. Any line counts as a candidate, value lines included.
// A line longer than 98 characters never matches. Only the first 198
// characters of a value line are read. A matching last line gives an empty
// value. A line end written by the store is read back as one, so names and
// values are the same on every platform; on Windows, though, a Ctrl-Z byte
// ends the file for a lookup. When the name is not found, or the read file
// cannot be opened or read, the result is an empty text, 0 or 0.0.
//
// LeggiString returns a pointer to the value text in a process-wide area that
// the next successful LeggiString overwrites; copy it if you need it longer.
// A lookup that finds nothing returns a separate empty text and leaves that
// area, and so any text returned earlier, unchanged.
const char* LeggiString(const char* nome);
// LeggiInt converts the value as strtol with base 0 does (010 is 8, 0x1F is
// 31, 12abc is 12, no digits is 0), clamped to the 32-bit range.
std::int32_t LeggiInt(const char* nome);
// LeggiDouble converts the value as strtod does (3.140000 is 3.14; a text
// without a number is 0.0).
double LeggiDouble(const char* nome);

#endif
