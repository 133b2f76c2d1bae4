// The lines of a store file as lookups see them, for the parts that read a
// store line by line or need its marks: the lookup's window and the
// command's list. (The change finds its entries with the lookup's scan.) A line ends at LF, and one CR right
// before that LF is not part of it; a UTF-8 byte-order mark at the very
// start of the file is not part of the first line; the bytes after the
// last LF are the last line, even when there are none, and keep a CR at
// their end. A line equal to a name, and the line after it, make one entry
// of that name.
#ifndef FILESTESTO_RIGHE_H
#define FILESTESTO_RIGHE_H

#include <cstddef>
#include <string_view>

namespace filesTesto::interno {

// The UTF-8 byte-order mark, which some editors put before a file's first
// line.
constexpr char marcaBOM[] = "\xEF\xBB\xBF";
constexpr std::size_t lunghezzaBOM = sizeof marcaBOM - 1;

// The text of a line from its bytes before its LF, `chiusa`, or before the
// file's end: without one CR right before the LF.
inline std::string_view TestoDellaRiga(std::string_view byte, bool chiusa)
{
    if (chiusa && !byte.empty() && byte.back() == '\r') {
        byte.remove_suffix(1);
    }
    return byte;
}

// Calls riga(text, ultima) for each line of the bytes of a whole file; see
// above. ultima tells the last call.
template <typename Riga>
void PerOgniRiga(std::string_view byte, Riga riga)
{
    if (byte.substr(0, lunghezzaBOM) == marcaBOM) {
        byte.remove_prefix(lunghezzaBOM);
    }
    for (;;) {
        const std::size_t capo = byte.find('\n');
        if (capo == std::string_view::npos) {
            riga(TestoDellaRiga(byte, false), true);
            return;
        }
        riga(TestoDellaRiga(byte.substr(0, capo), true), false);
        byte.remove_prefix(capo + 1);
    }
}

} // namespace filesTesto::interno

#endif
