// Whether a change can put a new file at the name of a store that is open,
// as the store's changes do: POSIX by a rename over it; Windows by the
// rename of POSIX semantics (Windows 10 1709 and later, on NTFS), or
// elsewhere (Wine) by moving the open store aside first. Every system can:
// a probe that says otherwise fails the change tests.
#ifndef FILESTESTO_TESTS_RENAMES_H
#define FILESTESTO_TESTS_RENAMES_H

// Tried once in the current folder, with the store's own calls, its file
// opened as a change opens the store.
bool RenamesOverOpenFiles();

#endif
