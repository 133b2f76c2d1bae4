// The scan's window alone, over bytes held in memory: the line ends it puts
// around the file, the byte-order mark it drops, where its reads end, and
// the places in the file that it gives for its bytes.
#include "finestra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using filesTesto::interno::dimensioneBlocco;
using filesTesto::interno::Finestra;
using filesTesto::interno::primaLettura;
using filesTesto::interno::Sorgente;

// A file's bytes, read as the read file is: each read brings what was
// asked for, or the rest, and says when the bytes have ended. It notes how
// much each read asked for.
class Bytes final : public Sorgente {
public:
    explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t Leggi(char* dove, std::size_t voluti, bool& finito) override
    {
        asked.push_back(voluti);
        const std::size_t n = std::min(voluti, bytes_.size() - letti_);
        std::memcpy(dove, bytes_.data() + letti_, n);
        letti_ += n;
        finito = letti_ == bytes_.size();
        return n;
    }
    long long Letti() const override { return static_cast<long long>(letti_); }
    std::vector<std::size_t> asked;

private:
    std::string bytes_;
    std::size_t letti_ = 0;
};

std::string Held(const Finestra& finestra)
{
    return std::string(finestra.Dati(), finestra.Lunghezza());
}

TEST(Window, FramesASmallFileWithLineEndsAndDropsALeadingByteOrderMark)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string file;
        std::string held;     // the window after its first read
        long long firstPlace; // the file's place of the window's first byte
    };
    const Case cases[] = {
        {"", "\n\n", -1},
        {"a", "\na\n", -1},
        {"a\n", "\na\n\n", -1},
        {"a\r\nb", "\na\r\nb\n", -1},
        {bom + "a\n", "\na\n\n", 2},
        {bom, "\n\n", 2},
        {"\xEF\xBB", "\n\xEF\xBB\n", -1},    // not a whole mark
        {"a" + bom, "\na" + bom + "\n", -1}, // not at the start
        {bom + bom, "\n" + bom + "\n", 2},   // only the first goes
    };
    for (std::size_t inizio = 0; inizio < 64; inizio += 9) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.file) + " from " + std::to_string(inizio));
            Bytes file(c.file);
            Finestra finestra(file);
            finestra.Inizia(inizio);
            EXPECT_EQ(Held(finestra), c.held);
            EXPECT_TRUE(finestra.Finita());
            EXPECT_EQ(finestra.Scostamento(finestra.Dati()), c.firstPlace);
            EXPECT_TRUE(finestra.CapoMessoPrima(finestra.Dati()));
            EXPECT_FALSE(finestra.CapoMessoPrima(finestra.Dati() + 1));
            const char* last = finestra.Dati() + finestra.Lunghezza() - 1;
            EXPECT_TRUE(finestra.CapoMessoDopo(last));
            EXPECT_FALSE(finestra.CapoMessoDopo(last - 1));
            // The search's loads rely on where the window starts.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(finestra.Dati()) % 64, inizio);
        }
    }
}

TEST(Window, ReadsEndOnBlockMultiplesAndKeepTheTailWithItsPlaces)
{
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < 3 * dimensioneBlocco + 5; ++i) {
        bytes += "riga" + std::to_string(i) + "\n";
    }
    Bytes file(bytes);
    Finestra finestra(file);
    finestra.Inizia(3);
    ASSERT_FALSE(finestra.Finita());
    std::vector<std::size_t> expected = {primaLettura};
    EXPECT_EQ(Held(finestra), "\n" + bytes.substr(0, primaLettura));
    EXPECT_FALSE(finestra.CapoMessoDopo(finestra.Dati() + finestra.Lunghezza() - 1));
    std::size_t read = primaLettura;
    const std::size_t tenuti[] = {100, 1, 37, 100, 0};
    for (std::size_t k = 0; !finestra.Finita(); ++k) {
        SCOPED_TRACE("after " + std::to_string(read) + " bytes, keeping " + std::to_string(tenuti[k % 5]));
        const long long tailPlace =
            finestra.Scostamento(finestra.Dati() + finestra.Lunghezza() - tenuti[k % 5]);
        finestra.Avanza(tenuti[k % 5], k % 64);
        const std::size_t wanted = dimensioneBlocco - read % dimensioneBlocco;
        expected.push_back(wanted);
        const std::size_t got = std::min(wanted, bytes.size() - read);
        read += got;
        EXPECT_EQ(finestra.Scostamento(finestra.Dati()), tailPlace);
        EXPECT_EQ(Held(finestra), bytes.substr(static_cast<std::size_t>(tailPlace), tenuti[k % 5] + got)
                                      + (finestra.Finita() ? "\n" : ""));
    }
    EXPECT_EQ(file.asked, expected);
    EXPECT_EQ(read, bytes.size());
}

TEST(Window, GoingOnReadsFromTheWindowsFirstByte)
{
    const std::string bytes(primaLettura + 10, 'v');
    Bytes file(bytes);
    Finestra finestra(file);
    finestra.Inizia(0);
    const char* const first = finestra.Dati();
    const long long next = finestra.Scostamento(first) + static_cast<long long>(finestra.Lunghezza());
    finestra.Prosegui();
    EXPECT_EQ(finestra.Dati(), first);
    EXPECT_EQ(finestra.Scostamento(first), next);
    EXPECT_EQ(Held(finestra), std::string(10, 'v') + "\n");
    EXPECT_TRUE(finestra.Finita());
    EXPECT_FALSE(finestra.CapoMessoPrima(first));
}

} // namespace
