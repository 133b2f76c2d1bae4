// On x86-64, where the processor has AVX2: 2 rows at once, in a function
// compiled for those instructions.
#include "vie.h"

namespace filesTesto::interno {

#ifdef FILESTESTO_VETTORI_LARGHI
namespace {

using Vettore32 = unsigned char __attribute__((vector_size(32)));

// The function must end with vzeroupper, or every later SSE instruction of
// the process that is not VEX-encoded pays for the registers' dirty upper
// halves (on a Zen 5 the 16-byte summaries took 4.5 times as long after
// the wide ones had run). GCC leaves it out when it optimises for size, so
// there the function is compiled as at -O2; Clang always puts it in.
#if defined(__OPTIMIZE_SIZE__) && !defined(__clang__)
__attribute__((target("avx2"), optimize("O2")))
#else
__attribute__((target("avx2")))
#endif
void Riassumi32(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* riassunti)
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
