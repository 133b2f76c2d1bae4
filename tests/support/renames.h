// Whether this system renames a file over one that is open, as the store's
// changes do: POSIX always; Windows with the rename of POSIX semantics
// (Windows 10 1709 and later, on NTFS), which Wine 8 does not have. Where it
// cannot, every change that must rewrite the store fails and leaves it as
// it was.
#ifndef FILESTESTO_TESTS_RENAMES_H
#define FILESTESTO_TESTS_RENAMES_H

// Tried once in the current folder, with the store's own calls.
bool RenamesOverOpenFiles();

#endif
