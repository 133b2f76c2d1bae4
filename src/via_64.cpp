// On x86-64, where the processor has AVX-512BW: 4 rows at once, in a
// function compiled for those instructions.
#include "vie.h"

namespace filesTesto::interno {

#ifdef FILESTESTO_VETTORI_64
namespace {

using Vettore64 = unsigned char __attribute__((vector_size(64)));

// As for AVX2 (via_32.cpp): compiled as at -O2 where GCC optimises for
// size, so that it ends with vzeroupper.
#if defined(__OPTIMIZE_SIZE__) && !defined(__clang__)
__attribute__((target("avx512bw"), optimize("O2")))
#else
__attribute__((target("avx512bw")))
#endif
void Riassumi64(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* riassunti)
{
    ConLiberiOSenza<Vettori<Vettore64>>(filtro, primo, pezzi, riassunti);
}

bool ConAVX512BW()
{
    // As for SSE2 (via_16.cpp): the features may not have been read yet.
    __builtin_cpu_init();
    return static_cast<bool>(__builtin_cpu_supports("avx512bw"));
}

} // namespace

extern const Via via64{64, ConAVX512BW, Riassumi64, Differenze16};
#else
extern const Via via64{64, nullptr, nullptr, nullptr};
#endif

} // namespace filesTesto::interno
