// One entry's bytes, as the writers append them.
#ifndef FILESTESTO_VOCE_H
#define FILESTESTO_VOCE_H

#include <cstddef>
#include <string>

namespace filesTesto::interno {

// The entry of nome and the `lunghezza` bytes of valore: a line end, the
// name line and the value line, each ended by the platform's line end
// (fineRiga), with every line feed in them written as that line end, as a
// text-mode stream writes it. The first line end goes in only where the
// file ends inside a line; see AccodaIntera.
std::string Voce(const char* nome, const char* valore, std::size_t lunghezza);

} // namespace filesTesto::interno

#endif
