// The line end of a text-mode stream on POSIX systems, which the store's
// writers write. Taken in by voce.h alone; nothing on Windows.
#ifndef FILESTESTO_CAPO_POSIX_H
#define FILESTESTO_CAPO_POSIX_H

#ifndef _WIN32
namespace filesTesto::interno {

constexpr char capoDelSistema[] = "\n";

} // namespace filesTesto::interno
#endif

#endif
