// On x86-64, where the processor has AVX2: 2 rows at once, in a function
// compiled for those instructions.
#include "vie.h"

namespace filesTesto::interno {

#ifdef FILESTESTO_VETTORI_LARGHI
namespace {

using Vettore32 = unsigned char __attribute__((vector_size(32)));

__attribute__((target("avx2"))) void Riassumi32(const Filtro& filtro, std::size_t primo, std::size_t pezzi,
                                                unsigned char* riassunti)
{
    ConLiberiOSenza<Vettori<Vettore32>>(filtro, primo, pezzi, riassunti);
}

bool ConAVX2()
{
    // As for SSE2 (via_16.cpp): the features may not have been read yet.
    __builtin_cpu_init();
    return static_cast<bool>(__builtin_cpu_supports("avx2"));
}

} // namespace

extern const Via via32{32, ConAVX2, Riassumi32, Differenze16};
#else
extern const Via via32{32, nullptr, nullptr, nullptr};
#endif

} // namespace filesTesto::interno
