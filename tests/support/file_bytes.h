// A file's bytes, read and written whole, exactly as they are, and filler
// of a given size. No GoogleTest: the fuzz target uses them too.
#ifndef FILESTESTO_TESTS_FILE_BYTES_H
#define FILESTESTO_TESTS_FILE_BYTES_H

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
// GetBytes on Windows, in support.cpp, which the programs that read files
// there link: windows.h is kept out of the tests' own units.
bool GetBytesSharingEverything(const std::filesystem::path& path, std::string& bytes);
#endif

// Whether the file could be read; its bytes in `bytes`.
// On Windows it opens the file as the store's own readers do, sharing it
// with a handle that may delete it (the one that a change or a group of
// changes holds), which the C runtime's opens do not share with.
inline bool GetBytes(const std::filesystem::path& path, std::string& bytes)
{
#ifdef _WIN32
    return GetBytesSharingEverything(path, bytes);
#else
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return file.is_open() && !file.bad();
#endif
}

// Makes the file hold exactly these bytes; whether it does.
inline bool PutBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}

// Exactly `size` bytes (more than 50) of lines of `fill` ending in eol, so
// that what follows starts at a chosen place in the file.
inline std::string Filler(std::size_t size, const std::string& eol = "\n", char fill = 'f')
{
    std::string text;
    while (text.size() + 50 <= size) {
        text += std::string(50 - eol.size(), fill) + eol;
    }
    const std::size_t rest = size - text.size();
    if (rest > eol.size()) {
        text += std::string(rest - eol.size(), fill) + eol;
    } else if (rest > 0) {
        text.replace(text.size() - 50, 50, std::string(50 + rest - eol.size(), fill) + eol);
    }
    return text;
}

#endif
