// An open file as the platform layer holds it: the one type that its
// interface (piattaforma.h) and each system's primitives (sistema.h)
// share, in a header of its own so that the primitives include nothing
// above them.
#ifndef FILESTESTO_DESCRITTORE_H
#define FILESTESTO_DESCRITTORE_H

namespace filesTesto::interno {

// An open file: a POSIX descriptor, or on Windows the C runtime's
// descriptor, whose handle the system calls take. -1 when none is open.
using Descrittore = int;

} // namespace filesTesto::interno

#endif
