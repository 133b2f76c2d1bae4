// The changes: RiprendiFile keeps a store, the Aggiorna functions make a
// name's value the given one and CancellaVoce removes it, touching no other
// line. Random scripts of appends, changes, removals and emptyings are
// checked byte for byte against a model of the rules, and every lookup
// against a line-by-line model of the lookup.
#include "change_model.h"
#include "filesTesto.h"
#include "renames.h"
#include "support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every system rewrites a store, Windows without the rename of POSIX
// semantics too, by the store's own opens: a probe that says otherwise is
// a fault, not a reason to skip.
class Changes : public InTempFolder {
protected:
    void SetUp() override
    {
        InTempFolder::SetUp();
        ASSERT_TRUE(RenamesOverOpenFiles()) << "no change can rewrite a store here";
    }
};

class ChangesEverywhere : public InTempFolder {};

// On every system, Windows without the rename of POSIX semantics too: no
// new file and no store moved aside stays beside the store.
TEST_F(ChangesEverywhere, ChangeGivesTheNewValueAndLeavesNoFileBeside)
{
    RiprendiFile("s.txt");
    RegistraString("a", "1");
    RegistraString("b", "2");
    AggiornaString("a", "3");
    CancellaVoce("b");
    // A new name needs no rename: it is appended.
    AggiornaString("c", "4");
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "3", "c", "4"}));
    std::vector<std::string> files;
    std::transform(fs::directory_iterator("."), fs::directory_iterator(), std::back_inserter(files),
                   [](const fs::directory_entry& file) { return file.path().filename().string(); });
    EXPECT_EQ(files, std::vector<std::string>{"s.txt"});
}

const std::string kBom = "\xEF\xBB\xBF";
const std::string kName99(99, 'n');

// The texts one after another.
std::string Cat(std::initializer_list<std::string> parts)
{
    std::string all;
    for (const std::string& part : parts) {
        all += part;
    }
    return all;
}

TEST_F(Changes, SetAndUnsetTouchOnlyTheEntriesOfTheName)
{
    const std::string a1 = Lines({"a", "1"});
    const struct {
        const char* what;
        std::string before;
        const char* name;
        const char* value; // nullptr: CancellaVoce
        std::string after;
    } cases[] = {
        {"a new name is appended", a1, "b", "2", Lines({"a", "1", "b", "2"})},
        {"a new name after a torn line", a1 + "to", "b", "2", a1 + "to" + kEol + Lines({"b", "2"})},
        {"a new name in a missing file", "", "a", "1", a1},
        {"the value changes in place", Lines({"x", "0", "a", "1", "y", "9"}), "a", "5",
         Lines({"x", "0", "a", "5", "y", "9"})},
        {"every later entry goes", Lines({"a", "1", "b", "2", "a", "3", "a", "4"}), "a", "7",
         Lines({"a", "7", "b", "2"})},
        {"a name that is another's value is refused", Lines({"b", "a", "a", "1"}), "a", "2",
         Lines({"b", "a", "a", "1"})},
        {"a name found among value lines is refused", Lines({"x", "y", "a"}) + "z" + kEol, "y", "5",
         Lines({"x", "y", "a"}) + "z" + kEol},
        {"an unset that would take c and give a's value to 2 is refused", "a\nb\nc\n2\nb\n1\n", "b", nullptr,
         "a\nb\nc\n2\nb\n1\n"},
        {"an unset that would give b's value to a is refused", "a\nb\nb\n1\n", "b", nullptr, "a\nb\nb\n1\n"},
        {"a new value that is a later name is refused", Lines({"a", "1", "b", "2"}), "a", "b",
         Lines({"a", "1", "b", "2"})},
        {"a new value that is an earlier name is not", Lines({"b", "2", "a", "1"}), "a", "b",
         Lines({"b", "2", "a", "b"})},
        {"a new value that is the name itself is not", Lines({"a", "1", "b", "2"}), "a", "a",
         Lines({"a", "a", "b", "2"})},
        {"a value equal to a name after the one changed stays", Lines({"a", "1", "m", "b", "b", "2"}), "a",
         "5", Lines({"a", "5", "m", "b", "b", "2"})},
        {"CR LF lines are matched and the others kept, and the new pair ends as the old one",
         "\xEF\xBB\xBF"
         "a\r\n1\r\nb\r\n2\r\n",
         "a", "9",
         "\xEF\xBB\xBF"
         "a\r\n9\r\nb\r\n2\r\n"},
        {"an LF entry among CR LF ones keeps LF", "a\r\n1\r\nb\n2\nc\r\n3\r\n", "b", "7",
         "a\r\n1\r\nb\n7\nc\r\n3\r\n"},
        {"a later line that starts with a byte-order mark is no entry of the name",
         "a\n1\n\xEF\xBB\xBF"
         "a\n2\n",
         "a", "3",
         "a\n3\n\xEF\xBB\xBF"
         "a\n2\n"},
        {"an unset that would make it the file's mark is refused",
         "a\n1\n\xEF\xBB\xBF"
         "a\n2\n",
         "a", nullptr,
         "a\n1\n\xEF\xBB\xBF"
         "a\n2\n"},
        {"behind a mark of its own, it is no mark",
         "\xEF\xBB\xBF"
         "a\n1\n\xEF\xBB\xBF"
         "a\n2\n",
         "a", nullptr,
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "a\n2\n"},
        {"a set to the value it has writes nothing", "a\r\n1\nb\n2\n", "a", "1", "a\r\n1\nb\n2\n"},
        {"a byte-order mark stays before a removed first entry",
         "\xEF\xBB\xBF"
         "a\n1\nb\n2",
         "a", nullptr,
         "\xEF\xBB\xBF"
         "b\n2"},
        {"a last line without a line end stays so", Lines({"a", "1"}) + "b\n2", "a", nullptr, "b\n2"},
        {"a name on the last line, with no value line", Lines({"b", "2"}) + "a", "a", nullptr,
         Lines({"b", "2"})},
        {"a value on the last line is replaced whole", "b\n2\na\n1", "a", "3", "b\n2\na\n3\n"},
        {"a name on the last line gets its value line", "b\n2\na", "a", "3", "b\n2\na" + kEol + "3" + kEol},
        {"a line longer than 98 characters is no name", kName99 + "\n1\n", kName99.c_str(), nullptr,
         kName99 + "\n1\n"},
        {"unset of a missing name leaves the file", "a\r\n1\nto", "b", nullptr, "a\r\n1\nto"},
        {"unset of the only entry empties the file", a1, "a", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("s.txt");
        if (!c.before.empty()) {
            WriteBytes("s.txt", c.before);
        }
        RiprendiFile("s.txt");
        const std::string value = c.value != nullptr ? c.value : "";
        const std::optional<std::string> model =
            ModelChange(c.before, c.name, c.value != nullptr ? &value : nullptr);
        if (c.value != nullptr) {
            AggiornaString(c.name, c.value);
        } else {
            CancellaVoce(c.name);
        }
        EXPECT_EQ(ReadBytes("s.txt"), c.after);
        EXPECT_EQ(model.value_or(c.before), c.after) << "the model";
        const int code = !model                                     ? FILESTESTO_CONFLITTO
                         : c.value == nullptr && *model == c.before ? FILESTESTO_ASSENTE
                                                                    : FILESTESTO_FATTO;
        EXPECT_EQ(UltimoEsito(), code) << UltimoMessaggio();
        EXPECT_FALSE(fs::exists("s.txt.filesTesto-nuovo"));
    }
}

TEST_F(Changes, StoreReachedThroughALinkIsChangedAndTheLinkStays)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights that a Windows user may not have";
#else
    fs::create_directory("real");
    WriteBytes("real/s.txt", Lines({"a", "1", "b", "2"}));
    fs::create_symlink("real/s.txt", "link.txt");
    RiprendiFile("link.txt");
    AggiornaString("a", "3");
    EXPECT_TRUE(fs::is_symlink("link.txt"));
    EXPECT_EQ(ReadBytes("real/s.txt"), Lines({"a", "3", "b", "2"}));
    EXPECT_FALSE(fs::exists("link.txt.filesTesto-nuovo"));
    EXPECT_FALSE(fs::exists("real/s.txt.filesTesto-nuovo"));
#endif
}

TEST_F(Changes, NumbersAreWrittenAsTheRegistraFunctionsWriteThem)
{
    RiprendiFile("s.txt");
    RegistraInt("n", 1);
    RegistraDouble("d", 1.5);
    AggiornaInt("n", -2009);
    AggiornaDouble("d", 3.14);
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"n", "-2009", "d", "3.140000"}));
    ApriFile("s.txt");
    EXPECT_EQ(LeggiInt("n"), -2009);
    EXPECT_EQ(LeggiDouble("d"), 3.14);
}

TEST_F(Changes, KeptStoreLastsBetweenSelections)
{
    CreaFile("s.txt");
    RegistraString("colore", "rosso");
    RiprendiFile("s.txt");
    RegistraString("forma", "tondo");
    AggiornaString("colore", "blu");
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"colore", "blu", "forma", "tondo"}));
    ApriFile("s.txt");
    EXPECT_STREQ(LeggiString("colore"), "blu");
    CancellaVoce("colore");
    EXPECT_STREQ(LeggiString("colore"), "");
    EXPECT_STREQ(LeggiString("forma"), "tondo");
}

TEST_F(ChangesEverywhere, RefusedSelectionsTouchNoFile)
{
    RiprendiFile("s.txt");
    RegistraInt("a", 1);
    const std::string before = ReadBytes("s.txt");
    fs::create_directory("cartella");
    const std::string tooLong(4096, 'x');
    for (const char* refused : {"cartella", tooLong.c_str()}) {
        SCOPED_TRACE(std::string(refused).substr(0, 20));
        RiprendiFile("s.txt");
        RiprendiFile(refused);
        AggiornaInt("a", 2);
        RegistraInt("b", 3);
        EXPECT_EQ(ReadBytes("s.txt"), before);
        EXPECT_TRUE(fs::is_directory("cartella"));
    }
}

TEST_F(ChangesEverywhere, NameThatNoLookupFindsChangesNothing)
{
    RiprendiFile("s.txt");
    RegistraInt("a", 1);
    const std::string before = ReadBytes("s.txt");
    const std::string tooLong(99, 'a');
    for (const char* name : {"a\nb", tooLong.c_str()}) {
        AggiornaInt(name, 2);
        CancellaVoce(name);
        EXPECT_EQ(ReadBytes("s.txt"), before);
    }
}

// Names and values around the places where the change reads a new block,
// so that a name line, its CR LF or its value line is cut by one.
TEST_F(Changes, EntriesAcrossTheChangesBlocksAreFound)
{
    for (const std::size_t block : {std::size_t{4096}, std::size_t{262144}}) {
        for (std::size_t shift = 0; shift < 8; ++shift) {
            SCOPED_TRACE(std::to_string(block) + " " + std::to_string(shift));
            // "ab" on the third line, a pair's name line, where it was.
            const std::string filler(block - 6 + shift, 'f');
            const std::string before = Cat({filler, "\nv\nab\r\n1\r\nab\n2\n", filler, "\n"});
            const std::string after = Cat({filler, "\nv\nab\r\nnuovo\r\n", filler, "\n"});
            WriteBytes("s.txt", before);
            RiprendiFile("s.txt");
            AggiornaString("ab", "nuovo");
            EXPECT_EQ(ReadBytes("s.txt"), after);
            CancellaVoce(filler.c_str()); // too long to be a name
            EXPECT_EQ(ReadBytes("s.txt"), after);
        }
    }
}

// The lines before an entry are counted as the change's first scan reads
// them: a refusal's line number is right wherever a read's edge (after the
// first 8 KiB, then each 256 KiB) cuts the line it names, or falls just
// before or after it, with a byte-order mark too.
TEST_F(Changes, RefusalCountsTheLinesWhereverAReadEdgeFalls)
{
    for (const std::size_t edge : {std::size_t{8192}, std::size_t{262144}}) {
        for (const bool bom : {false, true}) {
            for (std::size_t shift = 0; shift < 8; ++shift) {
                // Pairs of four bytes, one of them padded, then "a" whose
                // value line "b" starts at edge - 4 + shift.
                const std::size_t pairs = (edge - 64) / 4;
                const std::size_t start = edge - 4 + shift;
                std::string store = bom ? kBom : "";
                for (std::size_t i = 0; i < pairs; ++i) {
                    store += "f\nv\n";
                }
                store += "f\n" + std::string(start - store.size() - 5, 'x') + "\na\n";
                ASSERT_EQ(store.size(), start);
                store += "b\nb\n1\n";
                const std::string line = std::to_string(2 * pairs + 4);
                SCOPED_TRACE(std::to_string(edge) + (bom ? " bom " : " ") + std::to_string(shift));
                WriteBytes("s.txt", store);
                RiprendiFile("s.txt");
                AggiornaString("b", "2");
                EXPECT_EQ(UltimoEsito(), FILESTESTO_CONFLITTO);
                EXPECT_NE(
                    std::string(UltimoMessaggio()).find("'b' is, at line " + line + ", the value of 'a'"),
                    std::string::npos)
                    << UltimoMessaggio();
                EXPECT_TRUE(ReadBytes("s.txt") == store);
                EXPECT_FALSE(fs::exists("s.txt.filesTesto-nuovo"));
            }
        }
    }
}

// A store of short entries of many lengths over several blocks, so that
// lines of every kind are cut by a block: each change must keep every
// other line byte for byte.
TEST_F(Changes, LinesCutByTheChangesBlocksStayByteForByte)
{
    std::mt19937 random(7); // NOLINT(cert-msc32-c,cert-msc51-cpp): fixed, so that a failure repeats
    std::string store;
    while (store.size() < std::size_t{3} * 262144) {
        store += "n" + std::to_string(random() % 500);
        store += random() % 3 == 0 ? "\r\n" : "\n";
        store += std::string(random() % 120, 'v');
        store += "\n";
    }
    WriteBytes("s.txt", store);
    RiprendiFile("s.txt");
    for (int round = 0; round < 12; ++round) {
        const std::string name = "n" + std::to_string(random() % 500);
        const std::string value = "nuovo" + std::to_string(round);
        SCOPED_TRACE(name);
        if (round % 3 == 2) {
            CancellaVoce(name.c_str());
            store = ModelChange(store, name, nullptr).value_or(store);
        } else {
            AggiornaString(name.c_str(), value.c_str());
            store = ModelChange(store, name, &value).value_or(store);
        }
        // Not EXPECT_EQ: a diff of such stores costs too much.
        const std::string bytes = ReadBytes("s.txt");
        const auto differ = std::mismatch(bytes.begin(), bytes.end(), store.begin(), store.end());
        ASSERT_TRUE(bytes == store) << "from byte " << (differ.first - bytes.begin()) << " the file holds '"
                                    << std::string(differ.first, std::min(differ.first + 30, bytes.end()))
                                    << "'";
    }
}

// A name stored more often than the change keeps in mind from its first
// pass (64 entries): the rest are scanned for again.
TEST_F(Changes, EveryEntryGoesHoweverOftenTheNameIsStored)
{
    std::string store;
    for (int i = 0; i < 150; ++i) {
        store += Lines({"a", std::to_string(i), "b" + std::to_string(i), "v"});
    }
    const std::string value = "nuovo";
    for (const bool removal : {false, true}) {
        SCOPED_TRACE(removal ? "unset" : "set");
        WriteBytes("s.txt", store);
        RiprendiFile("s.txt");
        if (removal) {
            CancellaVoce("a");
        } else {
            AggiornaString("a", value.c_str());
        }
        EXPECT_EQ(UltimoEsito(), FILESTESTO_FATTO) << UltimoMessaggio();
        EXPECT_TRUE(ReadBytes("s.txt") == ModelChange(store, "a", removal ? nullptr : &value));
    }
}

TEST_F(Changes, RandomScriptsMatchTheModel)
{
    // Names that are values too, the empty name, duplicates, torn lines,
    // CR LF entries and a byte-order mark written by hand.
    const std::vector<std::string> words = {"a", "b", "ab", "", "1", "a\r"};
    std::mt19937 random(20261231); // NOLINT(cert-msc32-c,cert-msc51-cpp): fixed, so that a failure repeats
    const auto pick = [&] { return words[random() % words.size()]; };
    for (int script = 0; script < 300; ++script) {
        SCOPED_TRACE("script " + std::to_string(script));
        std::string model;
        CreaFile("s.txt");
        ApriFile("s.txt");
        RiprendiFile("s.txt");
        for (int step = 0; step < 12; ++step) {
            const std::string name = pick();
            const std::string value = pick();
            std::string done;
            SCOPED_TRACE("value " + ::testing::PrintToString(value) + " in "
                         + ::testing::PrintToString(model));
            switch (random() % 8) {
            case 0:
            case 1:
                if (name.find('\r') == std::string::npos) {
                    RegistraString(name.c_str(), value.c_str());
                    model = ModelAppend(model, name, value);
                    done = "put " + name;
                }
                break;
            case 2:
            case 3:
                AggiornaString(name.c_str(), value.c_str());
                if (const auto changed = ModelChange(model, name, &value)) {
                    // A name that no lookup finds is refused as input.
                    ASSERT_EQ(UltimoEsito(), Findable(name) ? FILESTESTO_FATTO : FILESTESTO_RIFIUTATO)
                        << "set " << name << ": " << UltimoMessaggio();
                    model = *changed;
                    done = "set " + name;
                } else {
                    ASSERT_EQ(UltimoEsito(), FILESTESTO_CONFLITTO)
                        << "set " << name << "=" << value << " in " << ::testing::PrintToString(model) << ": "
                        << UltimoMessaggio();
                    done = "refused set " + name;
                }
                break;
            case 4:
                CancellaVoce(name.c_str());
                if (const auto changed = ModelChange(model, name, nullptr)) {
                    // Nothing removed: the store holds no entry of the name.
                    ASSERT_EQ(UltimoEsito(), *changed == model ? FILESTESTO_ASSENTE : FILESTESTO_FATTO)
                        << "unset " << name << ": " << UltimoMessaggio();
                    model = *changed;
                    done = "unset " + name;
                } else {
                    ASSERT_EQ(UltimoEsito(), FILESTESTO_CONFLITTO)
                        << "unset " << name << " in " << ::testing::PrintToString(model) << ": "
                        << UltimoMessaggio();
                    done = "refused unset " + name;
                }
                break;
            case 5: {
                static const char* const raw[] = {"to", "x\r\n", "a\r\n1\r\n", "\r", "\n"};
                model += raw[random() % 5];
                WriteBytes("s.txt", model);
                done = "raw";
                break;
            }
            case 6:
                if (model.empty() || random() % 4 == 0) {
                    model.insert(0, kBom);
                    WriteBytes("s.txt", model);
                    done = "bom";
                }
                break;
            default:
                if (random() % 3 == 0) {
                    CreaFile("s.txt");
                    RiprendiFile("s.txt");
                    model.clear();
                    done = "empty";
                }
                break;
            }
            SCOPED_TRACE(done);
            ASSERT_EQ(ReadBytes("s.txt"), model);
            for (const std::string& word : words) {
                bool found = false;
                const std::string expected = ModelLookup(model, word, found);
                ASSERT_EQ(LeggiString(word.c_str()), expected) << "lookup of '" << word << "'";
            }
        }
    }
}

} // namespace
