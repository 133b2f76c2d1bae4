// The model of the lookups and changes; see change_model.h.
#include "change_model.h"

#include "support.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What a lookup of name gives in file: the text of the line after the
// first line equal to it, up to 198 characters; found says whether there
// was one.
std::string ModelLookup(const std::string& file, const std::string& name, bool& found)
{
    const std::vector<StoreLine> lines = StoreLines(file);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text == name) {
            found = true;
            return i + 1 < lines.size() ? lines[i + 1].text.substr(0, 198) : std::string();
        }
    }
    found = false;
    return {};
}

// What an append of the entry name, value does to file.
std::string ModelAppend(const std::string& file, const std::string& name, const std::string& value)
{
    const std::string entry = name + kEol + value + kEol;
    return file.empty() || file.back() == '\n' ? file + entry : file + kEol + entry;
}

// Whether a lookup can ever find name: no longer than 98 characters, and
// no line feed in it.
bool Findable(const std::string& name)
{
    return name.size() <= 98 && name.find('\n') == std::string::npos;
}

// What a change does to file, by its rules, written from them: every entry
// of name goes, and with a value the pair of name and value takes the place
// of the first, its lines ended as that entry's name line is, or is
// appended where there was none. Refused (nullopt) where an entry starts
// on a pair's value line, or where afterwards a sound name (the name line
// of a pair whose lookup gives that pair's value line) gives another value,
// or name does not give the new value (set) or is still found (unset).
std::optional<std::string> ModelChange(const std::string& file, const std::string& name,
                                       const std::string* value)
{
    std::string bom;
    std::vector<StoreLine> lines = StoreLines(file, &bom);
    std::vector<StoreLine> real = lines;
    if (!real.empty() && real.back().bytes.empty()) {
        real.pop_back(); // the empty line after a last line end is no line of a pair
    }
    std::vector<std::size_t> entries;
    for (std::size_t i = 0; Findable(name) && i < real.size(); ++i) {
        if (real[i].text == name) {
            entries.push_back(i);
            ++i; // the value line goes too
        }
    }
    if (entries.empty()) {
        return value != nullptr ? ModelAppend(file, name, *value) : file;
    }
    if (std::any_of(entries.begin(), entries.end(), [](std::size_t entry) { return entry % 2 == 1; })) {
        return std::nullopt; // an entry on a pair's value line
    }
    const std::string& ending = real[entries[0]].bytes;
    // The platform's line end where the name line has none.
    std::string eol = kEol;
    if (ending.size() >= 2 && ending.compare(ending.size() - 2, 2, "\r\n") == 0) {
        eol = "\r\n";
    } else if (!ending.empty() && ending.back() == '\n') {
        eol = "\n";
    }
    // A lookup gives the value already: the line after, or an empty text.
    if (value != nullptr && entries.size() == 1
        && (entries[0] + 1 < lines.size() ? lines[entries[0] + 1].text : std::string()) == *value) {
        return file; // already so: nothing is written
    }
    // The new file, and for each of its lines the old line it is (-1 for
    // the new pair's), so that "the same value line" is the same line.
    std::string out = bom;
    std::vector<long long> origin;
    for (std::size_t i = 0; i < real.size(); ++i) {
        if (std::find(entries.begin(), entries.end(), i) == entries.end()) {
            out += real[i].bytes;
            origin.push_back(static_cast<long long>(i));
            continue;
        }
        if (i == entries[0] && value != nullptr) {
            out.append(name).append(eol).append(*value).append(eol);
            origin.insert(origin.end(), {-1, -1});
        }
        ++i;
    }
    // Each text's first line, where lookups find it, before and after.
    const auto firsts = [](const std::vector<StoreLine>& all) {
        std::unordered_map<std::string, std::size_t> first;
        for (std::size_t i = 0; i < all.size(); ++i) {
            first.emplace(all[i].text, i);
        }
        return first;
    };
    const std::vector<StoreLine> outLines = StoreLines(out);
    const auto before = firsts(lines);
    const auto after = firsts(outLines);
    const auto valueAt = [](const std::vector<StoreLine>& all, std::size_t i) {
        return i + 1 < all.size() ? all[i + 1].text : std::string();
    };
    for (std::size_t k = 0; k < real.size(); k += 2) {
        const std::string& other = real[k].text;
        if (other == name || !Findable(other) || before.at(other) != k) {
            continue; // not a sound name other than this one
        }
        // Its value line: the old line after it, or none (an empty value).
        const auto now = after.find(other);
        const long long was = k + 1 < real.size() ? static_cast<long long>(k + 1) : -2;
        const long long is = now == after.end()                ? -3
                             : now->second + 1 < origin.size() ? origin[now->second + 1]
                                                               : -2;
        if (is != was) {
            return std::nullopt;
        }
    }
    // A value that ends in CR reads back without it after an LF, as put's do.
    const auto now = after.find(name);
    const std::string given = value != nullptr ? StoreLines(*value + eol)[0].text : std::string();
    if (value != nullptr ? now == after.end() || valueAt(outLines, now->second) != given
                         : now != after.end()) {
        return std::nullopt;
    }
    return out;
}
