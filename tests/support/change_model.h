// A model of the store's lookups and changes, written from their rules
// line by line, for the tests to hold the store's own to.
#ifndef FILESTESTO_TESTS_CHANGE_MODEL_H
#define FILESTESTO_TESTS_CHANGE_MODEL_H

#include <optional>
#include <string>

// What a lookup of name gives in file: the text of the line after the
// first line equal to it, up to 198 characters; found says whether there
// was one.
std::string ModelLookup(const std::string& file, const std::string& name, bool& found);

// What an append of the entry name, value does to file.
std::string ModelAppend(const std::string& file, const std::string& name, const std::string& value);

// Whether a lookup can ever find name: no longer than 98 characters, and
// no line feed in it.
bool Findable(const std::string& name);

// What a change does to file, by its rules: every entry of name goes, and
// with a value the pair of name and value takes the place of the first,
// its lines ended as that entry's name line is, or is appended where there
// was none. Refused (nullopt) where an entry starts on a pair's value
// line, or where afterwards a sound name (the name line of a pair whose
// lookup gives that pair's value line) gives another value, or name does
// not give the new value (set) or is still found (unset).
std::optional<std::string> ModelChange(const std::string& file, const std::string& name,
                                       const std::string* value);

#endif
