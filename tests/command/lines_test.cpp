// The command's lines: what each prints, its status, and the store file's
// bytes afterwards, refusals included.
#include "command.h"
#include "processes.h"
#include "renames.h"
#include "strace.h"
#include "support.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

// Runs the filestesto command on small store files and compares its exit status, what it printed,
// what it reported and the bytes it left with what is expected. The table tests hand Line rows to
// Check, which writes s.txt afresh, runs one command through Filestesto and reads the file back,
// so a row depends on no row before it. Printed and Written put expected text into the system's
// line ends, while bytes that stood in the store beforehand are given literally. The tests under
// POSIX build their own rows around a shell or strace, which bring about limits, closed
// permissions and failing calls, and read the results from out.txt, err.txt and strace.txt.
class CommandLines : public InTempFolder {};

// The store file's bytes where it is missing, and where they are those it
// had before.
const std::string kNoFile = "(no file)";
// Both markers are ordinary strings compared by value, so no row can use a store whose real bytes
// are one of these texts. An empty store is "" and stays distinct from kNoFile.
const std::string kSame = "(the same)";

// Folds a missing file into the marker kNoFile, so that one comparison in Check covers both the
// file's existence and its bytes: a command that creates an empty s.txt where none should be gives
// "" and fails against "(no file)".
std::string Bytes(const std::string& path)
{
    return std::filesystem::exists(path) ? ReadBytes(path) : kNoFile;
}

// One command line on a store: out and err as POSIX prints them (Printed
// gives this system's); after as the command leaves the store, what it
// wrote in Written.
struct Line {
    // Goes into the trace that Check sets up, so a failed expectation names its row.
    const char* what;
    std::string before; // s.txt's bytes, or kNoFile
    // The words after the program's name. They reach the command without a shell between, so an
    // empty word, a line feed or a leading dash in a row arrives exactly as written here.
    std::vector<std::string> args;
    // The statuses that the rows pin down: 0 done, 1 a name without an entry, 2 a refused command
    // line or a file that is not regular, 3 a failed system call, 4 a value that is not the number
    // asked for, 5 entries that lookups would not find in their place.
    int status;
    std::string out;
    std::string err;   // all of standard error
    std::string after; // s.txt's bytes afterwards, or kSame
    // The change rewrites the store and puts a new file at its name, which
    // every system does (RenamesOverOpenFiles).
    bool rewrites = false;
    // Empty means no input at all, since Filestesto then makes no input file. It comes after
    // rewrites, so a row that gives input has to spell out rewrites first, even where it is false.
    std::string in = {}; // standard input, where there is one
};

// One character past the longest name that a lookup finds, with the 98 below as the last that is
// accepted: the pair tests both sides of the limit.
const std::string kName99(99, 'n');
const std::string kName98(98, 'n');
// The same pair for a text value: 198 characters are taken by a plain put, 199 are refused unless
// --long is given.
const std::string kText199(199, 't');
const std::string kText198(198, 't');
// Two letters, so that the cut shows: the first 198 characters are all 'a', and the last 2 of the
// 'a's and the 50 'b's appear only where a listing gives the value whole.
const std::string kText250 = std::string(200, 'a') + std::string(50, 'b');

// Builds both lines of a refusal, in which the verb occurs twice: Refused("get", "expects FILE and
// NAME") gives "filestesto get: expects FILE and NAME", then "Try 'filestesto get --help'." The
// rows that use it expect status 2. Failures met while working on the file have other wordings and
// no second line.
std::string Refused(const std::string& verb, const std::string& why)
{
    return "filestesto " + verb + ": " + why + "\nTry 'filestesto " + verb + " --help'.\n";
}

// Starts with a space because it is joined directly to the quoted option, as in "unknown option
// '-v'" + kAfterDashes.
const std::string kAfterDashes = " (a name or value that starts with '-' goes after '--')";

// What get --int says of a value that is not such a number, in s.txt.
std::string NotANumber(const std::string& name, const std::string& value)
{
    // The store's name is fixed in the text, so this fits rows that work on s.txt. The rows of
    // incr write their message out, since it begins with that verb.
    return "filestesto get: the value of '" + name + "' in 's.txt', '" + value
           + "', is not a whole number from -2147483648 to 2147483647\n";
}

// Shared by the rows of get, put, set and unset, which have to refuse an empty name with the same
// words.
const std::string kEmptyName =
    "the name is empty: a lookup of it finds the first empty line of the file, not an entry";

// Fits rows that give "." as the file. The message names no verb and has no line pointing to
// --help, so the same text serves for every verb tested on a folder.
const char* const kNotRegular = "filestesto: '.' is not a regular file; it was left as it is\n";

// Runs the rows in order, each on a store of its own making. The four comparisons at the end do
// not stop the loop, so one run shows every row that differs and, for each, whether status,
// output, errors or bytes are wrong.
void Check(const std::vector<Line>& lines)
{
    for (const Line& line : lines) {
        // The trace lasts for one turn of the loop, so a row's name is never attached to the
        // failure of the next.
        SCOPED_TRACE(line.what);
        // The row before may have left a store. Without this, a row that starts from kNoFile would
        // find that file, and "creates a missing file" would test an append instead.
        std::filesystem::remove("s.txt");
        if (line.before != kNoFile) {
            WriteBytes("s.txt", line.before);
        }
        // The empty second argument sends standard output to a file that Filestesto reads back.
        // With a name there, run.out would be empty.
        const Ran run = Filestesto(line.args, "", line.in);
        // Every system rewrites a store, Windows without the rename of
        // POSIX semantics too: a probe that says otherwise is a fault.
        if (line.rewrites) {
            // An assertion leaves Check at once, so the rows after this one are not run; the test
            // that called Check then goes on behind the call.
            ASSERT_TRUE(RenamesOverOpenFiles()) << "no change can rewrite a store here";
        }
        EXPECT_EQ(run.status, line.status);
        // Rows hold LF text, and the command prints in text mode on Windows, so the expectation is
        // converted rather than the output: a lone LF printed there would still be caught.
        EXPECT_EQ(run.out, Printed(line.out));
        EXPECT_EQ(run.err, Printed(line.err));
        // The expected bytes are not converted here. A row wraps in Written just the part that the
        // command wrote, so "a\n1\n" + Written("b\n2\n") also demands that the old lines keep
        // their LF on Windows.
        EXPECT_EQ(Bytes("s.txt"), line.after == kSame ? line.before : line.after);
    }
}

// Rows with status 1 print nothing on either stream, which lets a script tell a missing entry from
// an unreadable file (status 3) and from a value of the wrong kind (status 4). Each row expects
// kSame, as a lookup must not touch the store.
TEST_F(CommandLines, GetPrintsWhatTheLookupsGive)
{
    Check({
        {"a value", "anno\n2009\n", {"get", "s.txt", "anno"}, 0, "2009\n", "", kSame},
        {"the first entry wins", "a\n1\na\n2\n", {"get", "s.txt", "a"}, 0, "1\n", "", kSame},
        {"a value line equal to the name counts", "x\ny\ny\nz\n", {"get", "s.txt", "y"}, 0, "y\n", "", kSame},
        {"not found: status 1, nothing printed", "a\n1\n", {"get", "s.txt", "b"}, 1, "", "", kSame},
        {"a match on the last line", "a\n1\nb", {"get", "s.txt", "b"}, 0, "\n", "", kSame},
        {"CR LF lines", "anno\r\n2009\r\n", {"get", "s.txt", "anno"}, 0, "2009\n", "", kSame},
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         "anno\n2009\n",
         {"get", "s.txt", "anno"},
         0,
         "2009\n",
         "",
         kSame},
        {"198 characters of a longer value",
         "v\n" + kText250 + "\n",
         {"get", "s.txt", "v"},
         0,
         kText250.substr(0, 198) + "\n",
         "",
         kSame},
        // Status 4: a value that put --int would not take.
        {"--int of a hexadecimal text",
         "n\n0x1F\n",
         {"get", "--int", "s.txt", "n"},
         4,
         "",
         NotANumber("n", "0x1F"),
         kSame},
        {"--int of digits and more",
         "n\n12abc\n",
         {"get", "s.txt", "n", "--int"},
         4,
         "",
         NotANumber("n", "12abc"),
         kSame},
        {"--int past 32 bits",
         "n\n2147483648\n",
         {"get", "--int", "s.txt", "n"},
         4,
         "",
         NotANumber("n", "2147483648"),
         kSame},
        {"--int of a host name",
         "host\nexample.org\n",
         {"get", "--int", "s.txt", "host"},
         4,
         "",
         NotANumber("host", "example.org"),
         kSame},
        {"--int of a negative number", "n\n-5\n", {"get", "--int", "s.txt", "n"}, 0, "-5\n", "", kSame},
        {"--int of the smallest",
         "n\n-2147483648\n",
         {"get", "--int", "s.txt", "n"},
         0,
         "-2147483648\n",
         "",
         kSame},
        {"--double of a host name",
         "host\nexample.org\n",
         {"get", "--double", "s.txt", "host"},
         4,
         "",
         "filestesto get: the value of 'host' in 's.txt', 'example.org', is not a number\n",
         kSame},
        {"--double past the largest",
         "x\n1e999\n",
         {"get", "--double", "s.txt", "x"},
         4,
         "",
         "filestesto get: the value of 'x' in 's.txt', '1e999', is past the largest double\n",
         kSame},
        {"--double prints what reads back",
         "pi\n3.140000\n",
         {"get", "--double", "s.txt", "pi"},
         0,
         "3.14\n",
         "",
         kSame},
        {"--double of a tenth", "x\n0.1\n", {"get", "--double", "s.txt", "x"}, 0, "0.1\n", "", kSame},
        // Doubles that need all 17 significant digits to read back.
        {"--double that needs 17 digits",
         "x\n0.30000000000000004\n",
         {"get", "--double", "s.txt", "x"},
         0,
         "0.30000000000000004\n",
         "",
         kSame},
        {"--double, the largest",
         "x\n1.7976931348623157e308\n",
         {"get", "--double", "s.txt", "x"},
         0,
         "1.7976931348623157e+308\n",
         "",
         kSame},
        {"--double, the smallest above zero",
         "x\n5e-324\n",
         {"get", "--double", "s.txt", "x"},
         0,
         "5e-324\n",
         "",
         kSame},
        {"--double of a large one",
         "x\n1e300\n",
         {"get", "--double", "s.txt", "x"},
         0,
         "1e+300\n",
         "",
         kSame},
        // As put --double writes 1e300: 301 digits and six decimals, past
        // the 198 characters of a text.
        {"--double of a large one as put writes it",
         "x\n1" + std::string(300, '0') + ".000000\n",
         {"get", "--double", "s.txt", "x"},
         0,
         "1e+300\n",
         "",
         kSame},
        {"--int of a number in a long value",
         "n\n" + std::string(250, '0') + "7\n",
         {"get", "--int", "s.txt", "n"},
         0,
         "7\n",
         "",
         kSame},
        {"--double not found", "x\n1\n", {"get", "--double", "s.txt", "y"}, 1, "", "", kSame},
        {"a lone - is a file, not an option",
         kNoFile,
         {"get", "-", "x"},
         3,
         "",
         "filestesto: cannot read '-': " + SystemWords(ENOENT, 2) + "\n",
         kSame},
        {"a name after --", "-n\n1\n", {"get", "s.txt", "--", "-n"}, 0, "1\n", "", kSame},
        {"a missing file",
         kNoFile,
         {"get", "h/s.txt", "x"},
         3,
         "",
         "filestesto: cannot read 'h/s.txt': " + SystemWords(ENOENT, 3) + "\n",
         kSame},
        {"a folder", kNoFile, {"get", ".", "x"}, 2, "", kNotRegular, kSame},
        {"a name with a line feed",
         "a\n1\n",
         {"get", "s.txt", "a\nb"},
         2,
         "",
         Refused("get", "the name holds a line feed, which no line of a store can hold"),
         kSame},
        {"a name of 99 characters",
         "a\n1\n",
         {"get", "s.txt", kName99},
         2,
         "",
         Refused("get", "the name is 99 characters long; lookups find names of at most 98"),
         kSame},
        {"both kinds",
         "a\n1\n",
         {"get", "--int", "--double", "s.txt", "a"},
         2,
         "",
         Refused("get", "--int and --double cannot go together"),
         kSame},
        {"no name", "a\n1\n", {"get", "s.txt"}, 2, "", Refused("get", "expects FILE and NAME"), kSame},
        {"an unknown option",
         "a\n1\n",
         {"get", "--long", "s.txt", "a"},
         2,
         "",
         Refused("get", "unknown option '--long'" + kAfterDashes),
         kSame},
    });
}

// The names and values at the limits, 98 and 198 characters, are accepted here; the first lengths
// beyond them are among the rows of CheckRefusals. Numbers are stored in their canonical form, not
// as typed: +007 becomes 7 and 3.14 becomes 3.140000.
TEST_F(CommandLines, PutAppendsWhatTheWritersWrite)
{
    // A leading line end goes in only behind a torn line: "a\n1\n" is followed directly by b,
    // while "a\n1\nfra" gets a line end first, without which the name would become "frab" and be
    // lost to lookups. 3.14159265 may be stored as 3.141593, as it changes by about 0.00000035,
    // roughly a tenth of a millionth of the value. A negative number passes without -- where --int
    // or --double is given.
    Check({
        {"creates a missing file",
         kNoFile,
         {"put", "s.txt", "nominativo", "brondilo morvek"},
         0,
         "",
         "",
         Written("nominativo\nbrondilo morvek\n")},
        {"appends", "a\n1\n", {"put", "s.txt", "b", "2"}, 0, "", "", "a\n1\n" + Written("b\n2\n")},
        {"an empty value", "", {"put", "s.txt", "b", ""}, 0, "", "", Written("b\n\n")},
        {"after a torn last line, on a line of its own",
         "a\n1\nfra",
         {"put", "s.txt", "b", "2"},
         0,
         "",
         "",
         "a\n1\nfra" + Written("\nb\n2\n")},
        {"--int", "", {"put", "--int", "s.txt", "anno", "2009"}, 0, "", "", Written("anno\n2009\n")},
        {"--int, negative, after --",
         "",
         {"put", "--int", "s.txt", "n", "--", "-5"},
         0,
         "",
         "",
         Written("n\n-5\n")},
        {"--int, the smallest",
         "",
         {"put", "--int", "s.txt", "n", "--", "-2147483648"},
         0,
         "",
         "",
         Written("n\n-2147483648\n")},
        {"--int with a plus", "", {"put", "--int", "s.txt", "n", "+007"}, 0, "", "", Written("n\n7\n")},
        {"--double as %f",
         "",
         {"put", "--double", "s.txt", "pi_greco", "3.14"},
         0,
         "",
         "",
         Written("pi_greco\n3.140000\n")},
        {"--double, six decimals that keep it to a millionth",
         "",
         {"put", "--double", "s.txt", "x", "3.14159265"},
         0,
         "",
         "",
         Written("x\n3.141593\n")},
        {"--int, a negative number needs no --",
         "",
         {"put", "--int", "s.txt", "n", "-5"},
         0,
         "",
         "",
         Written("n\n-5\n")},
        {"--double, a negative number needs no --",
         "",
         {"put", "--double", "s.txt", "x", "-.5"},
         0,
         "",
         "",
         Written("x\n-0.500000\n")},
        {"a name of 98 characters",
         "",
         {"put", "s.txt", kName98, "v"},
         0,
         "",
         "",
         Written(kName98 + "\nv\n")},
        {"a text of 198 characters",
         "",
         {"put", "s.txt", "v", kText198},
         0,
         "",
         "",
         Written("v\n" + kText198 + "\n")},
        {"a text of 199 characters with --long",
         "",
         {"put", "--long", "s.txt", "v", kText199},
         0,
         "",
         "",
         Written("v\n" + kText199 + "\n")},
        {"a name and a value after --",
         "",
         {"put", "s.txt", "--", "-n", "-v"},
         0,
         "",
         "",
         Written("-n\n-v\n")},
    });
}

// Holds the refusals that put and set have in common, with the verb passed in. Two expectations
// depend on it: the words for a missing value, because set takes further pairs, and the words for
// a missing folder, where put says it cannot append and set that it cannot create.
void CheckRefusals(const std::string& verb)
{
    // A store with one entry, so that kSame proves that nothing was appended and that the old
    // entry is still there.
    const std::string before = "a\n1\n";
    // CR is refused like LF: a value ending in CR would look, when read back, like a line ended by
    // CR LF, and lose its last character.
    const std::string splitName = "the name holds a line end (LF or CR), which would split the entry";
    const std::string splitValue = "the value holds a line end (LF or CR), which would split the entry";
    // Begins with a space, as it follows the quoted value in each message.
    const std::string notWhole = " is not a whole number from -2147483648 to 2147483647";
    // The millionth allowed for --double is relative to the value. 0.0000123456 would be stored as
    // 0.000012, a change of only 0.0000003456, yet that is nearly three percent of the number, so
    // it is refused. 1e-7 would become 0.000000 and be lost entirely. The integer rows step past
    // the range at three places: one above the largest, above 32 bits and above 64 bits.
    Check({
        {"an LF in the name", before, {verb, "s.txt", "a\nb", "v"}, 2, "", Refused(verb, splitName), kSame},
        {"a CR in the name", before, {verb, "s.txt", "a\rb", "v"}, 2, "", Refused(verb, splitName), kSame},
        {"an LF in the value", before, {verb, "s.txt", "n", "v\nw"}, 2, "", Refused(verb, splitValue), kSame},
        {"a CR at the value's end",
         before,
         {verb, "s.txt", "n", "v\r"},
         2,
         "",
         Refused(verb, splitValue),
         kSame},
        {"a name of 99 characters",
         before,
         {verb, "s.txt", kName99, "v"},
         2,
         "",
         Refused(verb, "the name is 99 characters long; lookups find names of at most 98"),
         kSame},
        {"a text of 199 characters",
         before,
         {verb, "s.txt", "n", kText199},
         2,
         "",
         Refused(verb,
                 "the value is 199 characters long; lookups give back at most 198 (--long stores it all "
                 "the same)"),
         kSame},
        {"--int, not all digits",
         before,
         {verb, "--int", "s.txt", "n", "12abc"},
         2,
         "",
         Refused(verb, "'12abc'" + notWhole),
         kSame},
        {"--int, past 32 bits",
         before,
         {verb, "--int", "s.txt", "n", "3000000000"},
         2,
         "",
         Refused(verb, "'3000000000'" + notWhole),
         kSame},
        {"--int, one past the largest",
         before,
         {verb, "--int", "s.txt", "n", "2147483648"},
         2,
         "",
         Refused(verb, "'2147483648'" + notWhole),
         kSame},
        // 2^64 + 1: a digit loop bounded only after it would wrap to 1.
        {"--int, past 64 bits",
         before,
         {verb, "--int", "s.txt", "n", "18446744073709551617"},
         2,
         "",
         Refused(verb, "'18446744073709551617'" + notWhole),
         kSame},
        {"--int, empty",
         before,
         {verb, "--int", "s.txt", "n", ""},
         2,
         "",
         Refused(verb, "''" + notWhole),
         kSame},
        {"--int, a space",
         before,
         {verb, "--int", "s.txt", "n", " 5"},
         2,
         "",
         Refused(verb, "' 5'" + notWhole),
         kSame},
        {"--double, not a number",
         before,
         {verb, "--double", "s.txt", "n", "abc"},
         2,
         "",
         Refused(verb, "'abc' is not a number"),
         kSame},
        {"--double, not all of it",
         before,
         {verb, "--double", "s.txt", "n", "3.5x"},
         2,
         "",
         Refused(verb, "'3.5x' is not a number"),
         kSame},
        {"--double, past the largest",
         before,
         {verb, "--double", "s.txt", "n", "1e999"},
         2,
         "",
         Refused(verb, "'1e999' is past the largest double"),
         kSame},
        {"--double, lost to six decimals",
         before,
         {verb, "--double", "s.txt", "n", "1e-7"},
         2,
         "",
         Refused(verb,
                 "'1e-7' would be stored with six decimals as 0.000000, which changes it by more than a "
                 "millionth"),
         kSame},
        {"--double, mostly lost to six decimals",
         before,
         {verb, "--double", "s.txt", "n", "0.0000123456"},
         2,
         "",
         Refused(verb,
                 "'0.0000123456' would be stored with six decimals as 0.000012, which changes it by more "
                 "than a millionth"),
         kSame},
        {"an empty name", before, {verb, "s.txt", "", "v"}, 2, "", Refused(verb, kEmptyName), kSame},
        {"two kinds",
         before,
         {verb, "--int", "--long", "s.txt", "n", "1"},
         2,
         "",
         Refused(verb, "--int, --double and --long cannot go together"),
         kSame},
        {"no value",
         before,
         {verb, "s.txt", "n"},
         2,
         "",
         Refused(verb, std::string("expects FILE, NAME and VALUE")
                           + (verb == "set" ? ", then any more NAME and VALUE" : "")),
         kSame},
        {"a value that starts with - before --",
         before,
         {verb, "s.txt", "n", "-v"},
         2,
         "",
         Refused(verb, "unknown option '-v'" + kAfterDashes),
         kSame},
        {"a folder", kNoFile, {verb, ".", "n", "v"}, 2, "", kNotRegular, kSame},
        {"a missing folder",
         kNoFile,
         {verb, "h/s.txt", "n", "v"},
         3,
         "",
         "filestesto: cannot " + std::string(verb == "put" ? "append to" : "create")
             + " 'h/s.txt': " + SystemWords(ENOENT, 3) + "\n",
         kSame},
    });
}

// put and set refuse the same command lines, and write nothing.
TEST_F(CommandLines, PutAndSetRefuseWhatWouldBreakTheStoreAndWriteNothing)
{
    // The list holds C strings; the loop variable makes a std::string of each, which CheckRefusals
    // takes and joins into messages.
    for (const std::string verb : {"put", "set"}) {
        // Check adds the row's name below this, so a failure shows both the verb and the row.
        SCOPED_TRACE(verb);
        CheckRefusals(verb);
    }
}

// The plain listing agrees with get: one line for each name that a lookup finds, with the value it
// would give, cut to 198 characters. --all shows the file's pairs as they stand, so duplicates,
// overlong names and long values appear whole.
TEST_F(CommandLines, ListGivesEachNameOnceOrEveryEntry)
{
    // The name a has two entries with different values, so the plain listing (a=1) and --all (a=1,
    // then a=3) cannot be mistaken for one another.
    const std::string store = "a\n1\nb\n2\na\n3\n";
    Check({
        {"each name once, with the value get gives", store, {"list", "s.txt"}, 0, "a=1\nb=2\n", "", kSame},
        {"--all", store, {"list", "--all", "s.txt"}, 0, "a=1\nb=2\na=3\n", "", kSame},
        {"--json",
         store,
         {"list", "--json", "s.txt"},
         0,
         "{\"name\":\"a\",\"value\":\"1\"}\n{\"name\":\"b\",\"value\":\"2\"}\n",
         "",
         kSame},
        {"--json escapes every control byte and replaces what is not UTF-8",
         std::string("n\n\x1F\x1B\xC0\x80\xED\xA0\x80\xF0\x9F\x98\x80\n"),
         {"list", "--json", "s.txt"},
         0,
         "{\"name\":\"n\",\"value\":"
         "\"\\u001f\\u001b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "\xF0\x9F\x98\x80\"}\n",
         "",
         kSame},
        {"--json replaces an overlong three-byte form, byte by byte",
         std::string("n\n\xE0\x80\x80\xE0\xA0\x80\n"),
         {"list", "--json", "s.txt"},
         0,
         "{\"name\":\"n\",\"value\":\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xE0\xA0\x80\"}\n",
         "",
         kSame},
        {"--null, as -z",
         store,
         {"list", "--all", "--null", "s.txt"},
         0,
         std::string("a\0"
                     "1\0"
                     "b\0"
                     "2\0"
                     "a\0"
                     "3\0",
                     12),
         "",
         kSame},
        {"-z",
         store,
         {"list", "-z", "s.txt"},
         0,
         std::string("a\0"
                     "1\0"
                     "b\0"
                     "2\0",
                     8),
         "",
         kSame},
        {"a value equal to a later name: get's value",
         "x\ny\ny\nz\n",
         {"list", "s.txt"},
         0,
         "x=y\ny=y\n",
         "",
         kSame},
        {"the same with --all: the pairs",
         "x\ny\ny\nz\n",
         {"list", "--all", "s.txt"},
         0,
         "x=y\ny=z\n",
         "",
         kSame},
        {"CR LF and a byte-order mark",
         "\xEF\xBB\xBF"
         "a\r\n1\r\nb\r\n2\r\n",
         {"list", "s.txt"},
         0,
         "a=1\nb=2\n",
         "",
         kSame},
        {"a torn piece shifts the pairs after it",
         "a\n1\nfra\nb\n2\n",
         {"list", "--all", "s.txt"},
         0,
         "a=1\nfra=b\n2=\n",
         "",
         kSame},
        {"a last name without its value", "a\n1\nb", {"list", "s.txt"}, 0, "a=1\nb=\n", "", kSame},
        {"a name no lookup finds is left out",
         kName99 + "\n1\nb\n2\n",
         {"list", "s.txt"},
         0,
         "b=2\n",
         "",
         kSame},
        {"but listed with --all",
         kName99 + "\n1\nb\n2\n",
         {"list", "--all", "s.txt"},
         0,
         kName99 + "=1\nb=2\n",
         "",
         kSame},
        {"198 characters of a long value, and all with --all",
         "v\n" + kText250 + "\n",
         {"list", "s.txt"},
         0,
         "v=" + kText250.substr(0, 198) + "\n",
         "",
         kSame},
        {"--all keeps the long value whole",
         "v\n" + kText250 + "\n",
         {"list", "--all", "s.txt"},
         0,
         "v=" + kText250 + "\n",
         "",
         kSame},
        {"JSON escapes, and bytes that are not UTF-8",
         "q\"b\\\tc\n\xC3\xA8\xFF\n",
         {"list", "--json", "s.txt"},
         0,
         "{\"name\":\"q\\\"b\\\\\\u0009c\",\"value\":\"\xC3\xA8\xEF\xBF\xBD\"}\n",
         "",
         kSame},
        {"an empty store", "", {"list", "s.txt"}, 0, "", "", kSame},
        {"a missing file",
         kNoFile,
         {"list", "h/s.txt"},
         3,
         "",
         "filestesto: cannot read 'h/s.txt': " + SystemWords(ENOENT, 3) + "\n",
         kSame},
        {"a folder", kNoFile, {"list", "."}, 2, "", kNotRegular, kSame},
        {"--json and -z",
         store,
         {"list", "--json", "-z", "s.txt"},
         2,
         "",
         Refused("list", "--json and -z cannot go together"),
         kSame},
    });
}

// A change to an existing name rewrites the store, so these rows set rewrites; a new name is
// appended and leaves it false. Status 5 is for changes that would make or meet a line serving as
// one entry's value and another's name, and the file then stays as it was.
TEST_F(CommandLines, SetAndUnsetChangeOnlyTheNamesEntries)
{
    Check({
        {"set after put: the value changes, its lines ended as put ended them",
         Written("colour\nred\n"),
         {"set", "s.txt", "colour", "blue"},
         0,
         "",
         "",
         Written("colour\nblue\n"),
         true},
        {"set keeps every other line where it was",
         "a\n1\nb\n2\na\n3\nfra",
         {"set", "s.txt", "a", "9"},
         0,
         "",
         "",
         "a\n9\nb\n2\nfra",
         true},
        {"set of a new name appends",
         "a\n1\nfra",
         {"set", "s.txt", "b", "2"},
         0,
         "",
         "",
         "a\n1\nfra" + Written("\nb\n2\n")},
        {"set creates a missing file",
         kNoFile,
         {"set", "--int", "s.txt", "n", "7"},
         0,
         "",
         "",
         Written("n\n7\n")},
        {"set --double",
         "x\n1\n",
         {"set", "--double", "s.txt", "x", "2.5"},
         0,
         "",
         "",
         "x\n2.500000\n",
         true},
        {"set keeps CR LF lines and the byte-order mark",
         "\xEF\xBB\xBF"
         "a\r\n1\r\nb\r\n2\r\n",
         {"set", "s.txt", "b", "3"},
         0,
         "",
         "",
         "\xEF\xBB\xBF"
         "a\r\n1\r\nb\r\n3\r\n",
         true},
        {"unset of a name that is another's value: status 5, the file as it was",
         "a\nb\nc\n2\nb\n1\n",
         {"unset", "s.txt", "b"},
         5,
         "",
         "filestesto: cannot change 's.txt': 'b' is, at line 2, the value of 'a' (a value equal to the name, "
         "or "
         "lines out of pairs from a torn piece of a killed writer or a hand edit)\n",
         kSame},
        {"set to a later name: status 5, the file as it was",
         "a\n1\nb\n2\n",
         {"set", "s.txt", "a", "b"},
         5,
         "",
         "filestesto: cannot change 's.txt': the new value 'b' is the name of the entry at line 3, which a "
         "lookup "
         "would then find in 'a''s value line first\n",
         kSame},
        {"unset removes every entry",
         "a\n1\nb\n2\na\n3\n",
         {"unset", "s.txt", "a"},
         0,
         "",
         "",
         "b\n2\n",
         true},
        {"unset of a missing name: status 1, the file as it was",
         "a\n1\nfra",
         {"unset", "s.txt", "b"},
         1,
         "",
         "",
         kSame},
        {"unset of a missing file creates none", kNoFile, {"unset", "s.txt", "a"}, 1, "", "", kNoFile},
        {"unset of a folder", kNoFile, {"unset", ".", "a"}, 2, "", kNotRegular, kSame},
        {"unset of a name no entry can have",
         "a\n1\n",
         {"unset", "s.txt", kName99},
         2,
         "",
         Refused("unset", "the name is 99 characters long; lookups find names of at most 98"),
         kSame},
        {"unset with no name",
         "a\n1\n",
         {"unset", "s.txt"},
         2,
         "",
         Refused("unset", "expects FILE and NAME, then any more NAME"),
         kSame},
        {"unset of the empty name",
         "a\n1\n\nx\n",
         {"unset", "s.txt", ""},
         2,
         "",
         Refused("unset", kEmptyName),
         kSame},
        {"get of the empty name",
         "a\n\nb\n1\n",
         {"get", "s.txt", ""},
         2,
         "",
         Refused("get", kEmptyName),
         kSame},
        {"unset takes no option",
         "a\n1\n",
         {"unset", "--int", "s.txt", "a"},
         2,
         "",
         Refused("unset", "unknown option '--int'" + kAfterDashes),
         kSame},
    });
}

// Several pairs, names or steps in one command count as one change. A bad value, a malformed step
// or a clash found anywhere leaves the file untouched, including the parts that were good. A name
// without an entry is different: it gives status 1 and a message, and the rest is still done.
TEST_F(CommandLines, SeveralChangesAreMadeAsOne)
{
    // Three entries, so that rows can change the first and the last and show that the middle one
    // keeps its place.
    const std::string abc = "a\n1\nb\n2\nc\n3\n";
    // Unlike the text of the same name in CheckRefusals, this has no leading space; the rows
    // supply it.
    const std::string notWhole = "is not a whole number from -2147483648 to 2147483647";
    // The long apply row shows that order counts: a is changed in place, b is removed, d is
    // appended, and the later set of b finds no entry any more and appends it behind d. In the -z
    // row the 10 bytes are "put", "x y" and "z" with a NUL behind each: 4 + 4 + 2. For incr,
    // 2147483647 and 1 are added beyond 32 bits, since the message has to name the sum 2147483648.
    Check({
        {"set of several names",
         abc,
         {"set", "s.txt", "a", "7", "c", "9", "d", "4"},
         0,
         "",
         "",
         "a\n7\nb\n2\nc\n9\n" + Written("d\n4\n"),
         true},
        {"set --int checks every value before it writes any",
         abc,
         {"set", "--int", "s.txt", "a", "7", "c", "x"},
         2,
         "",
         Refused("set", "'x' " + notWhole),
         kSame},
        {"set with a name and no value",
         abc,
         {"set", "s.txt", "a", "7", "c"},
         2,
         "",
         Refused("set", "expects FILE, NAME and VALUE, then any more NAME and VALUE"),
         kSame},
        {"set of several names is refused whole",
         abc,
         {"set", "s.txt", "c", "8", "a", "b"},
         5,
         "",
         "filestesto: cannot change 's.txt': the new value 'b' is the name of the entry at line 3, which a "
         "lookup "
         "would then find in 'a''s value line first\n",
         kSame},
        {"unset of several names", abc, {"unset", "s.txt", "a", "c"}, 0, "", "", "b\n2\n", true},
        {"unset of several names, one missing: status 1, the others go",
         abc,
         {"unset", "s.txt", "a", "x", "c"},
         1,
         "",
         "filestesto unset: no entry of 'x' in 's.txt'\n",
         "b\n2\n",
         true},
        {"apply of sets, unsets and puts, a word a line",
         abc,
         {"apply", "s.txt"},
         0,
         "",
         "",
         "a\n5\nc\n3\n" + Written("d\nfour words in one\nb\n6\n"),
         true,
         "set\na\n5\nunset\nb\nput\nd\nfour words in one\nset\nb\n6\n"},
        {"apply reads CR LF lines, and a last line without its end",
         abc,
         {"apply", "s.txt"},
         0,
         "",
         "",
         "a\n5\nb\n2\nc\n3\n",
         true,
         "set\r\na\r\n5"},
        {"apply -z: words ended by NUL bytes",
         abc,
         {"apply", "-z", "s.txt"},
         0,
         "",
         "",
         "a\n1\nb\n2\nc\n3\n" + Written("x y\nz\n"),
         false,
         std::string("put\0x y\0z\0", 10)},
        {"apply checks every step first: a bad one writes nothing",
         abc,
         {"apply", "s.txt"},
         2,
         "",
         Refused("apply",
                 "step 2 ('put' 'd'): the value is 199 characters long; lookups give back at most 198"),
         kSame,
         false,
         "set\na\n5\nput\nd\n" + kText199 + "\n"},
        {"apply of a step that is not one",
         abc,
         {"apply", "s.txt"},
         2,
         "",
         Refused("apply", "step 1 ('change'): a step is set NAME VALUE, unset NAME or put NAME VALUE"),
         kSame,
         false,
         "change\na\n5\n"},
        {"apply of a step cut short",
         abc,
         {"apply", "s.txt"},
         2,
         "",
         Refused("apply", "step 2 ('set'): set needs a NAME and a VALUE"),
         kSame,
         false,
         "unset\na\nset\nb\n"},
        {"apply of a name that no entry can have",
         abc,
         {"apply", "s.txt"},
         2,
         "",
         Refused("apply", "step 1 ('unset' '" + kName99
                              + "'): the name is 99 characters long; lookups find names of at most 98"),
         kSame,
         false,
         "unset\n" + kName99 + "\n"},
        {"apply of an unset of a missing name: status 1, the others made",
         abc,
         {"apply", "s.txt"},
         1,
         "",
         "filestesto apply: no entry of 'x' in 's.txt'\n",
         "a\n5\nb\n2\nc\n3\n",
         true,
         "unset\nx\nset\na\n5\n"},
        {"incr adds 1", abc, {"incr", "s.txt", "b"}, 0, "3\n", "", "a\n1\nb\n3\nc\n3\n", true},
        {"incr adds a negative DELTA",
         abc,
         {"incr", "s.txt", "c", "-5"},
         0,
         "-2\n",
         "",
         "a\n1\nb\n2\nc\n-2\n",
         true},
        {"incr of a missing name counts from 0",
         abc,
         {"incr", "s.txt", "n", "4"},
         0,
         "4\n",
         "",
         abc + Written("n\n4\n")},
        {"incr of a missing file creates it",
         kNoFile,
         {"incr", "s.txt", "n"},
         0,
         "1\n",
         "",
         Written("n\n1\n")},
        {"incr of a value that is not wholly a whole number",
         "n\n12abc\n",
         {"incr", "s.txt", "n"},
         4,
         "",
         "filestesto incr: the value of 'n' in 's.txt', '12abc', " + notWhole + "\n",
         kSame},
        {"incr past the range",
         "n\n2147483647\n",
         {"incr", "s.txt", "n"},
         2,
         "",
         Refused("incr", "2147483647 and 1 make 2147483648, which " + notWhole),
         kSame},
        {"incr of a DELTA that is not a whole number",
         abc,
         {"incr", "s.txt", "a", "1.5"},
         2,
         "",
         Refused("incr", "'1.5' " + notWhole),
         kSame},
        {"incr takes at most a DELTA",
         abc,
         {"incr", "s.txt", "a", "1", "2"},
         2,
         "",
         Refused("incr", "expects FILE, NAME and DELTA"),
         kSame},
    });
}

// Compares two ways to the same result: t.txt gets the steps as separate commands, s.txt gets them
// as one script. Neither result is written down here, so the test checks that the two agree, and
// the table tests check what a step does.
TEST_F(CommandLines, ApplyLeavesTheBytesOfItsStepsMadeOneAfterAnother)
{
    // A script of sets, unsets and puts of a few names, whose values are no
    // names: each step on its own is made, none refused.
    const std::string before = "b\nv0\nd\nv1\nb\nv2\n";
    // The sequence of this generator is laid down by the C++ standard, and the remainders below
    // are taken directly rather than through a distribution, whose results may differ between
    // libraries. So the script is the same on every system.
    std::mt19937 random(3); // NOLINT(cert-msc32-c,cert-msc51-cpp): fixed, so that a failure repeats
    std::string script;
    std::vector<std::vector<std::string>> steps;
    for (int i = 0; i < 20; ++i) {
        // One draw for each statement keeps the order of the draws fixed; within one expression
        // the compiler could choose it.
        const std::string verb = std::vector<std::string>{"set", "unset", "put"}[random() % 3];
        // Five names, a to e, for 20 steps: names come up again, so that steps meet entries that
        // earlier steps made, changed or removed. Two of the five, b and d, are in the store from
        // the start.
        const std::string name(1, static_cast<char>('a' + random() % 5));
        // A value is two characters, v and a digit, and a name is one letter, so no value can
        // equal a name. That keeps status 5 out, which would refuse a whole script but only one of
        // the separate steps. The number is drawn for an unset too and then goes unused.
        const std::string value = "v" + std::to_string(random() % 10);
        // One word on each line, the form that apply reads. An unset has no value line; a stray
        // one would be taken for the next step's verb.
        script.append(verb).append("\n").append(name).append("\n").append(verb == "unset" ? ""
                                                                                          : value + "\n");
        // The same step as command-line words, with the file in second place as the verbs expect
        // it.
        steps.push_back(verb == "unset" ? std::vector<std::string>{verb, "t.txt", name}
                                        : std::vector<std::string>{verb, "t.txt", name, value});
    }
    // Both files must start from the same bytes. The two entries of b let a set or an unset meet a
    // duplicate.
    WriteBytes("t.txt", before);
    for (const std::vector<std::string>& step : steps) {
        const Ran made = Filestesto(step);
        // Status 1 is right only for an unset whose name has no entry at that moment. Anything
        // else would leave t.txt short of a step, and the comparison at the end would mean
        // nothing, so the test stops here.
        ASSERT_TRUE(made.status == 0 || (made.status == 1 && step[0] == "unset")) << made.err;
    }
    WriteBytes("s.txt", before);
    // The script goes in on standard input, and t.txt is not touched by this run.
    const Ran applied = Filestesto({"apply", "s.txt"}, "", script);
    // A single unset without an entry turns the status of the whole script to 1, though its other
    // steps are made.
    EXPECT_TRUE(applied.status == 0 || applied.status == 1) << applied.err;
    // Compares bytes and not listings, so the order of appended entries and their line ends have
    // to agree as well.
    EXPECT_EQ(ReadBytes("s.txt"), ReadBytes("t.txt"));
}

// An expected store of "" means a file that exists and holds nothing, since Bytes would give
// kNoFile for a missing one. So the second row proves that the file was created.
TEST_F(CommandLines, EmptyEmptiesOrCreates)
{
    Check({
        {"a store", "a\n1\n", {"empty", "s.txt"}, 0, "", "", ""},
        {"a missing file is created", kNoFile, {"empty", "s.txt"}, 0, "", "", ""},
        {"a missing folder",
         kNoFile,
         {"empty", "h/s.txt"},
         3,
         "",
         "filestesto: cannot create 'h/s.txt': " + SystemWords(ENOENT, 3) + "\n",
         kSame},
        {"a folder", kNoFile, {"empty", "."}, 2, "", kNotRegular, kSame},
        {"no file", "a\n1\n", {"empty"}, 2, "", Refused("empty", "expects FILE"), kSame},
    });
}

// The problems found are the command's result and go to standard output; standard error stays
// empty unless the file cannot be read or is not a regular one. Status 5 marks a store with at
// least one problem.
TEST_F(CommandLines, CheckTellsTheNamesThatLookupsDoNotFindWhereTheirPairHasThem)
{
    // The end of each line about a hidden name, with its line feed, so that lines can be joined by
    // adding them.
    const std::string hint =
        " (a value equal to the name, or lines out of pairs from a torn piece of a killed "
        "writer or a hand edit)\n";
    Check({
        {"a sound store", "a\n1\nb\n2\n", {"check", "s.txt"}, 0, "", "", kSame},
        {"CR LF, a byte-order mark and no last line end",
         "\xEF\xBB\xBF"
         "a\r\n1\r\nb\r\n2",
         {"check", "s.txt"},
         0,
         "",
         "",
         kSame},
        {"a later entry of a name is no problem", "a\n1\nb\n2\na\n3\n", {"check", "s.txt"}, 0, "", "", kSame},
        {"a value equal to a later name",
         "a\nb\nc\n2\nb\n1\n",
         {"check", "s.txt"},
         5,
         "s.txt:5: 'b' is not found here: a lookup finds it first at line 2, the value of 'a'" + hint,
         "",
         kSame},
        {"two of them",
         "a\nb\nb\nc\nc\n1\n",
         {"check", "s.txt"},
         5,
         "s.txt:3: 'b' is not found here: a lookup finds it first at line 2, the value of 'a'" + hint
             + "s.txt:5: 'c' is not found here: a lookup finds it first at line 4, the value of 'b'" + hint,
         "",
         kSame},
        {"a name too long to be found",
         kName99 + "\n1\n",
         {"check", "s.txt"},
         5,
         "s.txt:1: '" + kName98 + "...' is longer than 98 characters: no lookup finds it\n",
         "",
         kSame},
        {"an empty file", "", {"check", "s.txt"}, 0, "", "", kSame},
        {"a missing file",
         kNoFile,
         {"check", "s.txt"},
         3,
         "",
         "filestesto: cannot read 's.txt': " + SystemWords(ENOENT, 2) + "\n",
         kNoFile},
        {"a folder", kNoFile, {"check", "."}, 2, "", kNotRegular, kSame},
    });
}

// Checks the starts of the help texts rather than the whole of them, so that their wording can
// change freely. The tests of the man page below compare the usage lines and statuses in full.
TEST_F(CommandLines, HelpVersionAndWrongVerbs)
{
    for (const char* verb : {"get", "put", "set", "unset", "list", "check", "empty"}) {
        SCOPED_TRACE(verb);
        const Ran help = Filestesto({verb, "--help"});
        EXPECT_EQ(help.status, 0);
        // rfind with position 0 tests for a prefix without searching the rest of the text. The
        // space after the verb makes the match a whole word.
        EXPECT_EQ(help.out.rfind(std::string("usage: filestesto ") + verb + " ", 0), 0U) << help.out;
        EXPECT_EQ(help.err, "");
    }
    const Ran help = Filestesto({"--help"});
    EXPECT_EQ(help.status, 0);
    // The general help has a usage line for each form of the command, and that of get comes first.
    EXPECT_EQ(help.out.rfind("usage: filestesto get ", 0), 0U) << help.out;
    // --help before a verb is that verb's help, as after it.
    for (const char* verb : {"put", "set", "list"}) {
        SCOPED_TRACE(std::string("--help ") + verb);
        const Ran before = Filestesto({"--help", verb});
        EXPECT_EQ(before.status, 0);
        // Compared with the other order of the same two words, so the text needs no copy here.
        EXPECT_EQ(before.out, Filestesto({verb, "--help"}).out);
        EXPECT_EQ(before.out.rfind(std::string("usage: filestesto ") + verb + " ", 0), 0U) << before.out;
    }
    const Ran version = Filestesto({"--version"});
    EXPECT_EQ(version.status, 0);
    // PROJECT_VERSION must be a string literal, as the compiler joins it to its neighbours; the
    // version comes from the build and not from this test.
    EXPECT_EQ(version.out, Printed("filestesto " PROJECT_VERSION "\n"));
    const Ran none = Filestesto({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    // Looks for the hint anywhere in the message, so that the words before it are left open.
    EXPECT_NE(none.err.find("Try 'filestesto --help'."), std::string::npos) << none.err;
    const Ran unknown = Filestesto({"change", "s.txt", "a", "1"});
    EXPECT_EQ(unknown.status, 2);
    // The prefix goes through Printed because it ends in a line end, which is CR LF on Windows.
    EXPECT_EQ(unknown.err.rfind(Printed("filestesto: 'change' is not a verb\n"), 0), 0U) << unknown.err;
    // Nothing in this test writes s.txt, so the file would be there only if one of the runs had
    // created it, such as the one with an unknown verb.
    EXPECT_FALSE(std::filesystem::exists("s.txt"));
}

// The man page's SYNOPSIS as text: each of its macros (.B, .I, .RB, .RI,
// .BR) joins its words, the alternating ones without spaces; .br ends a
// line; "\-" is a minus.
std::vector<std::string> ManSynopsis(const std::string& page)
{
    // Starts with one empty line, since text is added to the last line and .br opens the next one.
    std::vector<std::string> lines(1);
    const std::size_t from = page.find(".SH SYNOPSIS\n");
    // The search starts one character on, as it would otherwise find the SYNOPSIS heading itself.
    const std::size_t to = page.find(".SH ", from + 1);
    // 13 is the length of ".SH SYNOPSIS" with its line feed, so reading starts on the line below
    // the heading.
    std::size_t at = from + 13;
    while (at < to) {
        std::size_t end = page.find('\n', at);
        // One line of the page, without its line feed.
        std::string macro = page.substr(at, end - at);
        at = end + 1;
        if (macro == ".br") {
            lines.emplace_back();
            continue;
        }
        const std::size_t space = macro.find(' ');
        const std::string name = macro.substr(0, space);
        std::vector<std::string> words;
        // Splits the arguments as roff does for the forms used here. On a macro without arguments
        // space is npos and space + 1 wraps to 0, so the test of space is needed: without it the
        // macro's own name would be read as a word.
        for (std::size_t i = space + 1; space != std::string::npos && i < macro.size();) {
            if (macro[i] == ' ') {
                ++i;
            } else if (macro[i] == '"') {
                // A quoted argument may hold spaces and counts as one word; the quotes are left
                // out of it. The search starts behind the opening quote so as not to find that one
                // again.
                const std::size_t close = macro.find('"', i + 1);
                words.push_back(macro.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                // The last word has no space behind it, and find then gives npos; the smaller of
                // the two ends the word at the end of the line.
                const std::size_t stop = std::min(macro.find(' ', i), macro.size());
                words.push_back(macro.substr(i, stop - i));
                i = stop;
            }
        }
        std::string text;
        // Tells the two kinds of macro apart by length: .RB, .RI and .BR have three characters
        // with the dot, .B and .I have two.
        const bool alternating = name.size() == 3;
        for (const std::string& word : words) {
            // The words of .B are joined by spaces, so "get FILE" stays two words, while those of
            // .RB, such as "[", "\-\-int" and "]", close up to "[\-\-int]", which the loop below
            // turns into "[--int]".
            text += (text.empty() || alternating ? "" : " ") + word;
        }
        // Each turn makes the text one character shorter and puts in no backslash, so the loop
        // ends.
        for (std::size_t minus; (minus = text.find("\\-")) != std::string::npos;) {
            text.replace(minus, 2, "-");
        }
        std::string& line = lines.back();
        // Macro lines run on in one line of output with a space between them, until .br ends it.
        line += (line.empty() ? "" : " ") + text;
    }
    return lines;
}

// Ties the two descriptions of the command line together: a form added to --help but not to the
// page, or given in another order, makes the lists differ.
TEST_F(CommandLines, ManPageSynopsisIsTheUsageOfHelp)
{
    const Ran help = Filestesto({"--help"});
    std::vector<std::string> usage;
    for (std::size_t at = 0; at < help.out.size();) {
        // The raw output is searched, so the line end is the system's; the step below skips as
        // many characters as it has.
        const std::size_t end = help.out.find(Printed("\n"), at);
        const std::string line = help.out.substr(at, end - at);
        // The usage ends at the first empty line. Without a line end to be found the rest is no
        // whole line, and the loop stops as well.
        if (end == std::string::npos || line.empty()) {
            break;
        }
        at = end + Printed("\n").size();
        // Cuts off what stands before the command's name, "usage: " on the first line and whatever
        // aligns the others under it, because the page has neither.
        usage.push_back(line.substr(line.find("filestesto")));
    }
    EXPECT_EQ(ManSynopsis(ReadBytes(BuildPath(MAN_PAGE_PATH))), usage);
}

// The statuses that --help lists, from the command's table of them, are
// those that the man page's EXIT STATUS tells, in the same order.
TEST_F(CommandLines, ManPageExitStatusesAreThoseOfHelp)
{
    const std::string page = ReadBytes(BuildPath(MAN_PAGE_PATH));
    const std::size_t from = page.find(".SH EXIT STATUS\n");
    // The next heading, or npos where this section is the last; the loop below works with both.
    const std::size_t to = page.find(".SH ", from + 1);
    // Without the heading the search for entries would start at npos and find none, so the test
    // says here what is wrong.
    ASSERT_NE(from, std::string::npos);
    std::vector<int> told;
    // An entry of the section is a .TP line followed by a .B line with the number. A search that
    // finds no more gives npos, which is not below to, and the loop ends.
    for (std::size_t at = page.find(".TP\n.B ", from); at < to; at = page.find(".TP\n.B ", at + 1)) {
        // 7 is the length of ".TP", its line feed and ".B ". stoi reads the digits and stops at
        // the first character that is none.
        told.push_back(std::stoi(page.substr(at + 7)));
    }
    std::string help = Filestesto({"--help"}).out;
    // The help text is wrapped, and a status may stand at the start of a line. With line ends
    // turned into spaces, a comma at the end of one line and a number on the next read as ", 5 ",
    // which the pattern finds.
    std::replace(help.begin(), help.end(), '\r', ' ');
    std::replace(help.begin(), help.end(), '\n', ' ');
    const std::size_t start = help.find("Exit status:");
    // Where "Exit status:" is missing, start is npos and this search finds nothing either, so the
    // one assertion below covers both.
    const std::size_t end = help.find(". Give", start);
    ASSERT_NE(end, std::string::npos) << help;
    // A status is a number behind a colon or a comma and a space, with a space after it. This
    // leaves out numbers inside the explanations that stand in other places.
    const std::regex status("(?:: |, )([0-9]+) ");
    std::vector<int> listed;
    for (std::sregex_iterator match(help.begin() + static_cast<std::ptrdiff_t>(start),
                                    help.begin() + static_cast<std::ptrdiff_t>(end), status);
         match != std::sregex_iterator(); ++match) {
        // The first group is the number alone, without the mark before it.
        listed.push_back(std::stoi((*match)[1]));
    }
    // The list is spelled out so that two empty lists, from a changed layout of both texts, cannot
    // pass as equal. A new status has to be added here too.
    EXPECT_EQ(listed, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(told, listed);
}

// What only POSIX gives: permissions, strace, the file size limit, /dev/full, /proc.
#ifndef _WIN32
TEST_F(CommandLines, SetKeepsTheStoresPermissionsAndLeavesNoFileBeside)
{
    WriteBytes("s.txt", "a\n1\nb\n2\n");
    // Owner may read and write, the group may read. The store's name gets a new file in a set, so
    // its permissions have to be carried over to survive.
    std::filesystem::permissions("s.txt", std::filesystem::perms::owner_read
                                              | std::filesystem::perms::owner_write
                                              | std::filesystem::perms::group_read);
    // What a set killed before its rename left.
    WriteBytes("s.txt.filesTesto-nuovo", "a\nold\n");
    const Ran run = Filestesto({"set", "s.txt", "a", "5"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The bytes come from the old store and the new value, with nothing of the "a\nold\n" that the
    // leftover file held.
    EXPECT_EQ(ReadBytes("s.txt"), "a\n5\nb\n2\n");
    EXPECT_EQ(std::filesystem::status("s.txt").permissions(), std::filesystem::perms::owner_read
                                                                  | std::filesystem::perms::owner_write
                                                                  | std::filesystem::perms::group_read);
    // Covers both files that could remain: the leftover one and the one that this set wrote.
    EXPECT_FALSE(std::filesystem::exists("s.txt.filesTesto-nuovo"));
}

// Where the system has no copy inside it (Windows, and systems without
// copy_file_range), a change copies through the process, 64 KiB at a time:
// a store of many of those keeps every other byte.
TEST_F(CommandLines, ChangeWithoutTheSystemsCopyKeepsEveryOtherByte)
{
    REQUIRE_STRACE();
    std::string store;
    // Entries that differ in name and value, so that a block copied twice, left out or moved
    // changes the bytes. An entry with a five-digit number takes 19 bytes, and the whole store
    // over 700,000.
    for (int i = 0; i < 40000; ++i) {
        store += "n" + std::to_string(i) + "\nvalore" + std::to_string(i) + "\n";
    }
    // Keeps the store larger than four blocks of 64 KiB should the entries above be changed; a
    // smaller one would not test the loop over blocks.
    ASSERT_GT(store.size(), std::size_t{4} * 65536);
    // Takes the store by value, so that each row starts from the whole one. The searched text
    // begins with a line feed to match the name as a whole line, and the replacement puts that
    // line feed back.
    const auto without = [](std::string bytes, const std::string& entry, const std::string& instead) {
        return bytes.replace(bytes.find(entry), entry.size(), instead);
    };
    const struct {
        const char* what;
        const char* args;
        std::string after;
    } rows[] = {
        {"set", "set s.txt n20000 nuovo", without(store, "\nn20000\nvalore20000\n", "\nn20000\nnuovo\n")},
        {"unset", "unset s.txt n30000", without(store, "\nn30000\nvalore30000\n", "\n")},
    };
    // ENOSYS is the answer of a kernel without the call, EXDEV that for a copy between two file
    // systems. Both have to lead to the copy through the process and not to a failed change.
    for (const char* error : {"ENOSYS", "EXDEV"}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + ", " + error);
            WriteBytes("s.txt", store);
            // The injection has no "when", so every copy_file_range on the store fails and no part
            // of it can be copied by the system.
            Traced command("s.txt", "copy_file_range", std::string("copy_file_range:error=") + error,
                           Quoted(COMMAND_PATH) + " " + row.args);
            EXPECT_EQ(command.Wait(), 0) << ReadBytes("err.txt");
            // strace marks a call that it made fail. Without the mark the command did not try the
            // system's copy, and the row would have proved nothing about going on without it.
            EXPECT_NE(ReadBytes("strace.txt").find("(INJECTED)"), std::string::npos)
                << ReadBytes("strace.txt");
            const std::string bytes = ReadBytes("s.txt");
            // A plain comparison with the sizes as its message: EXPECT_EQ would print both stores,
            // hundreds of kilobytes each.
            EXPECT_TRUE(bytes == row.after) << bytes.size() << " bytes, not " << row.after.size();
        }
    }
}

// A change's rename lasts through a power loss only once the folder is on
// the disk: after the rename, the folder is opened and synced.
TEST_F(CommandLines, SetSyncsTheFolderAfterItsRename)
{
    REQUIRE_STRACE();
    WriteBytes("s.txt", "a\n1\nb\n2\n");
    // No store is named here because the calls of interest are on the folder and the new file as
    // well, and no injection is given, since everything is to succeed.
    Traced command("", "rename,openat,fsync", "", Quoted(COMMAND_PATH) + " set s.txt a 5");
    ASSERT_EQ(command.Wait(), 0) << ReadBytes("err.txt");
    std::istringstream trace(ReadBytes("strace.txt"));
    // The three variables follow the trace through its steps in order: a rename onto the store, an
    // open of a folder, a sync of that descriptor. A folder opened before the rename does not
    // count.
    bool renamed = false;
    std::string folder; // the descriptor of the folder opened after the rename
    bool synced = false;
    for (std::string line; std::getline(trace, line);) {
        // The closing quote behind s.txt and the result 0 pin down the second path of a rename
        // that succeeded.
        if (line.rfind("rename(", 0) == 0 && line.find("s.txt\") = 0") != std::string::npos) {
            renamed = true;
        } else if (renamed && line.rfind("openat(", 0) == 0
                   && line.find("O_DIRECTORY") != std::string::npos) {
            // Takes what follows the last "= ", so a line ending in "= 4" gives "4".
            folder = line.substr(line.rfind("= ") + 2);
        } else if (!folder.empty() && line.rfind("fsync(" + folder + ")", 0) == 0
                   && line.compare(line.size() - 4, 4, " = 0") == 0) {
            // Reached for an fsync of just that descriptor, as the closing bracket keeps 4 from
            // matching 41, and with the result 0.
            synced = true;
        }
    }
    EXPECT_TRUE(renamed && synced) << ReadBytes("strace.txt");
    EXPECT_EQ(ReadBytes("s.txt"), "a\n5\nb\n2\n");
}

// Follows a change through its calls, lock, read, write, sync and rename, and lets one of them
// fail in each row. The store must keep its bytes wherever the change breaks off, because they are
// replaced only by the rename at the end.
TEST_F(CommandLines, FailedChangesAreReportedAndLeaveTheStoreAsItWas)
{
    REQUIRE_STRACE();
    // Each row makes one call of a set or an unset fail as the system
    // would, on the store or on the new file beside it. strace matches a
    // rename by its first path as given: that row names the store by its
    // full path.
    const std::string fresh = "s.txt.filesTesto-nuovo";
    const std::string full = (std::filesystem::current_path() / "s.txt").string();
    // The row without locks differs from an append: a put goes ahead when flock gives ENOLCK, as a
    // later test shows, but a change is given up. The rename row also expects a longer message,
    // which names the folder, since the refusal comes from there.
    const struct {
        const char* what;
        // The path whose calls are made to fail: the new file for write, sync and rename, the
        // store for read and lock.
        std::string file;
        const char* calls;
        const char* injection;
        // Words for a shell, unlike the args of Line; a path that may hold special characters goes
        // through Quoted.
        std::string args;
        std::string err;
    } rows[] = {
        {"a full disk", fresh, "write", "write:error=ENOSPC", "set s.txt a 5",
         "filestesto: cannot change 's.txt': No space left on device\n"},
        {"a sync that fails", fresh, "fsync", "fsync:error=EIO", "unset s.txt a",
         "filestesto: cannot change 's.txt': Input/output error\n"},
        {"a rename that fails", fresh, "rename", "rename:error=EXDEV", "set " + Quoted(full) + " a 5",
         "filestesto: cannot change '" + full + "': its folder '" + std::filesystem::current_path().string()
             + "' refused the new file beside it: Invalid cross-device link\n"},
        {"a read that fails", "s.txt", "pread64", "pread64:error=EIO", "unset s.txt b",
         "filestesto: cannot change 's.txt': Input/output error\n"},
        {"a file system without locks", "s.txt", "flock", "flock:error=ENOLCK", "set s.txt a 5",
         "filestesto: cannot change 's.txt': No locks available\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WriteBytes("s.txt", "a\n1\nb\n2\n");
        Traced command(row.file, row.calls, row.injection, Quoted(COMMAND_PATH) + " " + row.args);
        EXPECT_EQ(command.Wait(), 3) << ReadBytes("strace.txt");
        EXPECT_EQ(ReadBytes("err.txt"), row.err);
        EXPECT_EQ(ReadBytes("s.txt"), "a\n1\nb\n2\n");
        // The command has to remove its half-made file after the failure, not just leave the store
        // alone.
        EXPECT_FALSE(std::filesystem::exists(fresh));
        // Shows that the intended call was really hit; a status of 3 could have had another cause.
        EXPECT_NE(ReadBytes("strace.txt").find("(INJECTED)"), std::string::npos) << ReadBytes("strace.txt");
    }
}

TEST_F(CommandLines, SetCutShortByTheFileSizeLimitLeavesTheStoreAsItWas)
{
    // 512 bytes: the new file of a set on a store of 600 bytes cannot be
    // written whole. A set is judged before anything is written: one that
    // is refused says why, and writes nothing.
    const struct {
        // Both stores come to 600 bytes, 4 + 596 and 8 + 592, so the limit would stop either
        // rewrite. That the second row gives status 5 and not 3 shows that the refusal came before
        // the first write.
        const char* what;
        std::string before;
        int status;
        std::string err;
    } rows[] = {
        {"a set", "b\n1\n" + Filler(596), 3, "filestesto: cannot change 's.txt': File too large\n"},
        {"a refused set", "a\nb\nb\n1\n" + Filler(592), 5,
         "filestesto: cannot change 's.txt': 'b' is, at line 2, the value of 'a' (a value equal to the name, "
         "or "
         "lines out of pairs from a torn piece of a killed writer or a hand edit)\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WriteBytes("s.txt", row.before);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
        // process. exec puts the command in the shell's place, so the status is the command's own.
        // The limit holds for out.txt and err.txt too, and the expected messages fit into it.
        const std::string command = "trap '' XFSZ; ulimit -f 1; exec " + Quoted(COMMAND_PATH)
                                    + " set s.txt b 2 <&- >out.txt 2>err.txt";
        EXPECT_EQ(WaitUpTo10Seconds(StartShell(command)), row.status);
        EXPECT_EQ(ReadBytes("err.txt"), row.err);
        EXPECT_EQ(ReadBytes("s.txt"), row.before);
        // The part of the new file that did fit within the limit has to be gone as well.
        EXPECT_FALSE(std::filesystem::exists("s.txt.filesTesto-nuovo"));
    }
}

TEST_F(CommandLines, ChangeWhereTheUserMayNotWriteOrReadLeavesTheStoreAsItWas)
{
    // As a user without root's rights (nobody, where this is root): a
    // folder that no one may write, and a store that no one may read.
    namespace fs = std::filesystem;
    // The store goes into the folder before the folder is closed below; in the other order a user
    // without root's rights could not create it.
    fs::create_directory("ro");
    WriteBytes("ro/s.txt", "a\n1\n");
    WriteBytes("s.txt", "a\n1\n");
    // Open to everyone, so that the folder alone can be the reason for the refusal: a change needs
    // to create a file there, and the right to write the store is not enough.
    fs::permissions("ro/s.txt", fs::perms::all);
    fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                              | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Write without read: a change has to read the old entries before it can write them into the
    // new file.
    fs::permissions("s.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
    fs::permissions(".", fs::perms::all); // for the command's output
    // A copy of the command here, where that user may run it: the build's
    // folder may be closed to others.
    fs::copy_file(COMMAND_PATH, "filestesto");
    fs::permissions("filestesto", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                      | fs::perms::others_read | fs::perms::others_exec);
    const struct {
        const char* what;
        const char* args;
        const char* err;
    } rows[] = {
        {"a folder it may not write", "set ro/s.txt a 2",
         "filestesto: cannot change 'ro/s.txt': its folder 'ro' refused the new file beside it: Permission "
         "denied\n"},
        {"a store it may not read", "unset s.txt a",
         "filestesto: cannot change 's.txt': Permission denied\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string script = "exec ./filestesto " + std::string(row.args) + " <&- >out.txt 2>err.txt";
        const pid_t child = ForkAsAnUnprivilegedUser([&script] {
            // execl takes a variable number of arguments and needs a null pointer of pointer type
            // at their end; a bare nullptr or 0 would not be sure to pass as a char*. The return
            // below is reached only if the shell cannot be started.
            execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            return false;
        });
        EXPECT_EQ(WaitUpTo10Seconds(child), 3);
        EXPECT_EQ(ReadBytes("err.txt"), row.err);
    }
    // Opened again before the checks, so that the folder can be emptied when the test is over.
    fs::permissions("ro", fs::perms::owner_all);
    // Without root's rights the test itself could not read the store below while its read
    // permission is off.
    fs::permissions("s.txt", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadBytes("ro/s.txt"), "a\n1\n");
    EXPECT_EQ(ReadBytes("s.txt"), "a\n1\n");
    EXPECT_FALSE(fs::exists("ro/s.txt.filesTesto-nuovo"));
}

// Every write to /dev/full fails with ENOSPC, so the test needs no full disk. A command that
// ignored the result of its output would end with status 0 here, and a script would take the
// missing value for an empty one.
TEST_F(CommandLines, OutputThatCannotBeWrittenIsAFailure)
{
#ifndef __linux__
    GTEST_SKIP() << "needs /dev/full";
#else
    WriteBytes("s.txt", "a\n1\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"get", "s.txt", "a"}, std::vector<std::string>{"list", "s.txt"}}) {
        SCOPED_TRACE(args[0]);
        // The output goes to the device and is not read back; run.out is empty and is not
        // compared.
        const Ran run = Filestesto(args, "/dev/full");
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, "filestesto: cannot write the output: No space left on device\n");
    }
#endif
}

// Covers the verbs that work on the store in place or read it: put, get, list and empty. Those
// that write a new file beside it have their own test above.
TEST_F(CommandLines, FailedCallsAreReportedWithTheSystemsError)
{
    REQUIRE_STRACE();
    // Each row makes one call on s.txt fail as the system would.
    const struct {
        const char* what;
        const char* calls;
        const char* injection;
        const char* args;
        // Given for each row because one of them succeeds: an append without a lock still goes in,
        // with status 0 and nothing on standard error.
        int status;
        const char* err;
        std::string after;
    } rows[] = {
        {"a full disk", "write", "write:error=ENOSPC", "put s.txt n v", 3,
         "filestesto: cannot append to 's.txt': No space left on device\n", "a\n1\n"},
        {"an I/O error", "write", "write:error=EIO", "put s.txt n v", 3,
         "filestesto: cannot append to 's.txt': Input/output error\n", "a\n1\n"},
        {"a file system without locks: the append goes in", "flock", "flock:error=ENOLCK", "put s.txt n v", 0,
         "", "a\n1\nn\nv\n"},
        {"a read that fails", "read", "read:error=EIO", "get s.txt a", 3,
         "filestesto: cannot read 's.txt': Input/output error\n", "a\n1\n"},
        {"a list whose read fails", "read", "read:error=EIO", "list s.txt", 3,
         "filestesto: cannot read 's.txt': Input/output error\n", "a\n1\n"},
        // A 32-bit build with 64-bit offsets calls ftruncate64.
        {"an emptying that fails", "ftruncate,?ftruncate64", "ftruncate,?ftruncate64:error=EIO",
         "empty s.txt", 3, "filestesto: cannot empty 's.txt': Input/output error\n", "a\n1\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WriteBytes("s.txt", "a\n1\n");
        Traced command("s.txt", row.calls, row.injection, Quoted(COMMAND_PATH) + " " + row.args);
        EXPECT_EQ(command.Wait(), row.status) << ReadBytes("strace.txt");
        EXPECT_EQ(ReadBytes("err.txt"), row.err);
        // Holds for the failed lookup and the failed listing too: what could not be read whole is
        // not printed in part.
        EXPECT_EQ(ReadBytes("out.txt"), "");
        EXPECT_EQ(ReadBytes("s.txt"), row.after);
        EXPECT_NE(ReadBytes("strace.txt").find("(INJECTED)"), std::string::npos) << ReadBytes("strace.txt");
    }
}

// Nothing may be lost or done twice: the stores after the appends hold the entry of b once.
TEST_F(CommandLines, SystemCallsCutBySignalsAreMadeAgain)
{
    REQUIRE_STRACE();
    // Each row's call fails once with EINTR, as a signal would cut it: the
    // command makes it again and does its work.
    const struct {
        const char* what;
        const char* calls;
        // "when=1" makes the first such call fail and lets the next through. Without it the
        // repeated call would fail each time, and a command that tries again would not come to an
        // end.
        const char* injection;
        const char* args;
        const char* out;
        std::string after;
    } rows[] = {
        {"a lookup's read", "read", "read:error=EINTR:when=1", "get s.txt a", "1\n", "a\n1\n"},
        {"an append's lock", "flock", "flock:error=EINTR:when=1", "put s.txt b 2", "", "a\n1\nb\n2\n"},
        {"an append's write", "write", "write:error=EINTR:when=1", "put s.txt b 2", "", "a\n1\nb\n2\n"},
        {"a change's read", "pread64", "pread64:error=EINTR:when=1", "set s.txt a 5", "", "a\n5\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WriteBytes("s.txt", "a\n1\n");
        Traced command("s.txt", row.calls, row.injection, Quoted(COMMAND_PATH) + " " + row.args);
        EXPECT_EQ(command.Wait(), 0) << ReadBytes("err.txt") << ReadBytes("strace.txt");
        EXPECT_EQ(ReadBytes("out.txt"), row.out);
        EXPECT_EQ(ReadBytes("s.txt"), row.after);
        // Shows that the call was interrupted, so that status 0 comes from trying again and not
        // from a call that was never cut.
        EXPECT_NE(ReadBytes("strace.txt").find("EINTR"), std::string::npos) << ReadBytes("strace.txt");
    }
}

TEST_F(CommandLines, ListReadsAFileWithoutASizeToItsEnd)
{
#ifndef __linux__
    GTEST_SKIP() << "needs /proc";
#else
    // /proc/self/environ has its bytes but a size of 0, so the listing
    // cannot know how much room they need: here, one variable of some 95 KB
    // with an entry on each line.
    std::string fill = "a\nb";
    // The variable's name is part of the file's first line, "FILL=a", which the listing takes for
    // a name with the value b.
    std::string expected = "FILL=a=b\n";
    for (int i = 0; i < 2500; ++i) {
        const std::string name = "n" + std::to_string(i);
        const std::string value = "v" + std::string(30, 'x') + std::to_string(i);
        fill.append("\n").append(name).append("\n").append(value);
        expected.append(name).append("=").append(value).append("\n");
    }
    WriteBytes("fill.txt", fill);
    // env -i clears the environment, so FILL is the one variable in the file. The shell execs env
    // and env execs the command, so /proc/self is the command's own process. On Linux a single
    // argument or variable may take 128 KiB, which bounds the number of entries above.
    const std::string command = "exec env -i \"FILL=$(cat fill.txt)\" " + Quoted(COMMAND_PATH)
                                + " list /proc/self/environ <&- >out.txt 2>err.txt";
    EXPECT_EQ(WaitUpTo10Seconds(StartShell(command)), 0) << ReadBytes("err.txt");
    // The last value ends at the variable's NUL.
    EXPECT_TRUE(ReadBytes("out.txt") == expected)
        << ReadBytes("out.txt").size() << " bytes, not " << expected.size();
#endif
}

// GCC says that AddressSanitizer is on with a macro, Clang 14 with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The question stands in an #if of its own: a preprocessor without __has_feature could not parse
// the call within the condition that tests whether it exists.
#define UNDER_ASAN 1
#endif
#endif

TEST_F(CommandLines, ListWithoutTheMemoryForTheFileSaysSoAndWritesNothing)
{
#ifdef UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than a limit that leaves the listing short";
#else
    // A sparse file of 2 GiB, which a listing holds whole, under a limit
    // of 1 GiB of address space: the memory cannot be had (a 32-bit build
    // can hold no such file at all). The status of a file that cannot be
    // used, the system's error, and nothing listed.
    const std::string command = "truncate -s 2G s.txt && ulimit -v 1048576 && exec " + Quoted(COMMAND_PATH)
                                + " list s.txt <&- >out.txt 2>err.txt";
    // The three commands are joined by &&, so if the file could not be made or the limit not set,
    // the listing would not run and the missing message would show it. ulimit -v counts in KiB:
    // 1048576 of them are 1 GiB, half of what the file would need.
    EXPECT_EQ(WaitUpTo10Seconds(StartShell(command)), 3);
    EXPECT_EQ(ReadBytes("err.txt"), "filestesto: cannot read 's.txt': Cannot allocate memory\n");
    // An empty output shows that the listing did not begin before it had the whole file.
    EXPECT_EQ(ReadBytes("out.txt"), "");
#endif
}

TEST_F(CommandLines, WriteCutShortByTheFileSizeLimitIsReportedAndTakenBack)
{
    // 512 bytes (ulimit counts 512-byte blocks): of the 12 bytes of the
    // entry, 7 go in, and the next write fails with EFBIG, which the
    // command reports once it has cut the 7 bytes back. A signal ignored
    // stays ignored across exec, so SIGXFSZ does not end it first.
    const std::string before = Filler(505);
    WriteBytes("s.txt", before);
    const std::string command = "trap '' XFSZ; ulimit -f 1; exec " + Quoted(COMMAND_PATH)
                                + " put s.txt nome valore <&- >out.txt 2>err.txt";
    EXPECT_EQ(WaitUpTo10Seconds(StartShell(command)), 3);
    EXPECT_EQ(ReadBytes("err.txt"), "filestesto: cannot append to 's.txt': File too large\n");
    // Equal to the old bytes and not just free of a whole entry: a leftover "nome\nva" would be
    // found by lookups of nome and give a wrong value.
    EXPECT_EQ(ReadBytes("s.txt"), before);
}
#endif

} // namespace
