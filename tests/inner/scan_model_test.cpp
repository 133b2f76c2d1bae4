// The store's scan next to the plainest line-by-line scan (line_scan.h, one
// getline per line), on a table of edge cases and on thousands of random
// files, with several value caps: they must find the same value or nothing.
// Built with the store's sources, so that the inner scan can be asked for
// any cap, with the real window and with a small one.
#include "block_edges.h"
#include "line_scan.h"
#include "scansione.h"
#include "support.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using filesTesto::interno::CercaValore;
using filesTesto::interno::Confronti;
using filesTesto::interno::dimensioneBlocco;
using filesTesto::interno::Resoconto;

class ScanModel : public InTempFolder {};

// Every cap the store uses, and a few more that put the cut elsewhere.
const std::size_t kCaps[] = {0, 1, 17, 198, 317};

// Looks `name` up in r.txt with both scans and every cap, and returns ""
// or what differed.
std::string Compare(const std::string& name)
{
    for (const std::size_t cap : kCaps) {
        std::vector<char> store(cap + 1, 'x');
        std::vector<char> lines(cap + 1, 'y');
        const bool found =
            CercaValore("r.txt", name.c_str(), store.data(), cap).come == Resoconto::Come::fatto;
        const bool model = CercaRigaPerRiga("r.txt", name.c_str(), lines.data(), cap);
        if (found != model || (found && std::string(store.data()) != std::string(lines.data()))) {
            return "cap " + std::to_string(cap) + ": the store "
                   + (found ? "found \"" + std::string(store.data()) + "\"" : "found nothing")
                   + ", the line scan "
                   + (model ? "found \"" + std::string(lines.data()) + "\"" : "found nothing");
        }
    }
    return "";
}

TEST_F(ScanModel, EdgeCasesGiveWhatTheLineScanGives)
{
    const std::string n98(98, 'n');
    const std::string n99(99, 'n');
    const std::string nul("\0", 1);
    const struct {
        const char* what;
        std::string file;
        std::string name;
    } cases[] = {
        {"empty file, empty name", "", ""},
        {"empty file", "", "a"},
        {"one-character name, first line", "a\n1\n", "a"},
        {"one-character name as a value", "b\na\nc\n", "a"},
        {"name on the last line, no line end", "x\n1\na", "a"},
        {"value on the last line, no line end", "a\nvalore", "a"},
        {"empty name and a final line end", "a\n1\n", ""},
        {"empty name and an empty line", "a\n\nvalore\n", ""},
        {"98-character name", "x\n" + n98 + "\nv98\n", n98},
        {"99-character line never matches", n99 + "\nv99\n" + n98 + "\nv98\n", n98},
        {"99-character name is never found", n99 + "\nv99\n", n99},
        {"the first match wins", "a\n1\na\n2\n", "a"},
        {"a longer line that starts with the name", "ab\n1\na\n2\n", "a"},
        {"a longer line that ends with the name", "ba\n1\na\n2\n", "a"},
        {"NUL bytes are ordinary", "a" + nul + "b\nv" + nul + "w\na\nz\n", "a"},
        {"bytes of 0x80 and above beside a match",
         "\xFF\x80\n1\n\x80\xFF"
         "a\n2\na\n\xC3\xA8\xFF\n",
         "a"},
        {"a name of bytes of 0x80 and above", "\xC3\xA8\xFF\n1\n\xC3\xA8\n\xFF\n", "\xC3\xA8"},
        {"a file of NUL bytes", std::string(5000, '\0'), "a"},
        {"a file of NUL bytes, empty name", std::string(5000, '\0'), ""},
        {"a CR before the LF is not part of the line", "a\r\n1\r\na\n2\n", "a"},
        {"a name ending in CR is not the line before a CR LF", "a\r\n1\r\n", "a\r"},
        {"a name ending in CR and its line's own CR", "a\r\r\n1\r\n", "a\r"},
        {"two CRs before the LF, the name without them", "a\r\r\n1\r\n", "a"},
        {"a CR at the file's end is part of the last line", "x\r\na\r", "a"},
        {"a CR at the file's end and a name ending in CR", "x\r\na\r", "a\r"},
        {"a value ending in CR at the file's end", "a\r\n1\r", "a"},
        {"a CR inside a line", "a\rb\r\n1\r\na\r\n2\r\n", "a"},
        {"mixed line ends", "a\n1\r\nb\r\n2\nc\n3\r\n", "c"},
        {"an empty CR LF line, empty name", "a\r\n\r\nvalore\r\n", ""},
        {"98-character name on CR LF lines", "x\r\n" + n98 + "\r\nv98\r\n", n98},
        {"99-character CR LF line never matches", n99 + "\r\nv99\r\n" + n98 + "\r\nv98\r\n", n98},
        {"a value of 17 characters and a CR LF", "a\r\n" + std::string(17, 'v') + "\r\nb\r\n", "a"},
        {"a value of 18 characters and a CR LF", "a\r\n" + std::string(18, 'v') + "\r\nb\r\n", "a"},
        {"a byte-order mark before LF lines",
         "\xEF\xBB\xBF"
         "a\n1\n",
         "a"},
        {"a byte-order mark before CR LF lines",
         "\xEF\xBB\xBF"
         "a\r\n1\r\n",
         "a"},
        {"a byte-order mark and an empty first line", "\xEF\xBB\xBF\r\nv\r\n", ""},
        {"a byte-order mark alone", "\xEF\xBB\xBF", ""},
        {"a byte-order mark past the start is data",
         "x\n\xEF\xBB\xBF"
         "a\n1\n",
         "a"},
        {"a byte-order mark past the start, as a name",
         "x\n\xEF\xBB\xBF"
         "a\n1\n",
         "\xEF\xBB\xBF"
         "a"},
        {"half a byte-order mark",
         "\xEF\xBB"
         "a\n1\n",
         "a"},
        {"a file of CR bytes", std::string(5000, '\r'), "\r"},
        {"a file of CR LF line ends, empty name", std::string(5000, '\r') + "\n", ""},
        {"a file of line ends, empty name", std::string(5000, '\n'), ""},
        {"a value longer than every cap", "a\n" + std::string(400, 'v') + "\n", "a"},
        {"an overlong line before the match", std::string(300000, 'o') + "\na\n1\n", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("r.txt", c.file);
        EXPECT_EQ(Compare(c.name), "");
    }
}

// The summaries take 16, 32 or 64 places of a piece at once (see the
// Lanes16 and Lanes32 runs of this binary): a name that starts, or whose
// line end falls, on either side of each of their edges.
TEST_F(ScanModel, NamesAndLineEndsOnTheVectorsEdgesGiveWhatTheLineScanGives)
{
    const std::string name = "chiave_1234";
    // Places in a piece; the window's place 0 is the line end put before
    // the file, and the file's byte k is place k + 1.
    const std::size_t edges[] = {15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 127, 128, 255};
    for (const std::string eol : {"\n", "\r\n"}) {
        const std::size_t m = name.size() + 2;
        for (const std::size_t edge : edges) {
            for (const bool closing : {false, true}) {
                // The framed name starts at place `start`: after a filler of as
                // many bytes, whose last line end is that place.
                const std::size_t place = std::size_t{3} * 256 + edge;
                const std::size_t start = closing ? place - (m - 1) : place;
                SCOPED_TRACE((closing ? "line end at place " : "name at place ") + std::to_string(place)
                             + (eol == "\n" ? ", LF" : ", CR LF"));
                const std::string before = Filler(start, eol);
                const std::string after = Filler(9000, eol);
                std::string file = before;
                file.append(name).append(eol).append("valore").append(eol).append(after);
                WriteBytes("r.txt", file);
                EXPECT_EQ(Compare(name), "");
                // And a near miss there, with the name after it.
                std::string near = name;
                near[4] = 'X';
                file = before;
                file.append(near).append(eol).append("no").append(eol).append(name).append(eol);
                file.append("si").append(eol).append(after);
                WriteBytes("r.txt", file);
                EXPECT_EQ(Compare(name), "");
            }
        }
    }
}

// Random lines over a small alphabet, so that names, near misses and long
// lines all occur, with NUL, CR and bytes of 0x80 and above (signed where
// char is) among the bytes.
// cppcheck-suppress constParameter ; drawing a number changes the generator
std::string RandomLine(std::mt19937& random, std::size_t longest)
{
    static const char alphabet[] = {'a', 'b', 'c', '1', '9', '_', '\0', '\r', '\x80', '\xFF'};
    std::string line(random() % (longest + 1), 'a');
    std::generate(line.begin(), line.end(), [&random] { return alphabet[random() % sizeof alphabet]; });
    return line;
}

TEST_F(ScanModel, RandomFilesGiveWhatTheLineScanGives)
{
    std::mt19937 random(20261222); // NOLINT(cert-msc32-c,cert-msc51-cpp): fixed, so that a failure repeats
    // Mostly small files; some start with filler lines up to one of the
    // places where the scan's reads end, so that lines are cut there: every
    // eighth with a small window, every 64th with the real one, whose
    // filler is a hundred times longer.
    const int cutEvery = dimensioneBlocco > 16384 ? 64 : 8;
    for (int round = 0; round < 3000; ++round) {
        std::string file;
        if (round % cutEvery == cutEvery - 1) {
            const std::size_t edge = kBlockEdges[random() % std::size(kBlockEdges)];
            while (file.size() + 40 < edge - random() % 200) {
                file += std::string(39, 'f') + '\n';
            }
        }
        // Some files have CR LF line ends, and some start with a
        // byte-order mark.
        if (round % 5 == 0) {
            file.insert(0, "\xEF\xBB\xBF");
        }
        const bool crlf = round % 3 == 0;
        std::vector<std::string> lines;
        const std::size_t count = random() % 40;
        for (std::size_t i = 0; i < count; ++i) {
            lines.push_back(RandomLine(random, random() % 4 == 0 ? 120 : 6));
            file += lines.back();
            if (i + 1 < count || random() % 2 == 0) {
                file += crlf && random() % 8 != 0 ? "\r\n" : "\n";
            }
        }
        WriteBytes("r.txt", file);
        // A line of the file, a random name, and the empty name.
        const std::string names[] = {lines.empty() ? "" : lines[random() % lines.size()],
                                     RandomLine(random, 4), ""};
        for (const auto& name : names) {
            const std::string fault = Compare(name);
            ASSERT_EQ(fault, "") << "round " << round << ", file of " << file.size() << " bytes";
        }
    }
}

// Names that share a prefix and a suffix and differ in a few digits, about
// 2 MB of them, then the name looked up, twice.
std::string SensorStore()
{
    std::string file;
    for (int i = 0; i < 60000; ++i) {
        file += "sensor_" + std::to_string(1000000 + i * 7) + "_reading\nmisura " + std::to_string(i % 1000)
                + "\n";
    }
    return file + "sensor_1999999_reading\nultima\nsensor_1999999_reading\nseconda\n";
}

TEST_F(ScanModel, ProbesMoveOffPlacesThatEveryLineShares)
{
    // The first probes, the name's first character and its last two, let
    // every name line through: some 29,000 full comparisons per MB. Once
    // they have moved to the digits, about 150.
    const std::string file = SensorStore();
    WriteBytes("r.txt", file);
    char value[199];
    const unsigned long long before = Confronti();
    ASSERT_EQ(CercaValore("r.txt", "sensor_1999999_reading", value, 198).come, Resoconto::Come::fatto);
    EXPECT_STREQ(value, "ultima");
    const double perMB = static_cast<double>(Confronti() - before) / (static_cast<double>(file.size()) / 1e6);
    EXPECT_LT(perMB, 300.0);
}

TEST_F(ScanModel, ProbesThatMoveStillFindTheFirstMatch)
{
    // The scan's first probes let nearly every name line through, and move.
    // Then the names that were told apart by where the probes went.
    WriteBytes("r.txt", SensorStore());
    for (const std::string name :
         {"sensor_1999999_reading", "sensor_1000000_reading", "sensor_1210000_reading",
          "sensor_1419993_reading", "sensor_1419994_reading", "sensor_1999998_reading", "misura 999",
          "_reading"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Compare(name), "");
    }
}

} // namespace
