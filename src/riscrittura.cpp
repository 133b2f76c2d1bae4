// The lookup's rewrite check; see riscrittura.h.
#include "riscrittura.h"

#include <algorithm>
#include <cstring>

namespace filesTesto::interno {

namespace {

// The first stretch of the file that the lookup under way read, when it
// reads more.
char primoTratto[trattoControllato];

} // namespace

void Riscrittura::Conserva(const char* dati, std::size_t quanti)
{
    tenuti_ = std::min(quanti, sizeof primoTratto);
    std::memcpy(primoTratto, dati, tenuti_);
}

bool Riscrittura::Tiene(const FileLetto& file, long long scostamento, const char* voce,
                        std::size_t quanti) const
{
    return file.Tiene(0, primoTratto, tenuti_) && file.Tiene(scostamento, voce, quanti);
}

} // namespace filesTesto::interno
