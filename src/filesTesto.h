// A tiny value store: named whole numbers, doubles and texts kept in a plain
// text file as pairs of lines, a name line followed by a value line.
//
// Writes go to the save file chosen by CreaFile (which empties it) or
// RiprendiFile (which keeps it); lookups read the file chosen by ApriFile. The two choices are independent
// and may name the same file. No file stays open between calls: each call that touches a file opens it, does
// its work and closes it before returning. Each call keeps its signature and its result, and says what it
// did through UltimoEsito and UltimoMessaggio, as errno does for the C library; it throws no exceptions of
// its own. The selections and the text returned by LeggiString are process-wide, so calls must not overlap;
// what each call did is kept for the thread that made it. Every text passed in must be a valid,
// null-terminated text; the store never modifies it and keeps no pointer to it.
//
// This header is C (C99 or later) and C++ (C++11 or later); the functions
// have C linkage, so C programs and other languages' foreign-function
// interfaces call them by their plain names.
#ifndef FILESTESTO_H
#define FILESTESTO_H

#include <stdint.h>

// This release. The build reads its version from here.
#define FILESTESTO_VERSION_MAJOR 2
#define FILESTESTO_VERSION_MINOR 3
#define FILESTESTO_VERSION_PATCH 0

// The functions' linkage. A static library, or the sources compiled
// into another program, needs nothing defined. A shared library is built
// with FILESTESTO_SHARED and FILESTESTO_BUILDING defined, and used with
// FILESTESTO_SHARED defined (the CMake target and pkg-config do both).
#if defined(FILESTESTO_SHARED) && defined(_WIN32)
#ifdef FILESTESTO_BUILDING
#define FILESTESTO_API __declspec(dllexport)
#else
#define FILESTESTO_API __declspec(dllimport)
#endif
#elif defined(FILESTESTO_SHARED) && defined(__GNUC__)
#define FILESTESTO_API __attribute__((visibility("default")))
#else
#define FILESTESTO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// What a call of the store did, as UltimoEsito gives it. The command
// filestesto ends with the same numbers for the same outcomes.
//  FATTO: done; a lookup found its name.
//  ASSENTE: a lookup found no entry of the name (an empty text, 0 or 0.0);
//    CancellaVoce had nothing to remove.
//  RIFIUTATO: the call's input was refused and no file was touched for it:
//    no file is selected, a file name of 4096 bytes or more, a file that is
//    a folder, a FIFO or a device, a name that no lookup can find given to
//    an Aggiorna function.
//  ERRORE: the system failed: the open (a missing folder, a missing read
//    file, no permission), a read, a write, the lock, the sync or the
//    rename. What the call's comment says is kept is kept.
//  NON_NUMERO: LeggiInt or LeggiDouble found a value that is not wholly a
//    number of its kind (12abc, an empty text, 2147483648 for LeggiInt); the
//    result is the conversion's all the same (12, 0, 2147483647).
//  CONFLITTO: a change refused because it would change what another name
//    gives; the file is left byte for byte.
#define FILESTESTO_FATTO 0
#define FILESTESTO_ASSENTE 1
#define FILESTESTO_RIFIUTATO 2
#define FILESTESTO_ERRORE 3
#define FILESTESTO_NON_NUMERO 4
#define FILESTESTO_CONFLITTO 5

// What the last call of the store made by this thread did: one of the
// codes above. Every other function sets it, on every call, for the
// calling thread alone; this one and UltimoMessaggio change nothing. 0
// (FATTO) before the thread's first call.
FILESTESTO_API int UltimoEsito(void);

// The same in words, for a person: an empty text after FATTO; otherwise
// one sentence that names the file in single quotes and, where the system
// failed, gives the system's own words for its error (strerror, or
// FormatMessage on Windows): "cannot append to 'w/s.txt': No such file or
// directory". The text is this thread's, and stays valid until its next
// call of the store; a name too long for its room of 4096 bytes and some
// is cut there.
FILESTESTO_API const char* UltimoMessaggio(void);

// Creates the named file, or empties it if it exists, closes it, and selects
// it as the save file; RiprendiFile selects one and keeps what it holds. The
// emptying
// waits for the writers' lock, so that it never lands in the middle of
// another process's append. The name is kept even if the file could not be
// created, so later writes keep trying it. A file that exists but cannot be
// emptied (no write permission, an append-only file) or that is not a
// regular file (a folder, a FIFO, a device) is left as it is and the save
// selection becomes empty: no entry is ever added after old contents,
// which lookups would find first. Lookups meanwhile see the file as it is
// emptied and written again: a name not yet written again is not found.
// The call never waits on a FIFO. A name of
// 4096 bytes or more is refused: nothing is created or emptied and the save
// selection becomes empty, so writes touch no file until a name that fits
// is selected. Inside a group of changes (IniziaModifiche) the call is
// refused, RIFIUTATO, and neither the file nor the selection changes.
FILESTESTO_API void CreaFile(const char* nomeFile);

// Selects the named file as the save file and keeps what it holds, creating
// it, empty, if it is missing, and closes it: a program's store that lasts
// between runs. As with CreaFile, the name is kept even if the file could
// not be created; a file that is not a regular file (a folder, a FIFO, a
// device) is left as it is and the save selection becomes empty; a name of
// 4096 bytes or more is refused and empties the save selection. Never
// waits on a FIFO. Refused inside a group of changes, as CreaFile is.
FILESTESTO_API void RiprendiFile(const char* nomeFile);

// Selects the named file as the read file. Opens, creates and checks nothing;
// a missing or unreadable file makes every lookup give its not-found result.
// A name of 4096 bytes or more is refused and leaves the read selection
// empty, so lookups find nothing until a name that fits is selected.
FILESTESTO_API void ApriFile(const char* nomeFile);

// Each writer appends one entry to the save file, the name line and the
// value line, then closes the file. Nothing is escaped: a line end inside a
// name or value splits it over several lines.
//
// An entry is appended whole, at the end of the file, under a lock that the
// store's writers take, so on a local file system:
//  - entries from processes writing one file at once are all there, whole;
//  - a writer that dies loses at most the entry it was writing: a piece of
//    it may stay behind, but as lines of its own, never joined to the next
//    entry. A write is copied into the file a page at a time, so the piece
//    may be the name line and the start of the value, which a later lookup
//    of that name then gives;
//  - a write that fails part way (a full disk, the file size limit, an
//    I/O error) is cut back by the bytes it wrote, never below the size
//    the file had when it began, so an append of another program that came
//    before it stays; one that came during the write, taking no lock,
//    loses its last bytes instead, and this writer's piece stays. The next
//    write tries again.
// Only a regular file is written to (or a missing one, which is created): a
// FIFO, a device or a socket gets nothing, and no call waits on it. If the
// file cannot be opened nothing is written. A save file that this process
// may write but not read has no last byte to look at, so each entry after
// the first starts with a line end: an empty line that only the empty name
// matches, but which keeps the entry whole after a torn last line. Nothing
// is synced to disk, so a power loss may still lose entries; on a network
// file system, entries are whole only as far as its locks work.
//
// Numbers are written, and read back, as the C locale does, whatever locale
// the program has set: one store file means the same numbers everywhere.
//
// RegistraInt writes the value as "%d" does (-5, 2009).
FILESTESTO_API void RegistraInt(const char* nome, int32_t valore);
// RegistraDouble writes the value as "%f" does: fixed notation, six decimals
// (3.14 becomes 3.140000). Large values give long lines, up to 317
// characters, which are written whole and read back whole by LeggiDouble.
FILESTESTO_API void RegistraDouble(const char* nome, double valore);
// RegistraString writes the text unchanged.
FILESTESTO_API void RegistraString(const char* nome, const char* valore);

// The lookups open the read file, scan it from its start for the first line
// equal to the name, byte for byte, take the line after it as the value text,
// and close the file. Any line counts as a candidate, value lines included.
// A line ends at LF; one CR right before the LF is not part of it ("a\r\r\n"
// is the line "a\r"), and a UTF-8 byte-order mark at the very start of the
// file is not part of the first line, so a store reads the same on every
// system, with LF or CR LF line ends or a mixture. Every other byte is data.
// So on POSIX, a text value that ends in CR reads back without it. A line
// longer than 98 characters, not counting that CR, never matches. A matching
// last line gives an empty value. When the name is not found, or the read
// file cannot be opened or read, the result is an empty text, 0 or 0.0.
// They tell FATTO when the name was found; ASSENTE when it was not;
// ERRORE when the read file could not be opened (a missing one too) or
// read; RIFIUTATO when no read file is selected or it is not a regular
// file; NON_NUMERO as LeggiInt and LeggiDouble say.
//
// A lookup's memory is fixed, whatever the file's size: it reads the file
// into one process-wide window of 256 KiB, with 16 KiB of summaries beside
// it and a copy of the file's first 8 KiB (see below), and its cost grows
// with the bytes it scans, not with the lines.
//
// A lookup while other processes append gives a whole value or the
// not-found result, never part of a value being written. A lookup takes no
// lock: only when the end of the file closes the matching line or its
// value, which may then still be being written, does it wait for the
// writers' lock, shared, and scan the file again. It does so too when the
// file was emptied and written again while it read it in several stretches:
// a read ended before the size seen at the open, or the file no longer
// starts with the first 8 KiB it read, or no longer holds the entry found
// where it was found. So a lookup during a rewrite gives a value of the old
// file, of the new one, or nothing, never pieces of both. Out of reach is a
// rewrite that puts back the same first 8 KiB and the same entry at the
// place found: the lookup then gives that entry, even where the new file
// holds an earlier one of the name.
//
// The changes. The Registra functions append, and a lookup finds the first
// entry of a name, so appending a name again does not change its value;
// these do. The entries of a name are the ones that lookups see: scanning
// the lines from the start by the lookups' rules, a line equal to the name
// and the line after it make one entry, and the scan goes on after that
// value line.
//
// Each Aggiorna function makes the value of the name in the save file the
// one given: every entry of the name goes, and the new pair, its two lines
// ended as the name line of the entry it replaces is (CR LF stays CR LF),
// takes the place of the first; where there was none, it is appended as
// Registra appends it. A set to the value that the name's only entry has
// writes nothing. CancellaVoce removes every entry of the name; a name with
// none leaves the file as it is. Every other line stays byte for byte, in
// its order, a byte-order mark and a last line without a line end
// included. A name that no lookup can find (a line feed in it, or longer
// than 98 characters) has no entries, and a value that holds a line feed
// would split the pair: an Aggiorna function refuses both.
//
// A change harms no other name, or is refused. The store's pairs are its
// lines (after a byte-order mark at its start) taken two at a time from the
// first; a sound name is the name line of a pair whose lookup gives that
// pair's value line. A change goes ahead when every entry of the name
// starts on a pair's name line, and afterwards every other sound name gives
// the same value line and the name the new value (or, removed, none).
// Otherwise the file stays byte for byte, the call tells CONFLITTO, and
// the message says why and where: "'b' is, at line 2, the value of 'a'"
// (in a\nb\nb\n1\n, written as a=b and b=1, where removing b's entry as a
// lookup sees it would give a the value 1); the new value is the name of a
// later entry, which a lookup would then find in the new value line first;
// a removal would bring a later line that starts with a byte-order mark's
// bytes to the file's start; the empty name, which a file's last line end
// makes a lookup find, would still be found.
//
// A change waits for the writers' lock and holds it from its first read of
// the file to its end, so no append, emptying or other change is lost
// beside it, and none fails because another is working. Where entries go,
// the new contents are written to a file beside the store (its name with
// ".filesTesto-nuovo" after it), synced to disk and renamed over the store.
// On POSIX it has the store's owner and group (where this process may not
// give the owner, the group alone, and then no setuid or setgid bit), its
// permissions and its extended attributes, its ACL among them, and the
// folder is synced after the rename. A hard link to the store keeps the
// old contents: the link is another name of the old file. A
// change that dies at any moment, or a power loss, leaves the old store or
// the new one, whole, and the next change removes a file of that name that
// one left behind. A lookup meanwhile gives the old value or the new one.
// Windows without the rename of POSIX semantics over an open file (before
// Windows 10 1709, FAT, exFAT, most network drives, Wine) gets the same
// promises another way: the store is moved aside by its own handle, under
// the lock, to its name with ".filesTesto-vecchio-" and a number after it,
// the new file renamed into the freed name, and the old one deleted. A
// writer that meets the name missing then waits for that change, never
// creating an empty store; a lookup reads the store moved aside; and the
// next call of any kind that finds what a killed change left there
// finishes it or puts the store back. Costs about a copy of the file, in
// fixed memory. The change needs to
// read and write the save file and to create files in its folder; if it
// cannot (no such folder, a full disk, a file this process may not read),
// the store stays as it was. Opens and closes every file itself.
//
// They tell FATTO when the file changed or the entry was appended;
// ASSENTE when CancellaVoce found no entry of the name (a missing file
// included, which is not created); ERRORE when the system failed (the
// store is then as it was); RIFIUTATO when no save file is selected, it is
// not a regular file, or an Aggiorna function is given a name that no
// lookup can find.
FILESTESTO_API void AggiornaInt(const char* nome, int32_t valore);
FILESTESTO_API void AggiornaDouble(const char* nome, double valore);
FILESTESTO_API void AggiornaString(const char* nome, const char* valore);
FILESTESTO_API void CancellaVoce(const char* nome);

// Starts a group of changes of the save file, made as one: takes the
// writers' lock of the save file, waiting for it as a change does, and
// holds it, and the file open, until ConcludiModifiche or AnnullaModifiche.
// A missing save file is created, empty, so that there is a file to lock.
// Inside the group, the Registra and Aggiorna functions and CancellaVoce
// check their input as always (a refusal leaves the group as it was) and
// join the group instead of writing; no other process's append, emptying
// or change comes between the group's reads and its changes, since each
// waits for the lock. Lookups of the read file, where it is the save file
// (by its name, or the file that name comes to through links), see the
// file as the group would leave it: a name that a step changed gives what
// the group made it (a program reads back what it set), any other what the
// locked file holds or else the entries the group appends; lookups of
// another file are as always. CancellaVoce tells ASSENTE where the name has
// no entry there. Counting n in a store that several processes share:
//   IniziaModifiche(); AggiornaInt("n", LeggiInt("n") + 1); ConcludiModifiche();
// Tells FATTO; RIFIUTATO, nothing changed, for a group while one is open
// or no save file selected; ERRORE where the file cannot be created,
// opened for reading and writing, or locked: no group is open then. The
// group is the process's, as the selections are: one thread at a time. A
// child that fork makes inside one has it too, and shares its lock: it
// must not use the store until it has called exec. On Windows the group
// holds the file open as a change does, with the right to move it aside: a
// program that opens it without sharing that right (FILE_SHARE_DELETE,
// which the C runtime's fopen does not share) cannot open it until the
// group ends; the store's own calls can.
FILESTESTO_API void IniziaModifiche(void);

// Makes the group's steps, in order, as one change: where entries go, one
// new file, one sync and one rename; where the group only appends, one
// append of all its entries; where it changes nothing, no write. The group
// is judged whole, as a change of one name is, the file before it against
// the file after it: every entry, in the file before, of a name that a
// step sets or removes must start on a pair's name line; afterwards every
// other sound name gives the same value line, and each such name what its
// last step made it (an entry appended by a later step may name a name
// that an earlier step removed, as a later change could). Otherwise
// nothing is written, and it tells CONFLITTO and why. A change that dies
// at any moment leaves the file before the group or the one after it,
// whole. Then lets the lock go and ends the group, whatever came of it.
// Tells FATTO, CONFLITTO, ERRORE (the file is then as it was) as a change
// does; ASSENTE where the group only removed names and found none;
// RIFIUTATO where no group is open.
FILESTESTO_API void ConcludiModifiche(void);

// Drops the group: writes nothing, lets the lock go. RIFIUTATO where no
// group is open. A process that ends, or dies, inside a group changes
// nothing either.
FILESTESTO_API void AnnullaModifiche(void);

// LeggiString reads up to 198 characters of the value line and returns a
// pointer to them in a process-wide area that the next successful
// LeggiString overwrites; copy the text if you need it longer. A lookup that
// finds nothing returns a separate empty text and leaves that area, and so
// any text returned earlier, unchanged.
FILESTESTO_API const char* LeggiString(const char* nome);
// LeggiInt and LeggiDouble read up to 317 characters of the value line, the
// longest number text the store writes. LeggiInt converts it as strtol with
// base 0 does (010 is 8, 0x1F is 31, 12abc is 12, no digits is 0), clamped
// to the 32-bit range. NON_NUMERO when the value is not wholly such a
// number: nothing after its digits, at least one digit, within the range.
FILESTESTO_API int32_t LeggiInt(const char* nome);
// LeggiDouble converts the value as strtod does (3.140000 is 3.14; a text
// without a number is 0.0), so every double that RegistraDouble writes reads
// back as strtod reads its text. NON_NUMERO when the value is not wholly
// such a number (nothing after it, and not past the largest double).
FILESTESTO_API double LeggiDouble(const char* nome);

#ifdef __cplusplus
}
#endif

#endif
