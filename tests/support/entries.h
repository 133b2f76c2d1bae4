// Entries written by several processes at once, and the check that each of
// them is in the store file whole and exactly once.
#ifndef FILESTESTO_TESTS_ENTRIES_H
#define FILESTESTO_TESTS_ENTRIES_H

#include <string>

// The name of entry `i` of writer `writer`: w<writer>_<i>.
inline std::string WriterEntryName(int writer, int i)
{
    return "w" + std::to_string(writer) + "_" + std::to_string(i);
}

// Writer `writer` appends `count` entries to the selected save file: names
// w<writer>_<i>, each with the value "=" and its name. Every `pause` entries
// (0: never) it sleeps for a moment, so that it runs alongside others.
void WriteEntries(int writer, int count, int pause = 0);

// Checks the bytes of a store file written by writers 0 .. writers - 1 with
// WriteEntries(writer, count): every line ends with eol, every name line is
// followed at once by its own value line, and each entry is there exactly
// once. With foreign lines allowed, lines of other writers (any line that
// starts with neither 'w' nor '='), the last one possibly without its line
// end, are passed over. Returns "" or the first
// fault found.
std::string CheckEntries(const std::string& bytes, int writers, int count, const std::string& eol,
                         bool foreignLinesAllowed);

// Changer `changer` makes the value of "shared" in the selected save file
// c<changer>_<k>, for k from 0 to rounds - 1, with AggiornaString, and after
// each change looks "shared" up in `file`: it must be found, with a value
// that a changer sets, or "v", which the store holds before any change.
// Returns "" or the first fault found.
std::string ChangeShared(const char* file, int changer, int rounds);

// Checks the bytes of a store written by WriteEntries writers and
// ChangeShared changers: every entry of the writers whole and once, as
// CheckEntries has it, and "shared" once, with the last value of one of the
// changers. Returns "" or the first fault found, a system where no change
// can rewrite a store among them.
std::string CheckChanged(const std::string& bytes, int writers, int count, int changers, int rounds,
                         const std::string& eol);

// Checks the bytes of a store that CreaFile has just emptied and that then
// got the entry nuovo, `fresh`, while writer 0 of WriteEntries went on
// appending: only whole entries of either kind, with no byte of the old
// contents (a NUL where a write landed past the new end, say). A last name
// line without its value, or a last line without its line end, may be a
// write still under way and is allowed. Returns "" or the first fault found.
std::string CheckFreshStore(const std::string& bytes, int fresh, const std::string& eol);

#endif
