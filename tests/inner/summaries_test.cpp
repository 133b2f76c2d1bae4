// The summaries on each way that this build and processor have (the plain
// loop's words and each width of vectors), held to their definition place
// by place: lane j of a piece's summary is 0 if, in one of the piece's 16
// rows, the probes' difference at that lane's place, (a ^ A) | (b ^ B) |
// ((c | L) ^ C), is 0, and 0xFF if in none; a, b and c are the bytes at the
// probes' distances, A, B and C the bytes they expect and L the third
// probe's free bits.
#include "riassunti.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using filesTesto::interno::Differenze;
using filesTesto::interno::ImponiLarghezza;
using filesTesto::interno::LarghezzaMassima;
using filesTesto::interno::LarghezzaScelta;
using filesTesto::interno::Larghezze;
using filesTesto::interno::PezzoConCandidato;
using filesTesto::interno::Riassumi;
using filesTesto::interno::Sonde;

constexpr std::size_t kLanes = 16;
constexpr std::size_t kPiece = 256;

// The probes' difference at a place of the window, as the definition gives
// it: 0 only where all three hold.
unsigned char Difference(const std::vector<unsigned char>& window, const Sonde& p, std::size_t place)
{
    return static_cast<unsigned char>((window[place + p.indice[0]] ^ p.byte[0])
                                      | (window[place + p.indice[1]] ^ p.byte[1])
                                      | ((window[place + p.indice[2]] | p.liberi) ^ p.byte[2]));
}

// A window of `size` bytes drawn from `alphabet`, then probes at distances
// from 0 to 99 that expect bytes of it, with free bits in odd rounds.
// cppcheck-suppress constParameter ; drawing a number changes the generator
std::pair<std::vector<unsigned char>, Sonde> RandomWindowAndProbes(std::mt19937& random, std::size_t size,
                                                                   const std::vector<unsigned char>& alphabet,
                                                                   int round)
{
    std::vector<unsigned char> window(size);
    std::generate(window.begin(), window.end(), [&] { return alphabet[random() % alphabet.size()]; });
    Sonde p{};
    for (int q = 0; q < 3; ++q) {
        p.indice[q] = random() % 100;
        p.byte[q] = alphabet[random() % alphabet.size()];
    }
    p.liberi = round % 2 == 0 ? 0x00 : static_cast<unsigned char>(1U << (random() % 8));
    return {window, p};
}

// The summaries as the definition gives them.
std::vector<unsigned char> Defined(const std::vector<unsigned char>& window, const Sonde& p,
                                   std::size_t first, std::size_t pieces)
{
    std::vector<unsigned char> summaries(pieces * kLanes, 0xFF);
    for (std::size_t k = 0; k < pieces; ++k) {
        for (std::size_t i = 0; i < kPiece; ++i) {
            if (Difference(window, p, (first + k) * kPiece + i) == 0) {
                summaries[k * kLanes + i % kLanes] = 0x00;
            }
        }
    }
    return summaries;
}

// One way at a time; a way that this build or processor lacks is
// skipped, and the skip says so (.ci/allowed-skips says where it may be).
class SummariesOfAWidth : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        if (GetParam() > LarghezzaMassima()) {
            GTEST_SKIP() << "this build or processor has no " << GetParam() << "-byte way; its widest is "
                         << LarghezzaMassima();
        }
        ASSERT_EQ(ImponiLarghezza(GetParam()), GetParam());
    }
    void TearDown() override { ImponiLarghezza(chosen_); }

private:
    std::size_t chosen_ = LarghezzaScelta();
};

// Every way of the summaries' table.
INSTANTIATE_TEST_SUITE_P(Widths, SummariesOfAWidth, ::testing::ValuesIn(Larghezze()),
                         [](const ::testing::TestParamInfo<std::size_t>& way) {
                             return "Width" + std::to_string(way.param);
                         });

TEST_P(SummariesOfAWidth, GiveWhatTheDefinitionGives)
{
    // Windows of 40 pieces and the probes' reach past them, of bytes drawn
    // from a few, so that every probe's byte is often there and lanes of 0
    // come up, beside bytes of 0x00 and 0xFF; probes with and without free
    // bits, at distances from 0 to 99; stretches from the first piece, to
    // the last, one piece alone and all of them.
    const std::size_t pieces = 40;
    const std::vector<unsigned char> alphabet = {'\n', '\r', 'a', 'b', 'A', 0x00, 0x01, 0x7F, 0x80, 0xFF};
    // A fixed seed: a failure comes back on the next run.
    std::mt19937 random(3); // NOLINT(cert-msc32-c,cert-msc51-cpp)
    const struct {
        std::size_t first;
        std::size_t count;
    } stretches[] = {{0, pieces}, {0, 1}, {pieces - 1, 1}, {7, 13}, {1, pieces - 1}};
    for (int round = 0; round < 200; ++round) {
        const auto [window, p] = RandomWindowAndProbes(random, pieces * kPiece + 100, alphabet, round);
        for (const auto& stretch : stretches) {
            SCOPED_TRACE("round " + std::to_string(round) + ", pieces " + std::to_string(stretch.first)
                         + " + " + std::to_string(stretch.count));
            std::vector<unsigned char> made(stretch.count * kLanes, 0x55);
            Riassumi(reinterpret_cast<const char*>(window.data()), p, stretch.first, stretch.count,
                     made.data());
            ASSERT_EQ(made, Defined(window, p, stretch.first, stretch.count));
        }
    }
}

TEST_P(SummariesOfAWidth, DifferencesAreWhatTheDefinitionGives)
{
    // The probes' difference of each place, which the scan looks at in a piece
    // that holds a candidate: worked out by the way chosen, from any place
    // of a piece, for as many places as asked.
    const std::vector<unsigned char> alphabet = {'\n', 'a', 'b', 0x00, 0x7F, 0x80, 0xFF};
    std::mt19937 random(4); // NOLINT(cert-msc32-c,cert-msc51-cpp): fixed, so that a failure repeats
    for (int round = 0; round < 300; ++round) {
        const auto [window, p] = RandomWindowAndProbes(random, 3 * kPiece + 100, alphabet, round);
        const std::size_t first = random() % (2 * kPiece);
        const std::size_t count = 1 + random() % kPiece;
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(count) + " places from "
                     + std::to_string(first));
        std::vector<unsigned char> made(kPiece, 0x55);
        Differenze(reinterpret_cast<const char*>(window.data()), p, first, count, made.data());
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(made[i], Difference(window, p, first + i)) << "place " << first + i;
        }
    }
}

TEST_P(SummariesOfAWidth, TellAZeroApartFromTheValuesBesideIt)
{
    // Probes of distance 0 that expect 0: a place's value is its byte. One
    // row of a piece of 0xFF bytes holds a 0 at one lane, and beside it, in
    // the same row, values whose test for 0 a carry or a borrow from the 0
    // could spoil; the summary is 0 at that lane alone.
    const Sonde p{{0, 0, 0}, {0, 0, 0}, 0};
    const unsigned char besides[] = {0x01, 0x7F, 0x80, 0xFF};
    for (const unsigned char beside : besides) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            for (const std::size_t row : {0U, 7U, 15U}) {
                SCOPED_TRACE("beside " + std::to_string(beside) + ", lane " + std::to_string(lane) + ", row "
                             + std::to_string(row));
                std::vector<unsigned char> window(kPiece, 0xFF);
                for (std::size_t j = 0; j < kLanes; ++j) {
                    window[row * kLanes + j] = beside;
                }
                window[row * kLanes + lane] = 0x00;
                std::vector<unsigned char> expected(kLanes, 0xFF);
                expected[lane] = 0x00;
                std::vector<unsigned char> made(kLanes, 0x55);
                Riassumi(reinterpret_cast<const char*>(window.data()), p, 0, 1, made.data());
                ASSERT_EQ(made, expected);
            }
        }
    }
}

TEST(PieceWithACandidate, IsTheFirstSummaryFromTheGivenPieceThatHoldsAZero)
{
    // Five pieces' summaries, all 0xFF but for the zeros listed.
    const struct {
        std::vector<std::size_t> zeros; // lanes counted from the first piece's first
        std::size_t from;
        std::size_t expected;
    } cases[] = {
        {{}, 0, 5},   {{0}, 0, 0},          {{7}, 0, 0},     {{8}, 0, 0},     {{15}, 0, 0}, {{16}, 0, 1},
        {{79}, 0, 4}, {{3 * 16 + 8}, 0, 3}, {{5, 40}, 1, 2}, {{5, 40}, 3, 5}, {{5}, 0, 0},  {{0, 79}, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + ", expected " + std::to_string(c.expected));
        std::vector<unsigned char> summaries(5 * kLanes, 0xFF);
        for (const std::size_t zero : c.zeros) {
            summaries[zero] = 0x00;
        }
        EXPECT_EQ(PezzoConCandidato(summaries.data(), c.from, 5), c.expected);
    }
}

} // namespace
