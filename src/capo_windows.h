// The line end of a text-mode stream on Windows, which the store's writers
// write. Taken in by voce.h alone; nothing on other systems.
#ifndef FILESTESTO_CAPO_WINDOWS_H
#define FILESTESTO_CAPO_WINDOWS_H

#ifdef _WIN32
namespace filesTesto::interno {

constexpr char capoDelSistema[] = "\r\n";

} // namespace filesTesto::interno
#endif

#endif
