// Store files come from other systems and editors: CR LF line ends, a
// mixture, a UTF-8 byte-order mark. Each must read as the same file with LF
// line ends does, on every system.
#include "filesTesto.h"
#include "found_area.h"
#include "support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

class LineEnds : public InTempFolder {};

// What the three lookups give for a name, and whether it was found (the
// found text lives in the store's own area, the not-found one elsewhere).
struct Answer {
    bool found;
    std::string text;
    std::int32_t whole;
    double real;
};

Answer Ask(const std::string& bytes, const std::string& name)
{
    const char* const area = FoundAreaHolding("prima");
    ReadFrom(bytes);
    const char* const text = LeggiString(name.c_str());
    return {text == area, text, LeggiInt(name.c_str()), LeggiDouble(name.c_str())};
}

// Each line of an LF store with `eol` instead.
std::string WithLineEnds(const std::string& lf, const std::string& eol)
{
    std::string out;
    for (const char c : lf) {
        out += c == '\n' ? eol : std::string(1, c);
    }
    return out;
}

TEST_F(LineEnds, FilesReadAsTheirLfTwins)
{
    const std::string n98(98, 'n');
    const std::string v198(198, 'v');
    const std::string bom = "\xEF\xBB\xBF";
    // A number text as long as the longest that RegistraDouble writes.
    const std::string long_number = "1" + std::string(309, '0') + ".000000";
    std::string large; // past two of the scan's windows, lines of every length
    for (int i = 0; large.size() < 700000; ++i) {
        large += "chiave_" + std::to_string(i) + "\n" + std::string(static_cast<std::size_t>(i % 37), '#')
                 + std::to_string(i) + "\n";
    }
    const struct {
        const char* what;
        std::string file;
        std::string twin; // the same store with LF line ends
        std::vector<std::string> names;
    } cases[] = {
        {"CR LF", "anno\r\n2009\r\nmese\r\n1\r\n", "anno\n2009\nmese\n1\n", {"anno", "mese", "1", "", "x"}},
        {"mixed line ends",
         "anno\r\n2009\nmese\n1\r\npi\r\n3.14\n",
         "anno\n2009\nmese\n1\npi\n3.14\n",
         {"anno", "mese", "pi", "2009", ""}},
        {"a byte-order mark before LF lines",
         bom + "anno\n2009\nmese\n1\n",
         "anno\n2009\nmese\n1\n",
         {"anno", "mese", ""}},
        {"a byte-order mark before CR LF lines",
         bom + "anno\r\n2009\r\nmese\r\n1\r\n",
         "anno\n2009\nmese\n1\n",
         {"anno", "mese", ""}},
        {"a byte-order mark before an empty line", bom + "\r\nvuoto\r\n", "\nvuoto\n", {"", "vuoto"}},
        {"a byte-order mark past the start is data",
         "a\n1\n" + bom + "b\n2\n",
         "a\n1\n" + bom + "b\n2\n",
         {"b", bom + "b"}},
        {"an empty CR LF line", "a\r\n1\r\n\r\nvuoto\r\n", "a\n1\n\nvuoto\n", {"", "a"}},
        {"a CR inside a line", "a\rb\r\n1\r\n", "a\rb\n1\n", {"a\rb", "a", "b"}},
        {"the name and value limits on CR LF lines",
         n98 + "\r\n" + v198 + "\r\n",
         n98 + "\n" + v198 + "\n",
         {n98}},
        {"the longest number on CR LF lines",
         "d\r\n" + long_number + "\r\n",
         "d\n" + long_number + "\n",
         {"d"}},
        {"a CR LF store past the scan's window",
         WithLineEnds(large, "\r\n"),
         large,
         {"chiave_0", "chiave_5000", "chiave_9000", "chiave_9001", "chiave_12345", "chiave_99999"}},
    };
    for (const auto& c : cases) {
        for (const auto& name : c.names) {
            SCOPED_TRACE(std::string(c.what) + ": " + name);
            const Answer seen = Ask(c.file, name);
            const Answer twin = Ask(c.twin, name);
            EXPECT_EQ(seen.found, twin.found);
            EXPECT_EQ(seen.text, twin.text);
            EXPECT_EQ(seen.whole, twin.whole);
            EXPECT_EQ(seen.real, twin.real);
        }
    }
}

TEST_F(LineEnds, OnlyTheCrRightBeforeTheLfIsDropped)
{
    const struct {
        const char* what;
        std::string file;
        std::string name;
        bool found;
        std::string text;
    } cases[] = {
        {"two CRs: the line keeps one", "a\r\r\nv\r\r\n", "a\r", true, "v\r"},
        {"two CRs: not the name without it", "a\r\r\nv\r\n", "a", false, ""},
        {"a CR that ends the file is data", "a\r\nv\r", "a", true, "v\r"},
        {"a name and a CR that end the file", "x\na\r", "a\r", true, ""},
        {"the first entry found on CR LF lines", "anno\r\n2009\r\nmese\r\n1\r\n", "mese", true, "1"},
        {"the 98-character name on CR LF lines", std::string(98, 'n') + "\r\nlungo\r\n", std::string(98, 'n'),
         true, "lungo"},
        {"a 198-character value on CR LF lines", "v\r\n" + std::string(198, 'v') + "\r\n", "v", true,
         std::string(198, 'v')},
        {"a 199-character value on CR LF lines", "v\r\n" + std::string(199, 'v') + "\r\n", "v", true,
         std::string(198, 'v')},
        {"the empty name on a CR LF empty line", "a\r\n\r\nvuoto\r\n", "", true, "vuoto"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer seen = Ask(c.file, c.name);
        EXPECT_EQ(seen.found, c.found);
        EXPECT_EQ(seen.text, c.text);
    }
}

TEST_F(LineEnds, TextEndingInCrReadsBackAsItsSystemWroteIt)
{
    // POSIX writes the value line "x\r" and an LF, which is the line "x";
    // Windows writes it and a CR LF, which keeps the CR.
#ifdef _WIN32
    const std::string expected = "x\r";
#else
    const std::string expected = "x";
#endif
    CreaFile("s.txt");
    RegistraString("t", "x\r");
    ApriFile("s.txt");
    EXPECT_EQ(std::string(LeggiString("t")), expected);
}

} // namespace
