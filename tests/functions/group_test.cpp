// Groups of changes: IniziaModifiche, the steps, then ConcludiModifiche
// makes them as one change, or AnnullaModifiche drops them. Inside a group
// a program reads back what it set; the group is judged whole, and random
// groups are held byte for byte to the same steps made one after another.
#include "change_model.h"
#include "filesTesto.h"
#include "renames.h"
#include "support.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Groups : public InTempFolder {
protected:
    void SetUp() override
    {
        InTempFolder::SetUp();
        ASSERT_TRUE(RenamesOverOpenFiles()) << "no change can rewrite a store here";
    }
};

// A step of a group: a put (p), a set (s) or an unset (u).
struct Step {
    char what;
    std::string name;
    std::string value;
};

void Make(const Step& step)
{
    switch (step.what) {
    case 'p':
        RegistraString(step.name.c_str(), step.value.c_str());
        break;
    case 's':
        AggiornaString(step.name.c_str(), step.value.c_str());
        break;
    default:
        CancellaVoce(step.name.c_str());
        break;
    }
}

// The files beside the store.
std::vector<std::string> Files()
{
    std::vector<std::string> files;
    std::transform(fs::directory_iterator("."), fs::directory_iterator(), std::back_inserter(files),
                   [](const fs::directory_entry& file) { return file.path().filename().string(); });
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(Groups, StepsAreReadBackInsideTheGroupAndWrittenAtItsEnd)
{
    const std::string before = Lines({"a", "1", "b", "2", "c", "3"});
    WriteBytes("s.txt", before);
    RiprendiFile("s.txt");
    ApriFile("s.txt");
    IniziaModifiche();
    ASSERT_EQ(UltimoEsito(), FILESTESTO_FATTO) << UltimoMessaggio();
    AggiornaInt("a", 10);
    RegistraString("d", "4");
    CancellaVoce("b");
    EXPECT_EQ(UltimoEsito(), FILESTESTO_FATTO) << UltimoMessaggio();
    CancellaVoce("b");
    EXPECT_EQ(UltimoEsito(), FILESTESTO_ASSENTE) << "b is gone already";
    EXPECT_EQ(LeggiInt("a"), 10);
    EXPECT_STREQ(LeggiString("d"), "4");
    EXPECT_STREQ(LeggiString("b"), "");
    EXPECT_EQ(UltimoEsito(), FILESTESTO_ASSENTE);
    EXPECT_STREQ(LeggiString("c"), "3");
    // A value can be counted inside the group.
    AggiornaInt("a", LeggiInt("a") + 1);
    EXPECT_EQ(LeggiInt("a"), 11);
    EXPECT_EQ(ReadBytes("s.txt"), before) << "nothing is written before the group ends";
    ConcludiModifiche();
    ASSERT_EQ(UltimoEsito(), FILESTESTO_FATTO) << UltimoMessaggio();
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "11", "c", "3", "d", "4"}));
    EXPECT_EQ(Files(), std::vector<std::string>{"s.txt"});
}

TEST_F(Groups, LookupsOfAnotherFileAreAsAlways)
{
    WriteBytes("s.txt", Lines({"a", "1"}));
    WriteBytes("r.txt", Lines({"a", "2"}));
    RiprendiFile("s.txt");
    ApriFile("r.txt");
    IniziaModifiche();
    AggiornaInt("a", 5);
    EXPECT_EQ(LeggiInt("a"), 2);
    ApriFile("s.txt");
    EXPECT_EQ(LeggiInt("a"), 5);
    AnnullaModifiche();
    EXPECT_EQ(LeggiInt("a"), 1);
}

#ifndef _WIN32
// Links are POSIX's here: the same file by another name is the group's.
TEST_F(Groups, TheSaveFileByAnotherNameIsTheGroups)
{
    WriteBytes("s.txt", Lines({"a", "1"}));
    fs::create_symlink("s.txt", "link.txt");
    RiprendiFile("s.txt");
    ApriFile("./link.txt");
    IniziaModifiche();
    AggiornaInt("a", 5);
    EXPECT_EQ(LeggiInt("a"), 5);
    ConcludiModifiche();
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "5"}));
}
#endif

TEST_F(Groups, GroupsAreJudgedWhole)
{
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* what;
        std::string before;
        std::vector<Step> steps;
        std::string after;   // where the group is made
        std::string refusal; // where it is refused: a part of the message
    } cases[] = {
        {"several names in one rewrite",
         Lines({"a", "1", "b", "2", "c", "3"}),
         {{'s', "a", "9"}, {'s', "c", "8"}},
         Lines({"a", "9", "b", "2", "c", "8"}),
         ""},
        {"a put then a set of a new name: the set takes the put's place",
         Lines({"a", "1"}),
         {{'p', "x", "1"}, {'p', "y", "1"}, {'s', "x", "2"}},
         Lines({"a", "1", "x", "2", "y", "1"}),
         ""},
        {"a set then a put of the name: the put is appended",
         Lines({"a", "1"}),
         {{'s', "a", "2"}, {'p', "a", "3"}},
         Lines({"a", "2", "a", "3"}),
         ""},
        {"an unset then a set: the set is appended",
         Lines({"a", "1", "b", "2"}),
         {{'u', "a", ""}, {'s', "a", "5"}},
         Lines({"b", "2", "a", "5"}),
         ""},
        {"a set to the value the name has writes nothing",
         Lines({"a", "1", "b", "2"}),
         {{'s', "a", "1"}},
         Lines({"a", "1", "b", "2"}),
         ""},
        {"a value that alone would change b's lookup, set again in the group",
         Lines({"a", "1", "b", "2"}),
         {{'s', "a", "b"}, {'s', "a", "3"}},
         Lines({"a", "3", "b", "2"}),
         ""},
        {"CR LF line ends stay",
         Lines({"a", "1", "b", "2"}, "\r\n"),
         {{'s', "a", "5"}, {'s', "b", "6"}},
         Lines({"a", "5", "b", "6"}, "\r\n"),
         ""},
        {"a new value that is a name the group sets later in the file",
         Lines({"a", "1", "b", "2"}),
         {{'s', "a", "b"}, {'s', "b", "3"}},
         "",
         "the new value 'b' of 'a' is a name that this change sets"},
        {"a new value that is a name the group removes",
         Lines({"a", "1", "b", "2"}),
         {{'s', "a", "b"}, {'u', "b", ""}},
         "",
         "the new value 'b' of 'a' is a name that this change removes"},
        {"an appended value that is a name the group then removes",
         Lines({"a", "1", "b", "2"}),
         {{'p', "c", "b"}, {'u', "b", ""}},
         "",
         "the entry of 'c' that this change appends holds the line 'b'"},
        {"once removed, a name may be a later step's value, as it may be a later change's",
         Lines({"a", "1", "b", "2"}),
         {{'u', "b", ""}, {'p', "c", "b"}, {'s', "a", "b"}},
         Lines({"a", "b", "c", "b"}),
         ""},
        {"an entry of a changed name on a value line, though a step before removes that pair",
         Lines({"a", "b", "b", "1"}),
         {{'u', "a", ""}, {'u', "b", ""}},
         "",
         "'b' is, at line 2, the value of 'a'"},
        {"removals that bring a byte-order mark's bytes to the start",
         Lines({"a", "1", bom + "b", "2"}),
         {{'u', "a", ""}, {'p', "c", "3"}},
         "",
         "would bring line 3 to the file's start"},
        {"an append, then an unset of the empty name",
         "\n1\na\n2",
         {{'p', "b", "3"}, {'u', "", ""}},
         "",
         "the empty name would still find the empty line that ends the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("s.txt", c.before);
        RiprendiFile("s.txt");
        IniziaModifiche();
        ASSERT_EQ(UltimoEsito(), FILESTESTO_FATTO) << UltimoMessaggio();
        for (const Step& step : c.steps) {
            Make(step);
        }
        ConcludiModifiche();
        if (c.refusal.empty()) {
            EXPECT_EQ(UltimoEsito(), FILESTESTO_FATTO) << UltimoMessaggio();
            EXPECT_EQ(ReadBytes("s.txt"), c.after);
        } else {
            EXPECT_EQ(UltimoEsito(), FILESTESTO_CONFLITTO);
            EXPECT_NE(std::string(UltimoMessaggio()).find(c.refusal), std::string::npos) << UltimoMessaggio();
            EXPECT_EQ(ReadBytes("s.txt"), c.before);
        }
        EXPECT_EQ(Files(), std::vector<std::string>{"s.txt"});
    }
}

// Whether every entry of name in file, as lookups see them, starts on a
// pair's name line.
bool EntriesOnNameLines(const std::string& file, const std::string& name)
{
    std::vector<StoreLine> lines = StoreLines(file);
    if (!lines.empty() && lines.back().bytes.empty()) {
        lines.pop_back(); // the empty line after a last line end
    }
    for (std::size_t i = 0; Findable(name) && i < lines.size(); ++i) {
        if (lines[i].text == name) {
            if (i % 2 == 1) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

// Whether the entries appended after file stay in pairs: it holds an even
// number of lines, the last one ended.
bool InPairs(const std::string& file)
{
    std::vector<StoreLine> lines = StoreLines(file);
    if (!lines.empty() && lines.back().bytes.empty()) {
        lines.pop_back();
    }
    return lines.size() % 2 == 0 && (file.empty() || file.back() == '\n');
}

TEST_F(Groups, RandomGroupsMatchTheStepsMadeOneAfterAnother)
{
    // Names that are values too, the empty name, duplicates, torn lines and
    // CR LF entries written by hand, as the changes' own random scripts.
    const std::vector<std::string> words = {"a", "b", "ab", "", "1", "a\r"};
    std::mt19937 random(20270103); // NOLINT(cert-msc32-c,cert-msc51-cpp): fixed, so that a failure repeats
    const auto pick = [&] { return words[random() % words.size()]; };
    int made = 0;
    int refused = 0;
    int compared = 0; // made, and held byte for byte to the steps one after another
    for (int group = 0; group < 400; ++group) {
        SCOPED_TRACE("group " + std::to_string(group));
        // A store of a few entries, some torn.
        std::string before;
        for (int i = 0, entries = static_cast<int>(random() % 6); i < entries; ++i) {
            static const char* const raw[] = {"x\r\n", "a\r\n1\r\n", "\n"};
            if (random() % 5 == 0) {
                before += raw[random() % 3];
            } else {
                before = ModelAppend(before, pick(), pick());
            }
        }
        SCOPED_TRACE("in " + ::testing::PrintToString(before));
        WriteBytes("s.txt", before);
        RiprendiFile("s.txt");
        ApriFile("s.txt");
        IniziaModifiche();
        ASSERT_EQ(UltimoEsito(), FILESTESTO_FATTO) << UltimoMessaggio();
        std::string steps;
        std::string oneByOne = before; // the steps made one after another
        bool eachMade = true;          // and none of them refused
        // Where the appended entries go out of pairs, one step after
        // another may take an appended value line for a name line; the
        // group, judged whole, is refused then.
        const bool inPairs = InPairs(before);
        bool entriesOnNameLines = true;
        bool onlyRemovals = true;
        for (int i = 0, count = 1 + static_cast<int>(random() % 6); i < count; ++i) {
            Step step{"psu"[random() % 3], pick(), pick()};
            // A name that ends in CR is left out: written with an LF, its
            // name line reads without the CR, so no lookup finds it there,
            // and each set of it one after another appends again, where a
            // group keeps its last.
            if (step.name.find('\r') != std::string::npos) {
                continue;
            }
            steps += std::string(1, step.what) + " " + ::testing::PrintToString(step.name) + " "
                     + ::testing::PrintToString(step.value) + "; ";
            onlyRemovals = onlyRemovals && step.what == 'u';
            Make(step);
            if (step.what == 'p') {
                oneByOne = ModelAppend(oneByOne, step.name, step.value);
                continue;
            }
            entriesOnNameLines = entriesOnNameLines && EntriesOnNameLines(before, step.name);
            const auto changed = ModelChange(oneByOne, step.name, step.what == 's' ? &step.value : nullptr);
            eachMade = eachMade && changed.has_value();
            if (changed) {
                oneByOne = *changed;
            }
            // What was set is read back inside the group.
            bool found = false;
            const std::string expected = ModelLookup(oneByOne, step.name, found);
            if (inPairs && eachMade && entriesOnNameLines && Findable(step.name)) {
                ASSERT_EQ(LeggiString(step.name.c_str()), expected) << steps;
            }
        }
        SCOPED_TRACE(steps);
        ASSERT_EQ(ReadBytes("s.txt"), before);
        ConcludiModifiche();
        const int code = UltimoEsito();
        if (code == FILESTESTO_CONFLITTO) {
            ++refused;
            ASSERT_EQ(ReadBytes("s.txt"), before);
            ASSERT_FALSE(inPairs && eachMade && entriesOnNameLines)
                << "the steps one after another were made: " << UltimoMessaggio();
        } else {
            ++made;
            ASSERT_TRUE(code == FILESTESTO_FATTO || (code == FILESTESTO_ASSENTE && onlyRemovals))
                << code << ": " << UltimoMessaggio();
            if (inPairs && eachMade) {
                ++compared;
                ASSERT_EQ(ReadBytes("s.txt"), oneByOne);
            }
        }
        ASSERT_EQ(Files(), std::vector<std::string>{"s.txt"});
    }
    // The groups are not all of one kind.
    EXPECT_GT(made, 100);
    EXPECT_GT(compared, 100);
    EXPECT_GT(refused, 10);
}

} // namespace
