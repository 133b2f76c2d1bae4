// The rewrite check that a lookup makes at its end, over real files, with
// no tracing: this runs on every system, under Wine too.
#include "piattaforma.h"
#include "riscrittura.h"
#include "scansione.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using filesTesto::interno::CercaValore;
using filesTesto::interno::FileLetto;
using filesTesto::interno::Resoconto;
using filesTesto::interno::Riscrittura;
using filesTesto::interno::SecondeLetture;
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

TEST_F(RewriteCheck, OnlyAnEntryThatTheFilesEndClosesIsLookedUpAgainUnderTheLock)
{
    // A writer may be half way through the file's last entry: a match or a
    // value that the end of the file closes is looked up a second time,
    // under the shared lock. An entry closed by line ends, or a value that
    // runs past what the caller takes, is final after one look.
    const struct {
        const char* what;
        std::string file;
        const char* name;
        std::size_t cap;
        const char* value; // nullptr: not found
        unsigned long secondLooks;
    } cases[] = {
        {"a value and its line end", "a\n1\nb\n2\n", "a", 198, "1", 0},
        {"the last value and its line end", "a\n1\n", "a", 198, "1", 0},
        {"the last value without a line end", "a\n1", "a", 198, "1", 1},
        {"a match on the last line", "x\n1\na", "a", 198, "", 1},
        {"a match on the last line and its line end", "x\n1\na\n", "a", 198, "", 1},
        {"a value past the cap, without a line end", "a\n123456", "a", 3, "123", 0},
        {"a value of the cap's length, without a line end", "a\n123", "a", 3, "123", 1},
        {"not found", "a\n1", "b", 198, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("r.txt", c.file);
        std::string value(c.cap + 1, 'x');
        const unsigned long before = SecondeLetture();
        const Resoconto found = CercaValore("r.txt", c.name, &value[0], c.cap);
        EXPECT_EQ(SecondeLetture() - before, c.secondLooks);
        if (c.value == nullptr) {
            EXPECT_EQ(found.come, Resoconto::Come::assente);
        } else {
            EXPECT_EQ(found.come, Resoconto::Come::fatto);
            EXPECT_STREQ(value.c_str(), c.value);
        }
    }
}

} // namespace
