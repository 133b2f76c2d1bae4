// What each call tells its caller: UltimoEsito's code and UltimoMessaggio's
// sentence, for every outcome, made from C++ and from C, and kept apart for
// each thread.
#include "filesTesto.h"
#include "outcome_c.h"
#include "processes.h"
#include "renames.h"
#include "support.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Checks the code and the sentence that the store's calls leave behind. The main test runs one
// table twice, through CallFromCpp and then through CallFromC: a row prepares files and
// selections, makes a single call, compares code, result and message, and may then inspect the
// files. The other tests cover half-numeric texts, changes that rewrite the file, threads, and a
// store without write permission. The store remembers its selected files and its open group
// between calls, so a row must set up what it relies on. An outcome has to be read before the same
// thread's next call replaces it.
class Outcomes : public InTempFolder {};

// The same call made from C++, as CallFromC makes it from C.
int CallFromCpp(StoreCall call, const char* argument, std::string& result, std::string& message)
{
    // Calls that look nothing up must give an empty result here too, as CallFromC does by ending
    // its buffer at the first byte.
    result.clear();
    switch (call) {
    case callCreaFile:
        CreaFile(argument);
        break;
    case callRiprendiFile:
        RiprendiFile(argument);
        break;
    case callApriFile:
        ApriFile(argument);
        break;
    case callRegistraInt:
        RegistraInt(argument, 7);
        break;
    case callAggiornaInt:
        AggiornaInt(argument, 7);
        break;
    case callCancellaVoce:
        CancellaVoce(argument);
        break;
    case callIniziaModifiche:
        IniziaModifiche();
        break;
    case callConcludiModifiche:
        ConcludiModifiche();
        break;
    case callAnnullaModifiche:
        AnnullaModifiche();
        break;
    case callLeggiString:
        result = LeggiString(argument);
        break;
    case callLeggiInt:
        // Gives the same digits as the "%d" used on the C side, so one expected text serves both
        // runs.
        result = std::to_string(LeggiInt(argument));
        break;
    case callLeggiDouble: {
        // std::to_string would give "12.000000" where the table expects "12", so "%g" is used as
        // in C. Its six significant digits keep the text short: "-1.79769e+308" is 13 characters,
        // well inside 64.
        char text[64];
        std::snprintf(text, sizeof text, "%g", LeggiDouble(argument));
        result = text;
        break;
    }
    }
    // Copied into a string of the caller's, so it still holds this call's sentence after the
    // checks make further calls.
    message = UltimoMessaggio();
    return UltimoEsito();
}

// One byte more than the 4095 that a file name may have. Being a constant of the whole file, it
// can be used in the lambdas without a capture, and the pointers that the table takes from it stay
// valid.
const std::string kLongName(4096, 'x');

// The rows run in order in one folder and share the store's state, so what a row leaves behind can
// reach the next one.
TEST_F(Outcomes, EachCallTellsWhatItDid)
{
    // 2 and 3: Windows' ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND.
    const std::string missingFile = SystemWords(ENOENT, 2);
    // A missing file and a missing folder share one errno value but have two Windows codes, hence
    // two texts for what is a single error elsewhere.
    const std::string missingFolder = SystemWords(ENOENT, 3);
    // The read file for the lookups: "a" and "z" hold whole numbers, "n" a number followed by
    // letters, "d" a number too large for a double. The line after the value "1" is "z", which is
    // what a lookup of "1" gives.
    const auto store = [] {
        WriteBytes("r.txt", Lines({"a", "1", "z", "0", "n", "12abc", "d", "1e999"}));
        ApriFile("r.txt");
    };
    // The refused name leaves no save file selected, whatever an earlier row had chosen.
    const auto noSaveFile = [] { RiprendiFile(kLongName.c_str()); };
    // Writes the file anew, so changes made by an earlier row do not show. RiprendiFile then
    // selects it and keeps its content, where CreaFile would empty it.
    const auto saveFile = [] {
        WriteBytes("s.txt", Lines({"a", "1"}));
        RiprendiFile("s.txt");
    };
    // A row is one call with its surroundings. Code and result are compared exactly, while the
    // message is searched for the parts listed, so the words between them are free to differ.
    const struct {
        const char* what;
        // Runs just before the call, and its own calls leave outcomes that nobody checks. Left
        // empty when the call needs no preparation.
        std::function<void()> before;
        StoreCall call;
        const char* argument;
        int code;
        std::string result;               // what a lookup gives
        std::vector<std::string> message; // each a part of it; none: the message is empty
        std::function<void()> after;      // checks of the files, if any
    } cases[] = {
        {"a lookup that finds its name", store, callLeggiInt, "a", FILESTESTO_FATTO, "1", {}, {}},
        {"a stored 0 is found", store, callLeggiInt, "z", FILESTESTO_FATTO, "0", {}, {}},
        {"a missing name is not", store, callLeggiInt, "m", FILESTESTO_ASSENTE, "0", {"'m'", "'r.txt'"}, {}},
        {"a missing text is not",
         store,
         callLeggiString,
         "m",
         FILESTESTO_ASSENTE,
         "",
         {"'m'", "'r.txt'"},
         {}},
        {"12abc is not wholly a whole number, and reads as 12",
         store,
         callLeggiInt,
         "n",
         FILESTESTO_NON_NUMERO,
         "12",
         {"'n'", "'r.txt'", "'12abc'", "reads as 12"},
         {}},
        {"12abc is not wholly a number, and reads as 12",
         store,
         callLeggiDouble,
         "n",
         FILESTESTO_NON_NUMERO,
         "12",
         {"'n'", "'r.txt'", "'12abc'", "reads as 12"},
         {}},
        {"1e999 is past the largest double",
         store,
         callLeggiDouble,
         "d",
         FILESTESTO_NON_NUMERO,
         "inf",
         {"'1e999'"},
         {}},
        {"a name on a value line is found", store, callLeggiString, "1", FILESTESTO_FATTO, "z", {}, {}},
        {"a missing read file is an error, not a missing name",
         [] { ApriFile("manca.txt"); },
         callLeggiString,
         "a",
         FILESTESTO_ERRORE,
         "",
         {"cannot read 'manca.txt': " + missingFile},
         {}},
        {"a folder as the read file is refused",
         [] {
             // The folder is made before it is selected, and the refusal checked in this row is
             // the lookup's, not ApriFile's.
             fs::create_directory("cartella");
             ApriFile("cartella");
         },
         callLeggiInt,
         "a",
         FILESTESTO_RIFIUTATO,
         "0",
         {"'cartella' is not a regular file"},
         {}},
        {"a read file name of 4096 bytes is refused",
         {},
         callApriFile,
         kLongName.c_str(),
         FILESTESTO_RIFIUTATO,
         "",
         {"4096 bytes"},
         {}},
        {"then no read file is selected",
         [] { ApriFile(kLongName.c_str()); },
         callLeggiDouble,
         "a",
         FILESTESTO_RIFIUTATO,
         "0",
         {"no read file is selected"},
         {}},
        {"ApriFile opens nothing, and tells no error of a missing file",
         {},
         callApriFile,
         "manca.txt",
         FILESTESTO_FATTO,
         "",
         {},
         {}},
        {"a save file name of 4096 bytes is refused",
         {},
         callRiprendiFile,
         kLongName.c_str(),
         FILESTESTO_RIFIUTATO,
         "",
         {"4096 bytes"},
         {}},
        {"then a write has no save file",
         noSaveFile,
         callRegistraInt,
         "a",
         FILESTESTO_RIFIUTATO,
         "",
         {"no save file is selected"},
         {}},
        {"then a change has none either",
         noSaveFile,
         callAggiornaInt,
         "a",
         FILESTESTO_RIFIUTATO,
         "",
         {"no save file is selected"},
         {}},
        {"then a removal has none either",
         noSaveFile,
         callCancellaVoce,
         "a",
         FILESTESTO_RIFIUTATO,
         "",
         {"no save file is selected"},
         {}},
        {"a save file in a missing folder cannot be created",
         {},
         callRiprendiFile,
         "w/s.txt",
         FILESTESTO_ERRORE,
         "",
         {"cannot create 'w/s.txt': " + missingFolder},
         {}},
        {"CreaFile there cannot either",
         {},
         callCreaFile,
         "w/s.txt",
         FILESTESTO_ERRORE,
         "",
         {"cannot create 'w/s.txt': " + missingFolder},
         {}},
        {"nor a write after it",
         [] { RiprendiFile("w/s.txt"); },
         callRegistraInt,
         "a",
         FILESTESTO_ERRORE,
         "",
         {"cannot create 'w/s.txt': " + missingFolder},
         {}},
        {"the selection holds: once the folder is made, the write lands",
         [] {
             // The order matters: the name is selected while its folder is missing, which fails as
             // an earlier row shows, and the folder appears afterwards. The write then succeeds
             // only if the failed selection was remembered.
             RiprendiFile("w/s.txt");
             fs::create_directory("w");
         },
         callRegistraInt,
         "a",
         FILESTESTO_FATTO,
         "",
         {},
         [] {
             // The write itself had to create the file, so it holds this one entry, with the 7
             // that both callers pass.
             EXPECT_EQ(ReadBytes("w/s.txt"), Lines({"a", "7"}));
         }},
        {"a folder as the save file is refused",
         [] { fs::create_directory("cartella"); },
         callRiprendiFile,
         "cartella",
         FILESTESTO_RIFIUTATO,
         "",
         {"'cartella' is not a regular file"},
         [] { EXPECT_TRUE(fs::is_directory("cartella")); }},
        {"and by CreaFile",
         [] { fs::create_directory("cartella"); },
         callCreaFile,
         "cartella",
         FILESTESTO_RIFIUTATO,
         "",
         {"'cartella' is not a regular file"},
         {}},
        {"CreaFile empties",
         saveFile,
         callCreaFile,
         "s.txt",
         FILESTESTO_FATTO,
         "",
         {},
         [] { EXPECT_EQ(ReadBytes("s.txt"), ""); }},
        {"an append",
         saveFile,
         callRegistraInt,
         "b",
         FILESTESTO_FATTO,
         "",
         {},
         [] {
             // The old entry keeps its place and the new one follows it.
             EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1", "b", "7"}));
         }},
        {"a set of a new name appends",
         saveFile,
         callAggiornaInt,
         "b",
         FILESTESTO_FATTO,
         "",
         {},
         [] {
             // With no "b" to change, the result is byte for byte that of the append in the row
             // before.
             EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1", "b", "7"}));
         }},
        {"a set of a name that no lookup can find is refused",
         saveFile,
         callAggiornaInt,
         "a\nb",
         FILESTESTO_RIFIUTATO,
         "",
         {"'s.txt'", "line feed"},
         [] {
             // Written as it stands, the name would take two lines, and no single line could ever
             // equal it. The refusal comes before any byte is changed.
             EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1"}));
         }},
        {"a removal of a missing name has nothing to remove",
         saveFile,
         callCancellaVoce,
         "b",
         FILESTESTO_ASSENTE,
         "",
         {"'b'", "'s.txt'"},
         [] {
             EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1"}));
         }},
        {"a removal in a missing file has nothing to remove",
         [] {
             // The file is removed after it is selected, because RiprendiFile creates a missing
             // file. In the opposite order the removal would find an empty file instead of none.
             RiprendiFile("s.txt");
             fs::remove("s.txt");
         },
         callCancellaVoce,
         "b",
         FILESTESTO_ASSENTE,
         "",
         {"'b'", "'s.txt'"},
         [] { EXPECT_FALSE(fs::exists("s.txt")); }},
        // A row that opens a group ends it in its checks, so that the next
        // row starts outside one.
        {"a group starts",
         saveFile,
         callIniziaModifiche,
         "",
         FILESTESTO_FATTO,
         "",
         {},
         [] {
             // Dropping succeeds only while a group is open, so this both proves that the group
             // had started and closes it.
             AnnullaModifiche();
             EXPECT_EQ(UltimoEsito(), FILESTESTO_FATTO);
         }},
        {"a group inside a group is refused",
         [&] {
             // The capture by reference is sound because saveFile and the table live until the
             // test ends.
             saveFile();
             IniziaModifiche();
         },
         callIniziaModifiche,
         "",
         FILESTESTO_RIFIUTATO,
         "",
         {"'s.txt'", "already open"},
         [] {
             // The first group still stands.
             AnnullaModifiche();
             // Had the refused second start closed or replaced the first group without leaving one
             // open, this would be a refusal.
             EXPECT_EQ(UltimoEsito(), FILESTESTO_FATTO);
         }},
        {"ConcludiModifiche with no group is refused",
         saveFile,
         callConcludiModifiche,
         "",
         FILESTESTO_RIFIUTATO,
         "",
         {"no group of changes is open"},
         {}},
        {"AnnullaModifiche with none too",
         saveFile,
         callAnnullaModifiche,
         "",
         FILESTESTO_RIFIUTATO,
         "",
         {"no group of changes is open"},
         {}},
        {"a group needs a save file",
         noSaveFile,
         callIniziaModifiche,
         "",
         FILESTESTO_RIFIUTATO,
         "",
         {"no save file is selected"},
         {}},
        {"a group in a missing folder cannot create its file",
         [] { RiprendiFile("w/s.txt"); },
         callIniziaModifiche,
         "",
         FILESTESTO_ERRORE,
         "",
         {"cannot create 'w/s.txt': " + missingFolder},
         [] {
             // The failed start must not leave a group half open, and a refused end is how that
             // shows.
             ConcludiModifiche();
             EXPECT_EQ(UltimoEsito(), FILESTESTO_RIFIUTATO) << "no group is open";
         }},
        {"CreaFile inside a group is refused, and empties nothing",
         [&] {
             saveFile();
             IniziaModifiche();
         },
         callCreaFile,
         "s.txt",
         FILESTESTO_RIFIUTATO,
         "",
         {"'s.txt'", "is open"},
         [] {
             // The group is closed before the file is read, which also leaves the store ready for
             // the next row.
             AnnullaModifiche();
             EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1"}));
         }},
        {"RiprendiFile inside a group too, and the selection stays",
         [&] {
             saveFile();
             IniziaModifiche();
         },
         callRiprendiFile,
         "t.txt",
         FILESTESTO_RIFIUTATO,
         "",
         {"'s.txt'", "is open"},
         [] {
             // This entry goes into the group that is still open. Its arrival in s.txt, together
             // with the absence of t.txt, shows that the refused selection changed nothing and
             // created nothing.
             RegistraInt("b", 2);
             ConcludiModifiche();
             EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1", "b", "2"}));
             EXPECT_FALSE(fs::exists("t.txt"));
         }},
        {"a removal in a group of a name it lacks has nothing to remove",
         [&] {
             saveFile();
             IniziaModifiche();
         },
         callCancellaVoce,
         "b",
         FILESTESTO_ASSENTE,
         "",
         {"'b'", "'s.txt'"},
         [] { AnnullaModifiche(); }},
        {"a group is made when it ends",
         [&] {
             saveFile();
             IniziaModifiche();
             // "a" exists and has its value replaced where it stands, while "b" is added at the
             // end, so 1 becomes 5 and the new pair follows.
             AggiornaInt("a", 5);
             RegistraInt("b", 6);
         },
         callConcludiModifiche,
         "",
         FILESTESTO_FATTO,
         "",
         {},
         [] {
             EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "5", "b", "6"}));
         }},
        {"a dropped group writes nothing",
         [&] {
             saveFile();
             IniziaModifiche();
             AggiornaInt("a", 5);
         },
         callAnnullaModifiche,
         "",
         FILESTESTO_FATTO,
         "",
         {},
         [] {
             // The 5 given to "a" inside the group never reached the file.
             EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1"}));
         }},
        {"a group that only removes missing names has nothing to remove",
         [&] {
             saveFile();
             IniziaModifiche();
             // This removal finds no "b", so the group ends with no change to make, and its end
             // tells the same code as a lone removal would.
             CancellaVoce("b");
         },
         callConcludiModifiche,
         "",
         FILESTESTO_ASSENTE,
         "",
         {"'s.txt'"},
         {}},
        {"a group that would change another name is refused whole",
         [] {
             WriteBytes("s.txt", Lines({"a", "1", "b", "2"}));
             RiprendiFile("s.txt");
             IniziaModifiche();
             RegistraInt("c", 3);
             AggiornaString("a", "b");
         },
         callConcludiModifiche,
         "",
         FILESTESTO_CONFLITTO,
         "",
         {"cannot change 's.txt'", "'b'", "line 3"},
         [] {
             // The harmless new entry "c" is missing too: one conflict drops all the changes of
             // the group.
             EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1", "b", "2"}));
         }},
    };
    // Both runs compare against the same rows, so a difference between the two languages fails in
    // one of them.
    for (const bool fromC : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (fromC ? ", from C" : ", from C++"));
            // Some rows need these folders to be missing and others create them. Without this, the
            // row that makes "w" would let the later group in "w/s.txt" succeed. Removing a path
            // that does not exist is no error.
            fs::remove_all("w");
            fs::remove_all("cartella");
            // Calling an empty std::function throws, so rows without preparation are passed over.
            if (c.before) {
                c.before();
            }
            std::string result;
            std::string message;
            int code = 0;
            if (fromC) {
                // The size must match the 512 that CallFromC gives to snprintf.
                char text[512];
                const char* said = nullptr;
                code = CallFromC(c.call, c.argument, text, &said);
                result = text;
                // Copied before the row's later checks, whose own calls may change the text behind
                // the pointer.
                message = said;
            } else {
                code = CallFromCpp(c.call, c.argument, result, message);
            }
            EXPECT_EQ(code, c.code) << message;
            EXPECT_EQ(result, c.result);
            // A row without parts demands silence. The loop below would accept any message for it,
            // as it has nothing to look for.
            if (c.message.empty()) {
                EXPECT_EQ(message, "");
            }
            for (const std::string& part : c.message) {
                EXPECT_NE(message.find(part), std::string::npos)
                    << "'" << part << "' is not in '" << message << "'";
            }
            // Comes last because these checks may call the store and so replace the outcome
            // compared above.
            if (c.after) {
                c.after();
            }
        }
    }
}

// Which value lines are wholly numbers as LeggiInt and LeggiDouble read
// them, and what each reads as all the same.
TEST_F(Outcomes, NumbersThatAreNotWhollySoAreTold)
{
    // The two readers get separate expectations because they follow different rules. "010" is
    // octal 8 for LeggiInt but 10 for LeggiDouble. "2147483648" is one past the largest int32_t,
    // so LeggiInt gives INT32_MAX and tells that it is no number, while a double holds it exactly.
    const struct {
        const char* text;
        bool whole; // as LeggiInt reads it
        // Expected even where the text is not wholly a number: "12abc" still gives 12, and the
        // code alone tells the difference.
        int32_t value;
        bool wholeReal; // as LeggiDouble reads it
        double real;
    } cases[] = {
        {"2009", true, 2009, true, 2009.0},
        {"-2147483648", true, INT32_MIN, true, -2147483648.0},
        {"+5", true, 5, true, 5.0},
        {" 12", true, 12, true, 12.0}, // white space before, as strtol skips it
        {"010", true, 8, true, 10.0},
        {"0x1F", true, 31, true, 31.0},
        {"12abc", false, 12, false, 12.0},
        {"12 ", false, 12, false, 12.0},
        {"", false, 0, false, 0.0},
        {"-", false, 0, false, 0.0},
        {"0x", false, 0, false, 0.0},
        {"2147483648", false, INT32_MAX, true, 2147483648.0},
        {"-2147483649", false, INT32_MIN, true, -2147483649.0},
        {"3.140000", false, 3, true, 3.14},
        {".5", false, 0, true, 0.5},
        {"1e-400", false, 1, true, 0.0}, // below the least double: 0, as strtod gives it
        {"-1e999", false, -1, false, -HUGE_VAL},
        {"inf", false, 0, true, HUGE_VAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // The file has a single entry, so each row reads its own text and nothing from the row
        // before.
        WriteBytes("r.txt", Lines({"n", c.text}));
        ApriFile("r.txt");
        // The outcome is checked right after each lookup, since LeggiDouble below replaces what
        // LeggiInt left.
        EXPECT_EQ(LeggiInt("n"), c.value);
        EXPECT_EQ(UltimoEsito(), c.whole ? FILESTESTO_FATTO : FILESTESTO_NON_NUMERO) << UltimoMessaggio();
        // An exact comparison is meant here: it also holds for the infinities, and the decimal
        // texts must give the same double as the literals.
        EXPECT_EQ(LeggiDouble("n"), c.real);
        EXPECT_EQ(UltimoEsito(), c.wholeReal ? FILESTESTO_FATTO : FILESTESTO_NON_NUMERO) << UltimoMessaggio();
    }
}

// A change that rewrites the store, where the system lets it.
TEST_F(Outcomes, ChangesTellWhatTheyDid)
{
    WriteBytes("s.txt", Lines({"a", "1", "b", "2"}));
    // Selecting keeps the two entries, which the changes below need to find.
    RiprendiFile("s.txt");
    AggiornaInt("a", 3);
    // Kept aside because CancellaVoce replaces it before the system's behaviour is known.
    const int set = UltimoEsito();
    CancellaVoce("b");
    const int unset = UltimoEsito();
    // Where renaming over an open file is not possible, both changes are expected to fail.
    if (RenamesOverOpenFiles()) {
        EXPECT_EQ(set, FILESTESTO_FATTO);
        EXPECT_EQ(unset, FILESTESTO_FATTO);
        EXPECT_STREQ(UltimoMessaggio(), "");
        EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "3"}));
    } else {
        EXPECT_EQ(set, FILESTESTO_ERRORE);
        EXPECT_EQ(unset, FILESTESTO_ERRORE);
        EXPECT_NE(std::string(UltimoMessaggio()).find("cannot change 's.txt': "), std::string::npos)
            << UltimoMessaggio();
        // Failed changes leave the old content whole, with neither the new value nor the removal
        // applied.
        EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1", "b", "2"}));
    }
}

// What one thread's call did is that thread's: another's failure or
// success leaves it. The calls take turns, as the store asks.
TEST_F(Outcomes, EachThreadKeepsItsOwn)
{
    WriteBytes("r.txt", Lines({"a", "1"}));
    ApriFile("r.txt");
    // Both directions are needed: a failure must not cover another thread's success, nor a success
    // wipe out another thread's failure.
    for (const bool otherFails : {true, false}) {
        SCOPED_TRACE(otherFails ? "the other thread fails" : "the other thread succeeds");
        // The two promises fix the order: the first thread looks up, this one looks up and reads
        // its outcome, and then the first thread reads what it was told.
        std::promise<void> called;
        std::promise<void> otherCalled;
        int seen = -1;
        std::string said = "not read";
        std::thread first([&] {
            // Does the opposite of the main thread, so an outcome shared between them would show
            // as the wrong code.
            if (otherFails) {
                LeggiInt("a");
            } else {
                LeggiInt("manca");
            }
            called.set_value();
            // Without this wait the thread could read its outcome before the other call was made,
            // and the test would pass even if the two shared it.
            otherCalled.get_future().wait();
            seen = UltimoEsito();
            said = UltimoMessaggio();
        });
        // Keeps the two lookups from running at the same time.
        called.get_future().wait();
        LeggiInt(otherFails ? "manca" : "a");
        const int mine = UltimoEsito();
        otherCalled.set_value();
        // The thread writes seen and said, so they may be read only after it has ended.
        first.join();
        EXPECT_EQ(mine, otherFails ? FILESTESTO_ASSENTE : FILESTESTO_FATTO);
        EXPECT_EQ(seen, otherFails ? FILESTESTO_FATTO : FILESTESTO_ASSENTE);
        // The first thread succeeded exactly when the other failed, and success has an empty
        // message.
        EXPECT_EQ(said.empty(), otherFails) << said;
    }
}

// A new thread has made no call yet: nothing has failed for it.
TEST_F(Outcomes, ANewThreadStartsDone)
{
    // Leaves a failure on the main thread first. Otherwise a new thread that took over the main
    // thread's outcome would look right as well.
    ApriFile(kLongName.c_str());
    ASSERT_EQ(UltimoEsito(), FILESTESTO_RIFIUTATO);
    int seen = -1;
    // Differs from the expected empty text, so a thread that never stored the message would fail
    // the check.
    std::string said = "not read";
    // Joined in the same statement, so both variables are complete before they are compared.
    std::thread([&] {
        seen = UltimoEsito();
        said = UltimoMessaggio();
    }).join();
    EXPECT_EQ(seen, FILESTESTO_FATTO);
    EXPECT_EQ(said, "");
}

class OutcomeProcesses : public InTempFolder {};

// A store that its user may read but not write: every write and change
// fails, and says so. Run as a user who is no root, whom permissions bind.
TEST_F(OutcomeProcesses, StoreThatMayOnlyBeReadTellsEachWriteFailed)
{
    SKIP_WITHOUT_FORK();
#ifndef _WIN32
    WriteBytes("s.txt", Lines({"a", "1"}));
    // Gives read permission to all and write permission to none. The test stops if this fails, as
    // the writes below would then succeed.
    ASSERT_EQ(chmod("s.txt", 0444), 0);
    const std::string denied = std::strerror(EACCES);
    // The checks in the child go through a bool, because a failure recorded by the test library
    // there would stay in the child's memory. The parent learns the result from how the child
    // ends.
    const pid_t user = ForkAsAnUnprivilegedUser([&denied] {
        const auto told = [](int code, const std::string& part) {
            const std::string message = UltimoMessaggio();
            // An empty part is found in any text, so told(FILESTESTO_FATTO, "") checks the code
            // alone.
            if (UltimoEsito() == code && message.find(part) != std::string::npos) {
                return true;
            }
            // The parent sees only the final result, so the details of a mismatch are printed
            // here.
            std::fprintf(stderr, "told %d, '%s'; expected %d, '%s'\n", UltimoEsito(), message.c_str(), code,
                         part.c_str());
            return false;
        };
        RiprendiFile("s.txt");
        // Selecting a file that may not be written is no error yet; the writes that follow are
        // what fail.
        bool right = told(FILESTESTO_FATTO, "");
        RegistraInt("b", 2);
        // The call to told stands before "right", so it runs and prints even after an earlier
        // mismatch.
        right = told(FILESTESTO_ERRORE, "cannot append to 's.txt': " + denied) && right;
        AggiornaInt("a", 2);
        right = told(FILESTESTO_ERRORE, "cannot change 's.txt': " + denied) && right;
        CancellaVoce("a");
        right = told(FILESTESTO_ERRORE, "cannot change 's.txt': " + denied) && right;
        CreaFile("s.txt");
        right = told(FILESTESTO_ERRORE, "cannot empty 's.txt': " + denied) && right;
        ApriFile("s.txt");
        // The lookup has to come first in this expression, since told reads the outcome it leaves.
        right = LeggiInt("a") == 1 && told(FILESTESTO_FATTO, "") && right;
        return right;
    });
    EXPECT_EQ(WaitUpTo10Seconds(user), 0);
    // Read after the child has ended, this shows that none of the four refused calls touched the
    // content.
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1"}));
#endif
}

} // namespace
