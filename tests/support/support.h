// Shared test helpers: a fresh temporary folder per test and raw file access.
#ifndef FILESTESTO_TESTS_SUPPORT_H
#define FILESTESTO_TESTS_SUPPORT_H

#include "file_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

// The line end that a text-mode stream writes on this platform.
#ifdef _WIN32
inline const std::string kEol = "\r\n";
#else
inline const std::string kEol = "\n";
#endif

// Runs each test inside a new temporary folder, made the current directory,
// so that relative file names stay inside it. The store's selections are
// process-wide, so every test selects the files it uses itself.
class InTempFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

// The system's words for an error, as the store's messages give them:
// strerror's for the errno value `posix` on POSIX, FormatMessage's for the
// code `windows` on Windows (2: ERROR_FILE_NOT_FOUND, 3:
// ERROR_PATH_NOT_FOUND, 5: ERROR_ACCESS_DENIED).
std::string SystemWords(int posix, unsigned long windows);

// GetBytes and PutBytes, each a failure of the test where it fails.
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// Writes r.txt with exactly these bytes and selects it as the read file.
void ReadFrom(const std::string& bytes);
// The store file that the demonstration writes, as the store writes it.
std::string DemoStore();
// Each line followed by `eol`: by default the platform's line end, as the
// store writes them.
std::string Lines(std::initializer_list<std::string> lines, const std::string& eol = kEol);

// A line of a store file: its bytes, its line end included, and its text.
struct StoreLine {
    std::string bytes;
    std::string text;
};
// A store file's lines by the lookups' rules, written here apart from the
// store's code: a UTF-8 byte-order mark at the start is no part of the
// first line (it goes to `bom`, where given); a line ends at LF, and one CR
// before it is no part of its text; the bytes after the last LF are the
// last line, even when there are none.
std::vector<StoreLine> StoreLines(const std::string& file, std::string* bom = nullptr);
// The texts of those lines: after a final LF, the last is empty.
std::vector<std::string> StoreTexts(const std::string& file);

#endif
