// Which width of vectors the summaries use: the widest that this build and
// this processor have, or, where the run asks for less (FILESTESTO_LARGHEZZA
// in the environment, as CTest's Lanes16 and Lanes32 runs of this binary
// do), the widest up to that.
#include "riassunti.h"
#include "scansione.h"
#include "support.h"

#include <cstdlib>
#include <string>

namespace {

using filesTesto::interno::CercaValore;
using filesTesto::interno::LarghezzaMassima;
using filesTesto::interno::LarghezzaScelta;
using filesTesto::interno::Resoconto;

class VectorWidth : public InTempFolder {};

// The widest way that this build may summarise with on this processor,
// worked out here from what the processor reports and from how the build
// was configured, apart from the code under test: with GCC's vector types,
// on x86-64 64 bytes with AVX-512BW and 32 with AVX2, up to the build's
// cap; 16 on x86-64, aarch64 and POWER8, and on an x86 build without SSE2
// where the processor has it; elsewhere, and in the plain loop's build, 8,
// the plain loop's word.
std::size_t WidestHere()
{
#if defined(__GNUC__) && !defined(FILESTESTO_CICLO_SEMPLICE)
#if defined(__x86_64__)
#ifdef FILESTESTO_LARGHEZZA_MASSIMA
    const std::size_t cap = FILESTESTO_LARGHEZZA_MASSIMA;
#else
    const std::size_t cap = 64;
#endif
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && cap >= 64) {
        return 64;
    }
    if (__builtin_cpu_supports("avx2") && cap >= 32) {
        return 32;
    }
    return 16;
#elif defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") ? 16 : 8;
#elif defined(__ARM_NEON) || defined(__ALTIVEC__)
    return 16;
#endif
#endif
    return 8;
}

TEST_F(VectorWidth, LookupsUseTheWidestVectorsAskedForThatTheProcessorHas)
{
    EXPECT_EQ(LarghezzaMassima(), WidestHere());
    // Where CI runs this on an emulated processor, it also says the width
    // that the processor's lacks leave (16 on one with AVX but no AVX2, 8
    // on an x86 without SSE2), since WidestHere asks the processor the
    // same questions as the code under test.
    if (const char* const emulated = std::getenv("FILESTESTO_LARGHEZZA_EMULATA")) {
        EXPECT_EQ(LarghezzaMassima(), std::stoul(emulated));
    }
    const char* const asked = std::getenv("FILESTESTO_LARGHEZZA");
    const std::size_t wanted = asked != nullptr ? std::stoul(asked) : WidestHere();
    if (wanted > WidestHere()) {
        GTEST_SKIP() << "asked for " << wanted << "-byte vectors; this build and processor have at most "
                     << WidestHere();
    }
    // A store of several pieces, so that the lookup summarises.
    std::string store;
    while (store.size() < 20000) {
        store += "riempitivo\nvalore\n";
    }
    WriteBytes("r.txt", store + "nome\n42\n");
    char value[8] = {};
    ASSERT_EQ(CercaValore("r.txt", "nome", value, 7).come, Resoconto::Come::fatto);
    EXPECT_EQ(std::string(value), "42");
    EXPECT_EQ(LarghezzaScelta(), wanted);
}

} // namespace
