/*
 * Checks the store's writers, selections and lookups against the exact bytes on disk and the
 * values read back. Writes go to the save file and lookups to the read file, two separate
 * selections, so a test that writes and then reads selects the same file twice. An entry is a name
 * line followed by a value line. A lookup takes the first whole line equal to the name, even one
 * that was written as a value, and gives the line after it. The selections last between calls, so
 * table rows usually begin by writing a fresh file and selecting it.
 */
#include "filesTesto.h"
#include "found_area.h"
#include "support.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

namespace fs = std::filesystem;

namespace {

class Writers : public InTempFolder {};
class Selection : public InTempFolder {};
class Lookup : public InTempFolder {};
class Limits : public InTempFolder {};
class Conversion : public InTempFolder {};
class FileNames : public InTempFolder {};

// A name of exactly `length` bytes that still means ./f.txt: repeated
// slashes add length without changing the file.
std::string NameOfLength(std::size_t length)
{
    // The dot and "f.txt" take 6 bytes and slashes fill the rest: 4095 gives 4089 of them. The
    // length must be at least 7. With 6 there is no slash and ".f.txt" is another file, and below
    // that the unsigned subtraction wraps round.
    return "." + std::string(length - 6, '/') + "f.txt";
}

// --- Writers ---------------------------------------------------------------

TEST_F(Writers, DemonstrationEntriesGiveEightLines)
{
    // Four entries of two lines each make the eight lines.
    CreaFile("s.txt");
    RegistraInt("anno", 2009);
    RegistraInt("mese", 1);
    RegistraDouble("pi_greco", 3.14);
    RegistraString("nominativo", "brondilo morvek");
    EXPECT_EQ(ReadBytes("s.txt"), DemoStore());
}

TEST_F(Writers, WholeNumbersAreWrittenAsPercentD)
{
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {
        {-5, "-5"},
        {2009, "2009"},
        {0, "0"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Emptied for each row, so the comparison sees one entry and not those of the rows before.
        CreaFile("s.txt");
        RegistraInt("n", c.value);
        EXPECT_EQ(ReadBytes("s.txt"), Lines({"n", c.text}));
    }
}

// "%f" keeps six decimals: 0.0000015 becomes 0.000002, and 0.0000001 becomes 0.000000. Negative
// zero keeps its sign, and large values are written with all their digits instead of an exponent.
TEST_F(Writers, DoublesAreWrittenAsPercentF)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {3.14, "3.140000"},
        {0.0000001, "0.000000"},
        {-0.0, "-0.000000"},
        {2.5, "2.500000"},
        {-1234.5678, "-1234.567800"},
        {0.0000015, "0.000002"},
        {1e20, "100000000000000000000.000000"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CreaFile("s.txt");
        RegistraDouble("d", c.value);
        EXPECT_EQ(ReadBytes("s.txt"), Lines({"d", c.text}));
    }
}

// The text of -DBL_MAX has a sign, 309 digits, a point and 6 decimals, which makes 317 characters.
TEST_F(Writers, LongestDoubleTextIsWrittenWhole)
{
    CreaFile("s.txt");
    RegistraDouble("d", -DBL_MAX);
    // A second entry shows that the long value is followed by its line end and that writing goes
    // on normally.
    RegistraInt("dopo", 1);
    const std::string bytes = ReadBytes("s.txt");
    const std::string head = "d" + kEol;
    // The value is cut out by its position after this name line, so the test stops if the line is
    // not there.
    ASSERT_EQ(bytes.compare(0, head.size(), head), 0);
    const std::string value = bytes.substr(head.size(), bytes.find(kEol, head.size()) - head.size());
    EXPECT_EQ(value.size(), 317U);
    // The sign and the 17 significant digits of DBL_MAX are compared. The digits after them are
    // left to the length check.
    EXPECT_EQ(value.compare(0, 18, "-17976931348623157"), 0) << value;
    EXPECT_EQ(value.compare(value.size() - 7, 7, ".000000"), 0) << value;
    EXPECT_EQ(bytes, head + value + kEol + Lines({"dopo", "1"}));

    // Only the first 198 characters come back, and the scan goes on past it.
    ApriFile("s.txt");
    // LeggiString cuts a value at 198 characters, fewer than the 317 written, so the text comes
    // back shortened although the file holds it whole.
    EXPECT_EQ(std::string(LeggiString("d")), value.substr(0, 198));
    EXPECT_EQ(LeggiInt("dopo"), 1);
}

// Format signs and shell characters are plain data and must come through untouched, as must spaces
// at either end. For "righe" the file gets three lines, and the lookup gives just the one after
// the name, "a".
TEST_F(Writers, TextsAreStoredAndReadBackUnchanged)
{
    const struct {
        const char* name;
        const char* value;
        std::string bytes;
        const char* readBack;
    } cases[] = {
        {"nominativo", "brondilo morvek", Lines({"nominativo", "brondilo morvek"}), "brondilo morvek"},
        {"vuoto", "", Lines({"vuoto", ""}), ""},
        {" con spazi ", "  a  b  ", Lines({" con spazi ", "  a  b  "}), "  a  b  "},
        {"%s%n", "%s%n%d", Lines({"%s%n", "%s%n%d"}), "%s%n%d"},
        {"$(id)", "$(rm -rf /); `x`", Lines({"$(id)", "$(rm -rf /); `x`"}), "$(rm -rf /); `x`"},
        // A line end is not escaped: the value takes two lines.
        {"righe", "a\nb", Lines({"righe", "a", "b"}), "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CreaFile("s.txt");
        RegistraString(c.name, c.value);
        EXPECT_EQ(ReadBytes("s.txt"), c.bytes);
        ApriFile("s.txt");
        EXPECT_STREQ(LeggiString(c.name), c.readBack);
    }
}

// The Registra calls never look for an older entry: both pairs stay in the file, in the order
// written.
TEST_F(Writers, WritingANameAgainAppendsAnotherEntry)
{
    CreaFile("s.txt");
    RegistraInt("n", 1);
    RegistraInt("n", 2);
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"n", "1", "n", "2"}));
}

TEST_F(Writers, WriterAcceptsNonConstTexts)
{
    // Arrays that are not const must be accepted by the three writers without a cast.
    char name[] = "nome";
    char value[] = "valore";
    CreaFile("s.txt");
    RegistraString(name, value);
    RegistraInt(name, 3);
    RegistraDouble(name, 0.5);
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"nome", "valore", "nome", "3", "nome", "0.500000"}));
}

// --- Selection -------------------------------------------------------------

TEST_F(Selection, CreaFileEmptiesAnExistingFile)
{
    WriteBytes("s.txt", "vecchio\ncontenuto\n");
    CreaFile("s.txt");
    EXPECT_EQ(fs::file_size("s.txt"), 0U);
}

TEST_F(Selection, CreaFileCreatesAMissingFile)
{
    CreaFile("s.txt");
    // The test stops here if the file is missing, since file_size throws for a path that does not
    // exist.
    ASSERT_TRUE(fs::exists("s.txt"));
    EXPECT_EQ(fs::file_size("s.txt"), 0U);
}

TEST_F(Selection, CreaFileSelectsOnlyTheSaveFile)
{
    // Leaves r.txt selected for reading. CreaFile must not move that selection: "x" still reads as
    // 1 from r.txt while the new 2 lands in s.txt.
    ReadFrom(Lines({"x", "1"}));
    CreaFile("s.txt");
    RegistraInt("x", 2);
    EXPECT_EQ(LeggiInt("x"), 1);
    EXPECT_EQ(ReadBytes("r.txt"), Lines({"x", "1"}));
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"x", "2"}));
}

TEST_F(Selection, ApriFileDoesNotCreateOrCheckTheFile)
{
    ApriFile("missing.txt");
    EXPECT_FALSE(fs::exists("missing.txt"));
    EXPECT_STREQ(LeggiString("x"), "");
    EXPECT_EQ(LeggiInt("x"), 0);
    EXPECT_EQ(LeggiDouble("x"), 0.0);
}

TEST_F(Selection, ReadFileCanBeSwitched)
{
    WriteBytes("a.txt", Lines({"n", "1"}));
    WriteBytes("b.txt", Lines({"n", "2"}));
    ApriFile("a.txt");
    EXPECT_EQ(LeggiInt("n"), 1);
    ApriFile("b.txt");
    EXPECT_EQ(LeggiInt("n"), 2);
}

TEST_F(Selection, WritesRetryUntilTheFolderExists)
{
    // Fails because the folder is missing, yet the name stays selected for later writes.
    CreaFile("sub/s.txt");
    // This entry is lost and not kept for later: once the folder exists, the file holds only what
    // is written from then on.
    RegistraInt("perso", 1);
    EXPECT_FALSE(fs::exists("sub"));

    fs::create_directory("sub");
    RegistraInt("salvato", 2);
    EXPECT_EQ(ReadBytes("sub/s.txt"), Lines({"salvato", "2"}));
}

TEST_F(Selection, SaveFileThatIsAFolderTakesNoWrites)
{
    fs::create_directory("d");
    CreaFile("d");
    RegistraInt("n", 1);
    RegistraString("t", "x");
    EXPECT_TRUE(fs::is_directory("d"));
    // No file was made inside the folder in place of the one that could not be written.
    EXPECT_TRUE(fs::is_empty("d"));
}

TEST_F(Selection, ReadFileThatIsAFolderGivesNotFound)
{
    fs::create_directory("d");
    ApriFile("d");
    EXPECT_STREQ(LeggiString(""), "");
    EXPECT_EQ(LeggiInt(""), 0);
    EXPECT_EQ(LeggiDouble("x"), 0.0);
}

TEST_F(Selection, LookupSeesTheEntryJustWritten)
{
    CreaFile("s.txt");
    ApriFile("s.txt");
    RegistraInt("a", 1);
    EXPECT_EQ(LeggiInt("a"), 1);
    // Looked up once before it is written and once after. A lookup that worked from content kept
    // from an earlier scan would still give 0 the second time.
    EXPECT_EQ(LeggiInt("b"), 0);
    RegistraInt("b", 2);
    EXPECT_EQ(LeggiInt("b"), 2);
}

// --- Lookup ----------------------------------------------------------------

TEST_F(Lookup, FirstEntryWins)
{
    CreaFile("s.txt");
    RegistraInt("n", 1);
    RegistraString("n", "due");
    ApriFile("s.txt");
    EXPECT_EQ(LeggiInt("n"), 1);
    EXPECT_STREQ(LeggiString("n"), "1");
}

// The file reads a, b, b, c. The first line equal to "b" is the value of "a", so the lookup gives
// the line after it, which is "b" and not "c".
TEST_F(Lookup, ValueLineEqualToTheNameIsTakenForAName)
{
    CreaFile("s.txt");
    RegistraString("a", "b");
    RegistraString("b", "c");
    ApriFile("s.txt");
    EXPECT_STREQ(LeggiString("b"), "b");
}

TEST_F(Lookup, OnlyAWholeEqualLineMatches)
{
    // The near misses stand before the true name with another value, so a match by prefix, by part
    // or without regard to spaces would give the wrong number.
    const struct {
        std::string bytes;
        const char* name;
        std::int32_t expected;
    } cases[] = {
        {Lines({"Anno", "1", "anno", "2"}), "anno", 2},
        {Lines({"anno x", "1", "anno", "2"}), "anno", 2},
        {Lines({"annoanno", "1", "anno", "2"}), "anno", 2},
        {Lines({" anno", "1", "anno ", "2", "anno", "3"}), "anno", 3},
        {Lines({"ann", "1", "anno", "2"}), "ann", 1},
        {Lines({"a", "1"}), "A", 0},
        // A name holding a line end spans two lines, so it is never one.
        {Lines({"a", "b", "7"}), "a\nb", 0},
        // A byte that no name can hold: the line is not the name before it.
        {std::string("anno\0x", 6) + kEol + Lines({"1", "anno", "2"}), "anno", 2},
        // No line end after the last line.
        {"a" + kEol + "1" + kEol + "b" + kEol + "2", "b", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ReadFrom(c.bytes);
        EXPECT_EQ(LeggiInt(c.name), c.expected);
    }
}

// The name has no line after it, whether or not the file closes with a line end. That counts as
// found with an empty value, not as missing.
TEST_F(Lookup, NameOnTheLastLineHasAnEmptyValue)
{
    const std::string cases[] = {
        "a" + kEol + "1" + kEol + "z",
        "a" + kEol + "1" + kEol + "z" + kEol,
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes);
        ReadFrom(bytes);
        const char* const found = LeggiString("a");
        ASSERT_STREQ(found, "1");
        // Found, so it is the same area, now holding the empty value.
        EXPECT_EQ(LeggiString("z"), found);
        EXPECT_STREQ(found, "");
        EXPECT_EQ(LeggiInt("z"), 0);
        EXPECT_EQ(LeggiDouble("z"), 0.0);
    }
}

// A final line end leaves one more, empty line behind it, and an empty file is a single empty
// line, so the empty name is found in both. "a" and "1" without a closing line end have no such
// line.
TEST_F(Lookup, EmptyNameMatchesTheFirstEmptyLine)
{
    const struct {
        std::string bytes;
        bool found;
        const char* value;
    } cases[] = {
        // The empty line after the final line end counts.
        {Lines({"a", "1"}), true, ""},
        {Lines({"a", "", "b", "c"}), true, "b"},
        {"", true, ""},
        {"a" + kEol + "1", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // A known text is put in the area first. Found and not found can both give "", and only
        // the address returned, with what the area then holds, tells them apart.
        const char* const area = FoundAreaHolding("prima");
        ReadFrom(c.bytes);
        const char* const result = LeggiString("");
        EXPECT_STREQ(result, c.value);
        EXPECT_EQ(result == area, c.found);
        EXPECT_STREQ(area, c.found ? c.value : "prima");
    }
}

// A failed lookup gives an empty text at another address, so a pointer from an earlier success
// still shows its old text.
TEST_F(Lookup, NotFoundLeavesTheLastTextFound)
{
    ReadFrom(Lines({"a", "uno"}));
    const char* const found = LeggiString("a");
    ASSERT_STREQ(found, "uno");

    const char* const missing = LeggiString("b");
    EXPECT_NE(missing, found);
    EXPECT_STREQ(missing, "");
    EXPECT_STREQ(found, "uno");
    EXPECT_EQ(LeggiInt("b"), 0);
    EXPECT_EQ(LeggiDouble("b"), 0.0);

    // A read file that cannot be opened must leave the earlier text alone as well.
    ApriFile("missing.txt");
    EXPECT_STREQ(LeggiString("a"), "");
    EXPECT_STREQ(found, "uno");
}

TEST_F(Lookup, EmptyTextValueGivesEmptyAndZero)
{
    CreaFile("s.txt");
    RegistraString("v", "");
    // The empty value still takes a line of its own, so this name is found after it.
    RegistraInt("dopo", 4);
    ApriFile("s.txt");
    EXPECT_STREQ(LeggiString("v"), "");
    EXPECT_EQ(LeggiInt("v"), 0);
    EXPECT_EQ(LeggiDouble("v"), 0.0);
    EXPECT_EQ(LeggiInt("dopo"), 4);
}

// --- Limits ----------------------------------------------------------------

TEST_F(Limits, NameLinesMatchUpTo98Characters)
{
    // The lengths lie on both sides of the limit: 98 is the last that matches, 99 the first that
    // does not.
    const struct {
        std::size_t length;
        std::int32_t expected;
    } cases[] = {{97, 7}, {98, 7}, {99, 0}, {150, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string name(c.length, 'n');
        CreaFile("s.txt");
        // The writer accepts a name of any of these lengths; the limit shows when it is looked up.
        RegistraInt(name.c_str(), 7);
        ApriFile("s.txt");
        EXPECT_EQ(LeggiInt(name.c_str()), c.expected);
        if (c.length > 98) {
            // An overlong line does not match by its first 98 characters either.
            EXPECT_EQ(LeggiInt(name.substr(0, 98).c_str()), 0);
        }
    }
}

TEST_F(Limits, OverlongLineIsSkippedWhole)
{
    // With 99 characters it is one over the limit. A reader that stopped at 98 and took the rest
    // as a new line would see a line "k" and wrongly give 5.
    const std::string longLine = std::string(98, 'x') + "k";
    const struct {
        const char* what;
        std::string bytes;
        std::int32_t expected;
    } cases[] = {
        {"entries after it stay reachable", Lines({std::string(300, 'x'), "k", "5"}), 5},
        {"its tail is not a line", Lines({longLine, "5"}), 0},
        {"its tail is not a line at the end", longLine, 0},
        {"two in a row", Lines({std::string(99, 'x'), std::string(1000, 'y'), "k", "6"}), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReadFrom(c.bytes);
        EXPECT_EQ(LeggiInt("k"), c.expected);
    }
}

// At 250 characters the value is longer than both the name limit and the text limit, and the scan
// must still find the next line's true start.
TEST_F(Limits, LongValueOfAnEarlierEntryDoesNotHideLaterOnes)
{
    CreaFile("s.txt");
    RegistraString("lungo", std::string(250, 'v').c_str());
    RegistraInt("dopo", 3);
    ApriFile("s.txt");
    EXPECT_EQ(LeggiInt("dopo"), 3);
}

// From 199 characters on the result stays at 198: the rest is cut off, and the lookup still
// succeeds.
TEST_F(Limits, ValueLinesAreReadUpTo198Characters)
{
    const struct {
        std::size_t length;
        std::size_t expected;
    } cases[] = {{197, 197}, {198, 198}, {199, 198}, {250, 198}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string value;
        for (std::size_t i = 0; i < c.length; ++i) {
            // The running alphabet makes neighbouring characters differ, so a text taken from the
            // wrong place shows.
            value += static_cast<char>('a' + i % 26);
        }
        CreaFile("s.txt");
        RegistraString("v", value.c_str());
        ApriFile("s.txt");
        EXPECT_EQ(std::string(LeggiString("v")), value.substr(0, c.expected));
    }
}

TEST_F(Limits, NumericLookupsReadValueLinesUpTo317Characters)
{
    // 317 is the longest number text the store writes; past it, a line is cut.
    const struct {
        // Leading spaces push the digits over the edge. 315 spaces and "42" are 317 characters and
        // read whole; with 316 the "2" is cut off and 4 remains; with 400 nothing but spaces is
        // read, which gives 0.
        std::string text;
        std::int32_t expected;
    } cases[] = {
        {std::string(315, ' ') + "42", 42},
        {std::string(316, ' ') + "42", 4},
        {std::string(400, ' ') + "42", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        ReadFrom(Lines({"i", c.text}));
        EXPECT_EQ(LeggiInt("i"), c.expected);
        EXPECT_EQ(LeggiDouble("i"), static_cast<double>(c.expected));
    }
    // One digit, 308 zeros and the decimals are 316 characters, so the number fits without being
    // cut.
    ReadFrom(Lines({"d", "1" + std::string(308, '0') + ".000000"}));
    EXPECT_EQ(LeggiDouble("d"), 1e308);
}

// --- Conversion ------------------------------------------------------------

TEST_F(Conversion, WholeNumbersFollowStrtolWithBase0)
{
    // Base 0 lets the prefix choose the base: "010" is octal 8, and "08" stops at the 8, which is
    // no octal digit, leaving 0. Values outside int32_t go to the nearest limit instead of
    // wrapping, however many digits they have.
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const std::int32_t min = std::numeric_limits<std::int32_t>::min();
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"2009", 2009},
        {"-5", -5},
        {"+9", 9},
        {"010", 8},
        {"08", 0},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0x", 0},
        {"12abc", 12},
        {"3.9", 3},
        {"", 0},
        {"abc", 0},
        {"  42", 42},
        {"\t-7", -7},
        {"\f7", 7},
        {"\v7", 7},
        {"2147483647", max},
        {"2147483648", max},
        {"-2147483648", min},
        {"-2147483649", min},
        {"99999999999999999999", max},
        {"-99999999999999999999", min},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ReadFrom(Lines({"n", c.text}));
        EXPECT_EQ(LeggiInt("n"), c.expected);
    }
}

// Reading stops at the first character that cannot belong to the number, so "3,14" gives 3.
// Hexadecimal works with a fraction too: "0x.8" is eight sixteenths, 0.5.
TEST_F(Conversion, DoublesFollowStrtod)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"3.140000", 3.14}, {"0.000000", 0.0}, {"-2.5e3", -2500.0}, {"  1.5x", 1.5}, {".5", 0.5},
        {"5.", 5.0},        {"3,14", 3.0},     {"0x10", 16.0},      {"1e400", inf},  {"-inf", -inf},
        {"", 0.0},          {"abc", 0.0},      {"0x.8", 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ReadFrom(Lines({"d", c.text}));
        EXPECT_EQ(LeggiDouble("d"), c.expected);
    }
    // Kept out of the table because NaN is equal to nothing, itself included.
    ReadFrom(Lines({"d", "nan"}));
    EXPECT_TRUE(std::isnan(LeggiDouble("d")));
}

// "-0xg" reads as "-0" and stops at the x, so the zero is negative. In "-x" no number follows the
// sign, and the result is plain zero.
TEST_F(Conversion, ZeroKeepsTheSignOnlyOfANumber)
{
    const struct {
        const char* text;
        bool negative;
    } cases[] = {
        {"-0", true},  {"-0.0e5", true}, {"-1e-400", true}, {"-0xg", true},
        {"-x", false}, {"- 1", false},   {"--1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ReadFrom(Lines({"d", c.text}));
        const double value = LeggiDouble("d");
        EXPECT_EQ(value, 0.0);
        // Needed besides the comparison above, since -0.0 and 0.0 compare equal.
        EXPECT_EQ(std::signbit(value), c.negative);
    }
}

TEST_F(Conversion, EveryDoubleWrittenReadsBackAsItsText)
{
    // Each expected value is what strtod gives for the "%f" text written:
    // the double itself where six decimals hold it exactly.
    const struct {
        // Six decimals are too few for 2e-7, which is stored as 0.000000 and reads back as 0, and
        // for -2e-7, which keeps just its sign. The large values come back exactly because all
        // their digits are written.
        double value;
        double expected;
    } cases[] = {
        {DBL_MAX, DBL_MAX},
        {-DBL_MAX, -DBL_MAX},
        {1e300, 1e300},
        {-1e250, -1e250},
        {1e200, 1e200},
        {1e198, 1e198},
        {1e197, 1e197},
        {8.98846567431158e307, 8.98846567431158e307},
        {1e100, 1e100},
        {1e22, 1e22},
        {123456.789, 123456.789},
        {0.5, 0.5},
        {1e-6, 0.000001},
        {2e-7, 0.0},
        {-2e-7, -0.0},
        {DBL_MIN, 0.0},
        {DBL_TRUE_MIN, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CreaFile("s.txt");
        RegistraDouble("d", c.value);
        // Read back below to show that even the longest number line does not disturb the entry
        // after it.
        RegistraInt("dopo", 1);
        ApriFile("s.txt");
        const double value = LeggiDouble("d");
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
        EXPECT_EQ(LeggiInt("dopo"), 1);
    }
}

// --- File names ------------------------------------------------------------

TEST_F(FileNames, NameOf4095BytesIsUsed)
{
    const std::string name = NameOfLength(4095);
    CreaFile(name.c_str());
    RegistraInt("n", 1);
    // Read by the short name, which proves that the long one reached this very file.
    EXPECT_EQ(ReadBytes("f.txt"), Lines({"n", "1"}));
    ApriFile(name.c_str());
    EXPECT_EQ(LeggiInt("n"), 1);
}

TEST_F(FileNames, LongerSaveNameIsRefusedAndEmptiesTheSelection)
{
    CreaFile("prima.txt");
    RegistraInt("n", 1);
    // This is the file that the refused name means, so its content would vanish if CreaFile
    // emptied it before checking the length.
    WriteBytes("f.txt", Lines({"resta"}));

    CreaFile(NameOfLength(4096).c_str());
    RegistraInt("n", 2);
    // Neither the previous file, nor a cut name, nor the named file is touched.
    EXPECT_EQ(ReadBytes("prima.txt"), Lines({"n", "1"}));
    EXPECT_EQ(ReadBytes("f.txt"), Lines({"resta"}));
    // Cut to 4095 bytes, the name would end in "f.tx", so such a file would betray a shortened
    // name.
    EXPECT_FALSE(fs::exists("f.tx"));

    // The refusal does not last: the next name that fits is selected and takes writes again.
    CreaFile("dopo.txt");
    RegistraInt("n", 3);
    EXPECT_EQ(ReadBytes("dopo.txt"), Lines({"n", "3"}));
}

TEST_F(FileNames, LongerReadNameIsRefusedAndEmptiesTheSelection)
{
    ReadFrom(Lines({"n", "1"}));
    // Each mistake would show its own number: a name cut by one byte would read 2 from here, and a
    // selection left unchanged would read 1 from r.txt. The 0 expected below rules out both.
    WriteBytes("f.tx", Lines({"n", "2"}));
    ApriFile(NameOfLength(4096).c_str());
    EXPECT_EQ(LeggiInt("n"), 0);
    EXPECT_STREQ(LeggiString("n"), "");
    ApriFile("r.txt");
    EXPECT_EQ(LeggiInt("n"), 1);
}

} // namespace
