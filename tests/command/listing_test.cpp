// The command's listing against the store's own lookup: over random store
// files, the value that list gives for each name is what a lookup of that
// name gives, and each name that a lookup can find comes once, in the order
// of its first entry.
#include "elenco.h"
#include "scansione.h"
#include "support.h"

#include <cstddef>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using filesTesto::comando::Elenca;
using filesTesto::comando::Formato;
using filesTesto::interno::CercaValore;
using filesTesto::interno::Resoconto;

class Listing : public InTempFolder {};

// The name and value pairs of a listing written with NUL bytes.
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& listing)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t at = 0;
    while (at < listing.size()) {
        const std::size_t name = listing.find('\0', at);
        const std::size_t value = listing.find('\0', name + 1);
        pairs.emplace_back(listing.substr(at, name - at), listing.substr(name + 1, value - name - 1));
        at = value + 1;
    }
    return pairs;
}

// The texts that some line of the store holds before a NUL: a name cut so
// is not its line's own, and no lookup finds that line.
std::set<std::string> CutAtANul(const std::string& store)
{
    std::set<std::string> cut;
    for (const StoreLine& line : StoreLines(store)) {
        if (const std::size_t nul = line.text.find('\0'); nul != std::string::npos) {
            cut.insert(line.text.substr(0, nul));
        }
    }
    return cut;
}

// A random store: lines drawn from a few that repeat, empty ones, ones
// ending in CR, one too long to match and one with a NUL, joined by LF or
// CR LF, after a byte-order mark or not, with a final line end or not.
// cppcheck-suppress constParameter
std::string RandomStore(std::mt19937& random)
{
    static const std::string lines[] = {"a",
                                        "b",
                                        "",
                                        "a\r",
                                        "c c",
                                        std::string(99, 'x'),
                                        std::string(98, 'y'),
                                        std::string("n\0l", 3),
                                        std::string(250, 'v')};
    std::string store = random() % 4 == 0 ? "\xEF\xBB\xBF" : "";
    const std::size_t count = random() % 12;
    for (std::size_t i = 0; i < count; ++i) {
        store += lines[random() % (sizeof lines / sizeof lines[0])];
        if (i + 1 < count || random() % 2 == 0) {
            store += random() % 3 == 0 ? "\r\n" : "\n";
        }
    }
    return store;
}

// The entries of a store by the lines' rules (StoreLines): the empty last
// line after a final LF is no entry's line when it falls at a name's place;
// a NUL ends a text.
std::vector<std::pair<std::string, std::string>> ModelEntries(const std::string& store)
{
    std::vector<std::string> lines = StoreTexts(store);
    if (lines.size() % 2 == 1 && lines.back().empty()) {
        lines.pop_back();
    }
    const auto text = [](const std::string& line) { return line.substr(0, line.find('\0')); };
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        entries.emplace_back(text(lines[i]), i + 1 < lines.size() ? text(lines[i + 1]) : "");
    }
    return entries;
}

// Lists r.txt, which holds `store`, both ways, and checks them against
// the model's entries and the store's own lookup.
void CheckListing(const std::string& store)
{
    WriteBytes("r.txt", store);
    std::string listing;
    ASSERT_EQ(Elenca("r.txt", false, Formato::nul, listing).come, Resoconto::Come::fatto);
    std::string all;
    ASSERT_EQ(Elenca("r.txt", true, Formato::nul, all).come, Resoconto::Come::fatto);

    const auto entries = ModelEntries(store);
    EXPECT_EQ(Pairs(all), entries);
    std::vector<std::string> expected; // the findable names of every entry, each at its first
    std::set<std::string> seen;
    const std::set<std::string> cut = CutAtANul(store);
    for (const auto& entry : entries) {
        char value[199];
        const bool findable =
            entry.first.size() <= 98
            && CercaValore("r.txt", entry.first.c_str(), value, 198).come == Resoconto::Come::fatto;
        if (findable && cut.count(entry.first) == 0 && seen.insert(entry.first).second) {
            expected.push_back(entry.first);
        }
    }
    std::vector<std::string> listed;
    for (const auto& [name, value] : Pairs(listing)) {
        listed.push_back(name);
        char found[199];
        ASSERT_EQ(CercaValore("r.txt", name.c_str(), found, 198).come, Resoconto::Come::fatto) << name;
        EXPECT_EQ(value, std::string(found)) << name;
    }
    EXPECT_EQ(listed, expected);
}

TEST_F(Listing, GivesWhatALookupGivesForEachNameOnceInOrder)
{
    // A fixed seed: a failure comes back on the next run.
    std::mt19937 random(5); // NOLINT(cert-msc32-c,cert-msc51-cpp)
    for (int round = 0; round < 1000; ++round) {
        const std::string store = RandomStore(random);
        SCOPED_TRACE(::testing::PrintToString(store));
        CheckListing(store);
    }
}

// The listing keeps the lines of a text together, 256 records to a piece:
// a text on thousands of lines, names that come back far apart, and values
// equal to names that come later, across many pieces.
TEST_F(Listing, ManyLinesOfOneTextGiveWhatALookupGives)
{
    const struct {
        const char* what;
        int entries;
        int names; // the names n0 to n<names - 1>, in turn
    } cases[] = {
        {"every value the same, every name new", 3000, 3000},
        {"every value the same, names back again", 3000, 40},
        {"one name", 1000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string store;
        for (int i = 0; i < c.entries; ++i) {
            // Every seventh value is the name that comes seven entries on;
            // the others, long enough that the store spans more than one
            // 64 KiB stretch of marks.
            const std::string value =
                i % 7 == 0 ? "n" + std::to_string((i + 7) % c.names) : std::string(40, 'v');
            store += "n" + std::to_string(i % c.names) + "\n" + value + "\n";
        }
        CheckListing(store);
    }
}

// The listing finds line ends eight bytes at a time: a byte of 0x80 or
// above right before a line end, at each place of a word, is still data.
TEST_F(Listing, BytesAbove0x7FBeforeALineEndAreData)
{
    for (std::size_t place = 0; place < 16; ++place) {
        for (const char* last : {"\xC3\xA0", "\x80", "\xFF", "\x8A"}) {
            SCOPED_TRACE(std::to_string(place) + " " + ::testing::PrintToString(std::string(last)));
            const std::string name = std::string(place, 'c') + "citt" + last;
            const std::string value = std::string(place, 'r') + "rom" + last;
            std::string store = name;
            store.append("\n").append(value).append("\r\nx\n").append(last).append("\n").append(last).append(
                "\n1\n");
            CheckListing(store);
            WriteBytes("r.txt", store);
            std::string listing;
            ASSERT_EQ(Elenca("r.txt", false, Formato::semplice, listing).come, Resoconto::Come::fatto);
            std::string expected = name;
            expected.append("=").append(value).append("\nx=").append(last).append("\n").append(last).append(
                "=");
            EXPECT_EQ(listing, expected.append(last).append("\n"));
        }
    }
}

// list --all reads the file 64 KiB at a time and writes each line as it
// comes: a CR LF, a CR, a NUL or a UTF-8 sequence cut by a read must give
// what they give whole.
TEST_F(Listing, AllGivesWhatTheLinesHoldWhereverAReadCutsThem)
{
    constexpr std::size_t kRead = 65536;
    const char* const euro = "\xE2\x82\xAC";
    for (std::size_t shift = 0; shift < 5; ++shift) {
        SCOPED_TRACE(shift);
        // "n\n" then a value whose end falls around the first read's end.
        const std::string value(kRead - 2 - 3 + shift, 'v');
        const struct {
            const char* what;
            std::string store;
            std::string json;
        } cases[] = {
            {"a CR LF", "n\n" + value + "\r\nm\n1\n",
             "{\"name\":\"n\",\"value\":\"" + value + "\"}\n{\"name\":\"m\",\"value\":\"1\"}\n"},
            {"a CR in a line", "n\n" + value + "\rx\n",
             "{\"name\":\"n\",\"value\":\"" + value + "\\u000dx\"}\n"},
            {"a CR at the end", "n\n" + value + "\r",
             "{\"name\":\"n\",\"value\":\"" + value + "\\u000d\"}\n"},
            {"a UTF-8 sequence", "n\n" + value + euro + "e\n",
             "{\"name\":\"n\",\"value\":\"" + value + euro + "e\"}\n"},
            {"a sequence cut short", "n\n" + value + "\xE2\x82" + "e\n",
             "{\"name\":\"n\",\"value\":\"" + value + "\xEF\xBF\xBD\xEF\xBF\xBD" + "e\"}\n"},
            {"a NUL", "n\n" + value + std::string("ab\0cd\n", 6),
             "{\"name\":\"n\",\"value\":\"" + value + "ab\"}\n"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            WriteBytes("r.txt", c.store);
            std::string json;
            ASSERT_EQ(Elenca("r.txt", true, Formato::json, json).come, Resoconto::Come::fatto);
            EXPECT_TRUE(json == c.json) << "gave " << json.substr(json.size() > 40 ? json.size() - 40 : 0);
            std::string nul;
            ASSERT_EQ(Elenca("r.txt", true, Formato::nul, nul).come, Resoconto::Come::fatto);
            EXPECT_TRUE(Pairs(nul) == ModelEntries(c.store));
        }
    }
}

} // namespace
