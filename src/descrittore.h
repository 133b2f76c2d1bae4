// An open file as the platform layer holds it, and what a look at a file
// tells: the types that its interface (piattaforma.h), the primitives'
// declarations (sistema.h) and each system's primitives share, in a header
// of its own so that each of them includes nothing above it.
#ifndef FILESTESTO_DESCRITTORE_H
#define FILESTESTO_DESCRITTORE_H

namespace filesTesto::interno {

// An open file: a POSIX descriptor, or on Windows the C runtime's
// descriptor, whose handle the system calls take. -1 when none is open.
using Descrittore = int;

namespace sistema {

constexpr Descrittore chiuso = -1;

// What a path names, as far as the store cares.
enum class Tipo { mancante, regolare, altro };

// What one look at an open file tells.
struct Stato {
    bool esaminato;       // the look worked
    bool regolare;        // a regular file, not a FIFO, device, socket or folder
    long long dimensione; // its size in bytes
    // How many names the file has: 0 once a rename has put another file
    // at its name, or it was removed.
    unsigned long long collegamenti;
    // Which file it is on its device, for telling it from the one that a
    // path names now.
    unsigned long long dispositivo;
    unsigned long long indice;
    unsigned modo; // its permissions (POSIX), for a file that takes its place
    // Its owner and group (POSIX; -1 elsewhere), for the same.
    long long proprietario = -1;
    long long gruppo = -1;
};

} // namespace sistema

} // namespace filesTesto::interno

#endif
