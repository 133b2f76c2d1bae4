// The scan reads the file in blocks. Wherever two blocks meet, a name, a
// value or a near miss may be cut in two; the results must not change.
// Built with the real window and with a small one.
#include "block_edges.h"
#include "filesTesto.h"
#include "found_area.h"
#include "support.h"

#include <initializer_list>
#include <string>

namespace {

class BlockEdges : public InTempFolder {};

using filesTesto::interno::dimensioneBlocco;
using filesTesto::interno::primaLettura;

// Both line ends that a store file may have: every case is tried with each,
// so that a CR LF's CR or LF falls on each edge too.
const std::string kLineEnds[] = {"\n", "\r\n"};

TEST_F(BlockEdges, FillerHasTheRequestedSize)
{
    for (const std::string& eol : kLineEnds) {
        for (const std::size_t size : {51U, 52U, 99U, 100U, 101U, 102U, 149U}) {
            EXPECT_EQ(Filler(size, eol).size(), size);
        }
    }
}

TEST_F(BlockEdges, EntryIsFoundWhereverAnEdgeCutsIt)
{
    // 24 bytes of entry: the edge falls before it, inside the name, on each
    // line end, inside the value and after it.
    for (const std::string& eol : kLineEnds) {
        const std::string entry = Lines({"chiave", "valore_di_prova"}, eol);
        for (const std::size_t edge : kBlockEdges) {
            for (std::size_t start = edge - 30; start <= edge + 2; ++start) {
                SCOPED_TRACE(std::to_string(eol.size()) + ": " + std::to_string(edge) + " - "
                             + std::to_string(edge - start));
                ReadFrom(Filler(start, eol).append(entry).append(Lines({"coda", "1"}, eol)));
                EXPECT_STREQ(LeggiString("chiave"), "valore_di_prova");
                EXPECT_EQ(LeggiInt("coda"), 1);
            }
        }
    }
}

TEST_F(BlockEdges, EntryIsFoundWhereverAnEdgeCutsItAfterTheProbesMoved)
{
    // Names that differ from the one looked up only in their digits: the
    // scan's first probes let every one through, so they move before the
    // edge, and with them where the next block is put in memory.
    for (const std::string& eol : kLineEnds) {
        const std::string entry = Lines({"sensor_1999999_reading", "ultima"}, eol);
        for (const std::size_t edge : kBlockEdges) {
            std::string names;
            for (int i = 1000000; names.size() + 150 < edge; i += 7) {
                names.append("sensor_").append(std::to_string(i)).append(Lines({"_reading", "misura"}, eol));
            }
            for (std::size_t start = edge - 40; start <= edge + 2; ++start) {
                SCOPED_TRACE(std::to_string(eol.size()) + ": " + std::to_string(edge) + " - "
                             + std::to_string(edge - start));
                std::string file = names;
                file += Filler(start - names.size(), eol);
                file += entry;
                ReadFrom(file);
                EXPECT_STREQ(LeggiString("sensor_1999999_reading"), "ultima");
            }
        }
    }
}

TEST_F(BlockEdges, LongestNameIsFoundWhereverAnEdgeCutsIt)
{
    const std::string name(98, 'n');
    for (const std::string& eol : kLineEnds) {
        for (const std::size_t edge : kBlockEdges) {
            for (std::size_t start = edge - 102; start <= edge + 1; ++start) {
                SCOPED_TRACE(std::to_string(eol.size()) + ": " + std::to_string(edge) + " - "
                             + std::to_string(edge - start));
                ReadFrom(Filler(start, eol).append(Lines({name, "lungo"}, eol)));
                EXPECT_STREQ(LeggiString(name.c_str()), "lungo");
            }
        }
    }
}

TEST_F(BlockEdges, FileShorterThanTheNameIsScannedWhole)
{
    // The first read brings the whole file, which holds less than the name
    // and its line ends; the scan must keep all of it, and nothing else.
    const std::string name(98, 'n');
    const char* const area = FoundAreaHolding("prima");
    for (std::size_t size = 0; size < 98; ++size) {
        SCOPED_TRACE(size);
        ReadFrom(std::string(size, 'n'));
        EXPECT_NE(LeggiString(name.c_str()), area);
        EXPECT_STREQ(area, "prima");
    }
}

TEST_F(BlockEdges, NearMissCutByAnEdgeDoesNotMatch)
{
    // A CR that some other byte follows is data, so "chiave\rx" and, before
    // a CR LF, "chiave\r" are other lines.
    const std::string decoys[] = {"x" + std::string("chiave"),
                                  std::string(120, 'y') + "chiave",
                                  "chiavex",
                                  "chiave" + std::string(120, 'y'),
                                  "chiave\rx",
                                  "chiave\r\r"};
    for (const std::string& eol : kLineEnds) {
        for (const std::size_t edge : kBlockEdges) {
            for (const auto& decoy : decoys) {
                // The edge falls after k bytes of the decoy, near either end.
                for (std::size_t k = 0; k <= decoy.size() + 1; ++k) {
                    if (k > 8 && k + 8 < decoy.size()) {
                        continue;
                    }
                    SCOPED_TRACE(std::to_string(eol.size()) + ": " + decoy + " cut after "
                                 + std::to_string(k));
                    ReadFrom(Filler(edge - k, eol).append(Lines({decoy, "vero", "chiave", "reale"}, eol)));
                    EXPECT_STREQ(LeggiString("chiave"), "reale");
                }
            }
        }
    }
}

TEST_F(BlockEdges, LongValueCutByAnEdgeGivesItsFirst198Characters)
{
    std::string value;
    for (int i = 0; i < 250; ++i) {
        value += static_cast<char>('a' + i % 26);
    }
    for (const std::string& eol : kLineEnds) {
        for (const std::size_t edge : kBlockEdges) {
            // The edge falls after `cut` characters of the value.
            for (const std::size_t cut : {0U, 1U, 100U, 197U, 198U, 199U, 249U, 250U}) {
                SCOPED_TRACE(std::to_string(eol.size()) + ": " + std::to_string(edge) + " after "
                             + std::to_string(cut));
                ReadFrom(
                    Filler(edge - cut - 1 - eol.size(), eol).append(Lines({"v", value, "dopo", "2"}, eol)));
                EXPECT_EQ(std::string(LeggiString("v")), value.substr(0, 198));
                EXPECT_EQ(LeggiInt("dopo"), 2);
            }
        }
    }
}

TEST_F(BlockEdges, ValueOfTheLimitAndACrLfCutByAnEdgeIsWhole)
{
    // 197 and 198 characters and a CR LF: the CR is not part of the value,
    // wherever the edge falls, right before the CR or the LF included.
    for (const std::size_t length : {197U, 198U}) {
        const std::string value(length, 'v');
        for (const std::size_t edge : kBlockEdges) {
            for (std::size_t cut = length - 2; cut <= length + 2; ++cut) {
                SCOPED_TRACE(std::to_string(length) + ": " + std::to_string(edge) + " after "
                             + std::to_string(cut));
                ReadFrom(Filler(edge - cut - 3, "\r\n") + "v\r\n" + value + "\r\ndopo\r\n2\r\n");
                EXPECT_EQ(std::string(LeggiString("v")), value);
            }
        }
    }
}

TEST_F(BlockEdges, FileEndingAtAnEdge)
{
    const struct {
        const char* what;
        std::size_t filler; // bytes before the tail, counted back from the edge
        const char* tail;
        const char* name;
        bool found;
        const char* value;
    } cases[] = {
        {"name as the last line, no line end", 6, "chiave", "chiave", true, ""},
        {"name as the last line, line end on the edge", 7, "chiave\n", "chiave", true, ""},
        {"value as the last line, no line end", 9, "chiave\nv", "chiave", true, "v"},
        {"empty line after the final line end", 7, "chiave\n", "", true, ""},
        {"no final line end, so no empty line", 6, "chiave", "", false, ""},
        {"empty name on the edge", 1, "\n", "", true, ""},
        {"name as the last line, CR LF on the edge", 8, "chiave\r\n", "chiave", true, ""},
        {"name and a CR as the last line", 7, "chiave\r", "chiave", false, ""},
        {"name and a CR as the last line, CR name", 7, "chiave\r", "chiave\r", true, ""},
        {"value and a CR as the last line", 10, "chiave\r\nv\r", "chiave", true, "v\r"},
        {"value and a CR LF as the last line", 11, "chiave\r\nv\r\n", "chiave", true, "v"},
        {"empty CR LF line on the edge", 2, "\r\n", "", true, ""},
    };
    for (const std::size_t edge : kBlockEdges) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(edge) + ": " + c.what);
            const char* const area = FoundAreaHolding("prima");
            ReadFrom(Filler(edge - c.filler) + c.tail);
            const char* const result = LeggiString(c.name);
            EXPECT_EQ(result == area, c.found);
            EXPECT_STREQ(result, c.value);
        }
    }
}

TEST_F(BlockEdges, EmptyLineCutByAnEdgeMatchesTheEmptyName)
{
    for (const std::string& eol : kLineEnds) {
        for (const std::size_t edge : kBlockEdges) {
            for (std::size_t start = edge - 3; start <= edge + 1; ++start) {
                SCOPED_TRACE(std::to_string(eol.size()) + ": " + std::to_string(edge) + " - "
                             + std::to_string(edge - start));
                ReadFrom(Filler(start, eol).append(Lines({"", "dopo", "resto"}, eol)));
                EXPECT_STREQ(LeggiString(""), "dopo");
            }
        }
    }
}

TEST_F(BlockEdges, CrAtAWindowsLastByteIsNotClosedByTheByteLeftPastIt)
{
    // The window's area keeps what earlier lookups read into it. A first
    // lookup over a file of line feeds alone leaves one past every place
    // where a later window ends. Then a line chiave CR x whose CR is the
    // last byte of a window must not be taken for the name chiave: the
    // byte after that CR is the file's x, not the line feed left past the
    // window.
    const std::string lineFeeds(3 * dimensioneBlocco + primaLettura, '\n');
    for (const std::size_t edge : kBlockEdges) {
        SCOPED_TRACE(edge);
        ReadFrom(lineFeeds);
        EXPECT_STREQ(LeggiString("chiave"), "");
        const std::string nearMiss = "chiave\rx";
        ReadFrom(Filler(edge - (nearMiss.size() - 1))
                     .append(nearMiss)
                     .append(Lines({"", "chiave", "valore"}, "\n")));
        EXPECT_STREQ(LeggiString("chiave"), "valore");
    }
}

} // namespace
