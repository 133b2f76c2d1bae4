// The summaries on each width of vectors that this build and processor
// have, held to their definition place by place: lane j of a piece's
// summary is the smallest, over the piece's 16 rows, of the probes' value
// at that lane's place, (a ^ A) | (b ^ B) | ((c | L) ^ C), where a, b and c
// are the bytes at the probes' distances, A, B and C the bytes they
// expect and L the third probe's free bits.
#include "riassunti.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

using filesTesto::interno::ImponiLarghezza;
using filesTesto::interno::LarghezzaMassima;
using filesTesto::interno::LarghezzaScelta;
using filesTesto::interno::Riassumi;
using filesTesto::interno::Sonde;

constexpr std::size_t kLanes = 16;
constexpr std::size_t kPiece = 256;

// The summaries as the definition gives them.
std::vector<unsigned char> Defined(const std::vector<unsigned char>& window, const Sonde& p,
                                   std::size_t first, std::size_t pieces)
{
    std::vector<unsigned char> summaries(pieces * kLanes, 0xFF);
    for (std::size_t k = 0; k < pieces; ++k) {
        for (std::size_t i = 0; i < kPiece; ++i) {
            const std::size_t place = (first + k) * kPiece + i;
            const auto value = static_cast<unsigned char>(
                (window[place + p.posto[0]] ^ p.byte[0]) | (window[place + p.posto[1]] ^ p.byte[1])
                | ((window[place + p.posto[2]] | p.liberi) ^ p.byte[2]));
            unsigned char& lane = summaries[k * kLanes + i % kLanes];
            lane = std::min(lane, value);
        }
    }
    return summaries;
}

class Summaries : public ::testing::Test {
protected:
    void TearDown() override { ImponiLarghezza(chosen_); }

private:
    std::size_t chosen_ = LarghezzaScelta();
};

TEST_F(Summaries, EachWidthGivesWhatTheDefinitionGives)
{
    // Windows of 40 pieces and the probes' reach past them, of bytes drawn
    // from a few, so that every probe's byte is often there and lanes of 0
    // come up, beside bytes of 0x00 and 0xFF; probes with and without free
    // bits, at distances from 0 to 99; stretches from the first piece, to
    // the last, one piece alone and all of them.
    const std::size_t pieces = 40;
    const unsigned char alphabet[] = {'\n', '\r', 'a', 'b', 'A', 0x00, 0xFF, 0x80};
    // A fixed seed: a failure comes back on the next run.
    std::mt19937 random(3); // NOLINT(cert-msc32-c,cert-msc51-cpp)
    const struct {
        std::size_t first;
        std::size_t count;
    } stretches[] = {{0, pieces}, {0, 1}, {pieces - 1, 1}, {7, 13}, {1, pieces - 1}};
    for (const std::size_t width : {16U, 32U, 64U}) {
        if (width > LarghezzaMassima()) {
            continue; // this build or processor has none so wide
        }
        ASSERT_EQ(ImponiLarghezza(width), width);
        for (int round = 0; round < 200; ++round) {
            std::vector<unsigned char> window(pieces * kPiece + 100);
            std::generate(window.begin(), window.end(), [&] { return alphabet[random() % sizeof alphabet]; });
            Sonde p{};
            for (int q = 0; q < 3; ++q) {
                p.posto[q] = random() % 100;
                p.byte[q] = alphabet[random() % sizeof alphabet];
            }
            p.liberi = round % 2 == 0 ? 0x00 : static_cast<unsigned char>(1U << (random() % 8));
            for (const auto& stretch : stretches) {
                SCOPED_TRACE("width " + std::to_string(width) + ", round " + std::to_string(round)
                             + ", pieces " + std::to_string(stretch.first) + " + "
                             + std::to_string(stretch.count));
                std::vector<unsigned char> made(stretch.count * kLanes, 0x55);
                Riassumi(reinterpret_cast<const char*>(window.data()), p, stretch.first, stretch.count,
                         made.data());
                ASSERT_EQ(made, Defined(window, p, stretch.first, stretch.count));
            }
        }
    }
}

} // namespace
