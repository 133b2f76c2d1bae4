// What a call on a file came to: a leaf header, for the platform layer
// that makes the calls, the search and the change that pass it on, and the
// command that reports it.
#ifndef FILESTESTO_RESOCONTO_H
#define FILESTESTO_RESOCONTO_H

namespace filesTesto::interno {

// What a call on a file came to, for the callers that report it (the
// store's functions report nothing). errore is the system's error where
// the call failed, an errno value on every system: on Windows the system's
// own codes are turned into the nearest one. 0 otherwise.
struct Resoconto {
    enum class Come {
        fatto,       // done; for a lookup, the name was found
        assente,     // a lookup read the whole file and found no line equal to the name
        nonRegolare, // a folder, a FIFO, a device or a socket: left alone
        nonAperto,   // no such file, and it could not be created where that was asked
        nonRiuscito, // the file is there, but opening, locking, reading, writing or emptying it failed
        conflitto,   // a change refused, since it would change what another name gives: the file stays
        cartella,    // a change's new file could not be made or renamed in the store's folder: the file stays
    };
    Come come;
    int errore;
};

} // namespace filesTesto::interno

#endif
