/*
 * Appends entries whose value is "=" and their own name, and later judges a store's bytes by that
 * pairing, so a torn, mixed or lost line shows without any record of what was written. The checks
 * split the bytes at the line end, walk the lines and return "" or the first fault found.
 * CheckChanged builds on CheckEntries and then looks at the one entry that ChangeShared's callers
 * compete for. The writing functions expect the caller to have selected the store.
 */
#include "entries.h"

#include "filesTesto.h"
#include "renames.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <vector>

void WriteEntries(int writer, int count, int pause)
{
    for (int i = 0; i < count; ++i) {
        const std::string name = WriterEntryName(writer, i);
        RegistraString(name.c_str(), ("=" + name).c_str());
        // With pause 5 the writer sleeps after entries 4, 9, 14 and so on; with 0 it never does.
        if (pause > 0 && i % pause == pause - 1) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

namespace {

// Reads "w<writer>_<i>"; false if the line is not such a name.
bool ParseName(const std::string& line, int& writer, int& index)
{
    const auto underscore = line.find('_');
    if (line.size() < 4 || line[0] != 'w' || underscore == std::string::npos) {
        return false;
    }
    try {
        std::size_t used = 0;
        writer = std::stoi(line.substr(1, underscore - 1), &used);
        // stoi stops at the first character that is no digit, so "w1x_2" is refused only by
        // comparing the length used. In "w2_15" the underscore is at 2, and one character must be
        // used before it and two after.
        if (used != underscore - 1) {
            return false;
        }
        index = std::stoi(line.substr(underscore + 1), &used);
        return used == line.size() - underscore - 1;
    } catch (const std::exception&) {
        // Reached when there are no digits, as in "w_12", or when the number does not fit an int.
        return false;
    }
}

} // namespace

std::string CheckEntries(const std::string& bytes, int writers, int count, const std::string& eol,
                         bool foreignLinesAllowed)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find(eol, start)) != std::string::npos; start = end + eol.size()) {
        lines.push_back(bytes.substr(start, end - start));
    }
    if (start != bytes.size()) {
        // Only another writer, dying last, may leave a line without its end.
        const char first = bytes[start];
        if (!foreignLinesAllowed || first == 'w' || first == '=') {
            return "the file does not end with a line end";
        }
    }
    std::vector<std::vector<bool>> seen(static_cast<std::size_t>(writers),
                                        std::vector<bool>(static_cast<std::size_t>(count)));
    int whole = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string where = "line " + std::to_string(i + 1) + " \"" + line.substr(0, 40) + "\": ";
        // Lines were split at the whole line end, so with CR LF a bare LF stays inside a line. A
        // line end of one character cannot be left in one.
        if (eol.size() > 1 && line.find(eol.back()) != std::string::npos) {
            return where + "a line feed without its carriage return";
        }
        int writer = 0;
        int index = 0;
        if (!ParseName(line, writer, index)) {
            // Foreign lines are told by their first character alone, so other writers' names and
            // values must not begin with w or =.
            if (foreignLinesAllowed && (line.empty() || (line[0] != 'w' && line[0] != '='))) {
                continue;
            }
            return where + "not a name line where one should be";
        }
        // Must come before seen is indexed: stoi takes a sign, so "w-1_0" parses as writer -1.
        if (writer < 0 || writer >= writers || index < 0 || index >= count) {
            return where + "a name that no writer wrote";
        }
        if (i + 1 == lines.size() || lines[i + 1] != "=" + line) {
            return where + "not followed by its own value";
        }
        // vector<bool> gives a proxy object and not a bool&, hence auto&&; assigning to mark sets
        // the bit in seen.
        auto&& mark = seen[static_cast<std::size_t>(writer)][static_cast<std::size_t>(index)];
        if (mark) {
            return where + "written twice";
        }
        mark = true;
        ++whole;
        ++i;
    }
    // Strangers and duplicates have returned by now, so a difference here means that entries are
    // missing.
    if (whole != writers * count) {
        return std::to_string(whole) + " of " + std::to_string(writers * count) + " entries whole";
    }
    return "";
}

std::string ChangeShared(const char* file, int changer, int rounds)
{
    ApriFile(file);
    const std::string mine = "c" + std::to_string(changer) + "_";
    for (int k = 0; k < rounds; ++k) {
        AggiornaString("shared", (mine + std::to_string(k)).c_str());
        const std::string seen = LeggiString("shared");
        // A value of mine, at least as new as this change, or another's.
        bool valid = seen == "v";
        // A changer's number must be below 64, or its own value would match no prefix here. The
        // underscore in the prefix keeps c1_ from matching c12_3.
        for (int other = 0; other < 64 && !valid; ++other) {
            const std::string theirs = "c" + std::to_string(other) + "_";
            if (seen.rfind(theirs, 0) != 0 || seen.size() == theirs.size()
                || seen.find_first_not_of("0123456789", theirs.size()) != std::string::npos) {
                continue;
            }
            // Another changer may have come between the change and the lookup, so any count of
            // theirs will do. After change 5, changer 2 may see c2_5 but not c2_4, which would be
            // a lost change.
            valid = other != changer || std::stoi(seen.substr(theirs.size())) >= k;
        }
        if (!valid) {
            return "changer " + std::to_string(changer) + ", change " + std::to_string(k) + ": shared gave '"
                   + seen + "'";
        }
    }
    return "";
}

std::string CheckChanged(const std::string& bytes, int writers, int count, int changers, int rounds,
                         const std::string& eol)
{
    std::string fault = CheckEntries(bytes, writers, count, eol, true);
    if (!fault.empty()) {
        return fault;
    }
    std::string last;
    int shared = 0;
    for (std::size_t at = 0, end = 0; (end = bytes.find(eol, at)) != std::string::npos;
         at = end + eol.size()) {
        if (bytes.compare(at, end - at, "shared") == 0) {
            ++shared;
            const std::size_t value = end + eol.size();
            last = bytes.substr(value, bytes.find(eol, value) - value);
        }
    }
    // A change replaces the entry in place, so two would mean that it was appended beside the old
    // one, and none that it was lost.
    if (shared != 1) {
        return "shared is there " + std::to_string(shared) + " times";
    }
    if (!RenamesOverOpenFiles()) {
        return "no change can rewrite a store here";
    }
    // Whichever change came last overall was also its changer's last: with 50 rounds the value
    // must be c0_49, c1_49 or the like.
    for (int changer = 0; changer < changers; ++changer) {
        if (last == "c" + std::to_string(changer) + "_" + std::to_string(rounds - 1)) {
            return "";
        }
    }
    return "shared holds '" + last + "', no changer's last value";
}

std::string CheckFreshStore(const std::string& bytes, int fresh, const std::string& eol)
{
    // A write at an old offset beyond the end of an emptied file leaves a gap that reads as zeros.
    if (bytes.find('\0') != std::string::npos) {
        return "a NUL byte at " + std::to_string(bytes.find('\0'));
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0, end = 0; (end = bytes.find(eol, at)) != std::string::npos;
         at = end + eol.size()) {
        lines.push_back(bytes.substr(at, end - at));
    }
    int found = 0;
    // A last name without its value line, or a line without its end, is passed over: another
    // writer may be half way through an entry.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        int writer = 0;
        int index = 0;
        // Only this round's number counts: with fresh 3, a nuovo followed by 2 is left from an
        // earlier store and falls through to the fault below.
        if (lines[i] == "nuovo" && lines[i + 1] == std::to_string(fresh)) {
            ++found;
        } else if (!ParseName(lines[i], writer, index) || lines[i + 1] != "=" + lines[i]) {
            return "line " + std::to_string(i + 1) + " starts no whole entry: " + lines[i];
        }
    }
    return found == 1 ? "" : "nuovo is there " + std::to_string(found) + " times";
}
