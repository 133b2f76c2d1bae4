// Which width of vectors the summaries use: the widest that this build and
// this processor have, or, where the run asks for less (FILESTESTO_CORSIE
// in the environment, as CTest's Lanes16 and Lanes32 runs of this binary
// do), the widest up to that.
#include "scansione.h"
#include "support.h"

#include <cstdlib>
#include <string>

namespace {

using filesTesto::interno::CercaValore;
using filesTesto::interno::CorsieMassime;
using filesTesto::interno::CorsieScelte;
using filesTesto::interno::Resoconto;

class Paths : public InTempFolder {};

TEST_F(Paths, LookupsUseTheWidestVectorsAskedForThatTheProcessorHas)
{
    const char* const asked = std::getenv("FILESTESTO_CORSIE");
    const std::size_t wanted = asked != nullptr ? std::stoul(asked) : CorsieMassime();
    if (wanted > CorsieMassime()) {
        GTEST_SKIP() << "asked for " << wanted << "-byte vectors; this build and processor have at most "
                     << CorsieMassime();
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
    EXPECT_EQ(CorsieScelte(), wanted);
}

} // namespace
