// The rewrite check that a lookup makes at its end, over real files, with
// no tracing: this runs on every system, under Wine too.
#include "piattaforma.h"
#include "riscrittura.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using filesTesto::interno::FileLetto;
using filesTesto::interno::Riscrittura;
using filesTesto::interno::trattoControllato;

class RewriteCheck : public InTempFolder {};

TEST_F(RewriteCheck, EachLookSeesTheRewriteThatOnlyItCan)
{
    // A file read as a lookup reads it: a first stretch of 8 KiB, then,
    // after the file has been written again as `after`, the rest. The entry
    // found lies at `posto`. Each rewrite is one that only one of the looks
    // sees: the file's start, the entry where it was found, a read that
    // ended before the size seen at the open. Files of their own, no
    // tracing: this runs on every system.
    const std::string start = Filler(trattoControllato);
    const std::string entry = "chiave\nvalore\n";
    const std::string before = start + Filler(1000) + entry + Filler(3000);
    const long long posto = static_cast<long long>(trattoControllato) + 1000;
    std::string newStart = before;
    newStart[5] = 'g';
    std::string moved = start + Filler(1010) + entry + Filler(2990);
    std::string otherValue = before;
    otherValue[static_cast<std::size_t>(posto) + 7] = 'V';
    const struct {
        const char* what;
        std::string after;
        bool rewritten;
    } cases[] = {
        {"the same file", before, false},
        {"a new start, the entry where it was (the look at the start)", newStart, true},
        {"the same start, the entry moved (the look at the entry)", moved, true},
        {"the same start, the entry's value changed (the look at the entry)", otherValue, true},
        {"the start and the entry kept, the file shortened (the read that ended early)",
         before.substr(0, before.size() - 100), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("r.txt", before);
        FileLetto file("r.txt");
        ASSERT_TRUE(file.Aperto());
        Riscrittura check;
        std::string read(before.size() + 1, '\0');
        bool ended = false;
        ASSERT_EQ(file.Leggi(&read[0], trattoControllato, ended), trattoControllato);
        check.Letto(file, read.data(), trattoControllato, ended);
        ASSERT_FALSE(ended);
        WriteBytes("r.txt", c.after);
        std::size_t got = trattoControllato;
        while (!ended) {
            const std::size_t more = file.Leggi(&read[got], read.size() - got, ended);
            check.Letto(file, &read[got], more, ended);
            got += more;
        }
        EXPECT_EQ(file.Errore(), 0);
        EXPECT_EQ(check.Riscritto(file, posto, entry.data(), entry.size()), c.rewritten);
    }
}

} // namespace
