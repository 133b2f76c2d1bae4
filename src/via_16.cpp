// 16 places at once in GCC's and Clang's vector types: where the build
// targets 16-byte vectors (SSE2, NEON or AltiVec: x86-64, aarch64, POWER
// with -mcpu=power8), always; in an x86 build without SSE2 (i686, Debian's
// compilers for it, mingw-w64's among them), where the processor has SSE2,
// in a function compiled for it.
#include "vie.h"

namespace filesTesto::interno {

#ifdef FILESTESTO_VETTORI
namespace {

void Riassumi16(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* riassunti)
{
    ConLiberiOSenza<Vettori<Vettore>>(filtro, primo, pezzi, riassunti);
}

} // namespace

void Differenze16(const Filtro& filtro, std::size_t primo, std::size_t quante, unsigned char* differenze)
{
    // A copy of its own: the differences are bytes, which may alias the filter.
    const Filtro copia = filtro;
    for (std::size_t r = 0; r * corsie < quante; ++r) {
        const Vettore striscia = copia.Striscia(primo + r * corsie);
        std::memcpy(differenze + r * corsie, &striscia, corsie);
    }
}

extern const Via via16{corsie, Sempre, Riassumi16, Differenze16};
#elif defined(FILESTESTO_VETTORI_SSE2)
namespace {

__attribute__((target("sse2"))) void Riassumi16(const Filtro& filtro, std::size_t primo, std::size_t pezzi,
                                                unsigned char* riassunti)
{
    ConLiberiOSenza<Vettori<Vettore>>(filtro, primo, pezzi, riassunti);
}

bool ConSSE2()
{
    // The features are read by a constructor of the runtime, which may not
    // have run yet when a lookup comes from another one.
    __builtin_cpu_init();
    return static_cast<bool>(__builtin_cpu_supports("sse2"));
}

} // namespace

// The differences stay the plain loop's: no vector may cross out of a function
// compiled for SSE2.
extern const Via via16{corsie, ConSSE2, Riassumi16, DifferenzeParole};
#else
extern const Via via16{corsie, nullptr, nullptr, nullptr};
#endif

} // namespace filesTesto::interno
