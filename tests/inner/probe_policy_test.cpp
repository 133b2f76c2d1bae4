// The scan's probe policy alone: its first probes, where it puts a probe of
// the closing line end, when it counts false candidates and asks for a try,
// how a try weighs the moves on the counts it is given, and how long it
// waits after tries that fail. The candidates and their counts are fed in
// here; no file is read.
#include "sonde.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using filesTesto::interno::Conteggio;
using filesTesto::interno::falsiContati;
using filesTesto::interno::falsiIgnorati;
using filesTesto::interno::Politica;
using filesTesto::interno::Sonde;
using filesTesto::interno::SondeA;

// The bits in which LF and CR differ, which a probe of the closing line end
// sets.
constexpr unsigned char kFreeBits = '\n' ^ '\r';

std::string Framed(const std::string& name)
{
    return "\n" + name + "\n";
}

std::vector<std::size_t> Places(const Sonde& sonde)
{
    return {sonde.indice[0], sonde.indice[1], sonde.indice[2]};
}

// Counts that a test gives for each set of probes, with the calls noted.
class Counts final : public Conteggio {
public:
    struct Call {
        std::size_t primo;
        std::size_t pezzi;
        std::size_t limite;
    };
    explicit Counts(std::function<std::size_t(const std::vector<std::size_t>&)> count)
        : count_(std::move(count))
    {
    }
    std::size_t Candidati(const Sonde& sonde, std::size_t primo, std::size_t pezzi,
                          std::size_t limite) const override
    {
        calls.push_back({primo, pezzi, limite});
        return count_(Places(sonde));
    }
    mutable std::vector<Call> calls;

private:
    std::function<std::size_t(const std::vector<std::size_t>&)> count_;
};

// Feeds the policy `n` false candidates of the framed name `framed`, each
// `framed` with the byte at `place` changed to one of eight bytes in turn,
// the 17th in piece `piece`.
void FeedFalse(Politica& politica, const std::string& framed, std::size_t place, unsigned n,
               std::size_t piece = 0)
{
    for (unsigned k = 0; k < n; ++k) {
        std::string candidate = framed;
        candidate[place] = static_cast<char>('0' + k % 8);
        politica.Falso(candidate.data(), piece);
    }
}

TEST(ProbePolicy, FirstProbesAreTheNamesFirstAndLastTwoCharacters)
{
    struct Case {
        std::string name;
        std::vector<std::size_t> places;
        bool closing; // the third probe is the closing line end, and takes a CR too
    };
    const Case cases[] = {
        {"chiave_12", {1, 8, 9}, false}, {"abc", {1, 2, 3}, false}, {"ab", {0, 1, 3}, true},
        {"a", {0, 1, 2}, true},          {"", {0, 0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string framed = Framed(c.name);
        const Politica politica(framed.data(), framed.size());
        const Sonde& sonde = politica.Attuali();
        EXPECT_EQ(Places(sonde), c.places);
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(sonde.byte[k], static_cast<unsigned char>(framed[sonde.indice[k]]));
        }
        const auto expected =
            static_cast<unsigned char>(framed[sonde.indice[2]] | (c.closing ? kFreeBits : 0));
        EXPECT_EQ(sonde.byte[2], expected);
        EXPECT_EQ(sonde.liberi, c.closing ? kFreeBits : 0);
    }
}

TEST(ProbePolicy, OnlyTheThirdProbeTakesTheClosingLineEnd)
{
    const std::string framed = Framed("chiave"); // the closing line end is place 7
    struct Case {
        std::vector<std::size_t> asked;
        std::vector<std::size_t> places;
    };
    const Case cases[] = {
        {{7, 2, 3}, {3, 2, 7}},                         // swapped into the third
        {{2, 7, 3}, {2, 3, 7}}, {{7, 7, 3}, {3, 0, 7}}, // the second one probes the opening line end instead
        {{2, 3, 7}, {2, 3, 7}}, {{2, 3, 4}, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.asked));
        const Sonde sonde = SondeA(framed.data(), framed.size(), {c.asked[0], c.asked[1], c.asked[2]});
        EXPECT_EQ(Places(sonde), c.places);
        EXPECT_EQ(sonde.liberi, c.places[2] == 7 ? kFreeBits : 0);
    }
}

TEST(ProbePolicy, AsksForATryAtThe48thFalseCandidateOfAWindow)
{
    const std::string framed = Framed("abcdefgh");
    Politica politica(framed.data(), framed.size());
    FeedFalse(politica, framed, 4, falsiIgnorati + falsiContati - 1);
    EXPECT_FALSE(politica.VuoleProvare());
    FeedFalse(politica, framed, 4, 1);
    EXPECT_TRUE(politica.VuoleProvare());
    // A new window starts counting afresh.
    politica.FineFinestra();
    EXPECT_FALSE(politica.VuoleProvare());
    FeedFalse(politica, framed, 4, falsiIgnorati + falsiContati);
    EXPECT_TRUE(politica.VuoleProvare());
}

TEST(ProbePolicy, MovesToThePlaceThatToldTheCandidatesApartWhenThatHalvesThem)
{
    const std::string framed = Framed("abcdefgh"); // first probes: 1, 7 and 8
    struct Case {
        std::size_t after; // candidates a move to place 4 leaves of 100
        bool moves;
    };
    const Case cases[] = {{10, true}, {49, true}, {50, false}, {100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        Politica politica(framed.data(), framed.size());
        // The counted false candidates differed at place 4 only, in eight
        // different bytes.
        FeedFalse(politica, framed, 4, falsiIgnorati + falsiContati);
        const Counts counts([&c](const std::vector<std::size_t>& places) {
            const bool four = std::find(places.begin(), places.end(), 4U) != places.end();
            return four ? c.after : 100U;
        });
        ASSERT_TRUE(politica.VuoleProvare());
        EXPECT_EQ(politica.Prova(counts, 1000), c.moves);
        const std::vector<std::size_t> places = Places(politica.Attuali());
        const bool four = std::find(places.begin(), places.end(), 4U) != places.end();
        EXPECT_EQ(four, c.moves);
        EXPECT_FALSE(politica.VuoleProvare());
        EXPECT_EQ(politica.FinestreDaAttendere(), c.moves ? 0U : 2U);
        // The current probes are counted in full, each move only as far as
        // it could still be chosen: under half, and under the best so far.
        ASSERT_EQ(counts.calls.size(), 6U);
        EXPECT_EQ(counts.calls[0].limite, static_cast<std::size_t>(-1));
        EXPECT_EQ(counts.calls[1].limite, 50U);
        EXPECT_EQ(counts.calls[2].limite, std::min<std::size_t>(50, c.after));
    }
}

TEST(ProbePolicy, ATryWidensItsStretchUntilItHoldsEightCandidates)
{
    const std::string framed = Framed("abcdefgh");
    Politica politica(framed.data(), framed.size());
    FeedFalse(politica, framed, 4, falsiIgnorati, 0);
    FeedFalse(politica, framed, 4, falsiContati, 10); // counting starts in piece 10
    const Counts one([](const std::vector<std::size_t>&) { return 1U; });
    EXPECT_FALSE(politica.Prova(one, 1000));
    // 64 pieces from piece 10, then doubling to the window's end; five
    // candidates are too few to tell anything.
    const std::vector<std::pair<std::size_t, std::size_t>> stretches = {
        {10, 64}, {74, 64}, {138, 128}, {266, 256}, {522, 478}};
    ASSERT_EQ(one.calls.size(), stretches.size());
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        EXPECT_EQ(one.calls[k].primo, stretches[k].first);
        EXPECT_EQ(one.calls[k].pezzi, stretches[k].second);
    }
    EXPECT_EQ(politica.FinestreDaAttendere(), 2U);
}

TEST(ProbePolicy, WaitsTwiceAsLongAfterEachFailedTryUpTo64Windows)
{
    const std::string framed = Framed("abcdefgh");
    Politica politica(framed.data(), framed.size());
    const Counts never([](const std::vector<std::size_t>&) { return 100U; });
    const unsigned waits[] = {2, 4, 8, 16, 32, 64, 64};
    for (const unsigned wait : waits) {
        SCOPED_TRACE(wait);
        FeedFalse(politica, framed, 4, falsiIgnorati + falsiContati);
        ASSERT_TRUE(politica.VuoleProvare());
        EXPECT_FALSE(politica.Prova(never, 1000));
        EXPECT_EQ(politica.FinestreDaAttendere(), wait);
        for (unsigned w = 0; w < wait; ++w) {
            // Waiting, it neither counts nor asks.
            FeedFalse(politica, framed, 4, falsiIgnorati + falsiContati);
            EXPECT_FALSE(politica.VuoleProvare());
            politica.FineFinestra();
        }
    }
    // A try that helps starts the waits again from 2.
    const Counts helps([](const std::vector<std::size_t>& places) {
        return std::find(places.begin(), places.end(), 4U) != places.end() ? 1U : 100U;
    });
    FeedFalse(politica, framed, 4, falsiIgnorati + falsiContati);
    EXPECT_TRUE(politica.Prova(helps, 1000));
    FeedFalse(politica, framed, 5, falsiIgnorati + falsiContati);
    EXPECT_FALSE(politica.Prova(never, 1000));
    EXPECT_EQ(politica.FinestreDaAttendere(), 2U);
}

} // namespace
