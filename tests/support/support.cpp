/*
 * Gives each test a folder of its own, and the means to write, read and take apart store files in
 * it. SetUp makes the new folder the current one, which is where relative names such as r.txt then
 * land, and TearDown goes back before deleting it. StoreLines splits a file's bytes at its line
 * ends, and StoreTexts keeps just the text of each piece.
 */
#include "support.h"

#include "filesTesto.h"

#include <algorithm>
#include <cstring>
#include <random>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

void InTempFolder::SetUp()
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name is already taken, and another number is drawn;
    // other errors throw, so they cannot keep the loop going.
    do {
        folder_ = base / ("filesTesto-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(folder_));
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
}

void InTempFolder::TearDown()
{
    // A test that failed inside a group of changes leaves none open for the
    // next test of this process.
    AnnullaModifiche();
    if (folder_.empty()) {
        return; // skipped before SetUp made one
    }
    // Leaves the folder before removing it: Windows does not delete a current directory, and the
    // next SetUp needs one that exists.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    // Gives the owner's rights back in case a test took them away, since a folder without write
    // permission cannot be emptied. Errors go to ignored, so cleaning up does not throw.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder_, ignored);
}

std::string SystemWords(int posix, unsigned long windows)
{
#ifdef _WIN32
    (void)posix;
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  windows, 0, text, sizeof text, nullptr);
    // The system's messages end in a line break, which is cut off here; if FormatMessageA fails,
    // length is 0 and the result is empty.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) {
        --length;
    }
    return {text, length};
#else
    (void)windows;
    return std::strerror(posix); // NOLINT(concurrency-mt-unsafe): the tests' own thread
#endif
}

#ifdef _WIN32
bool GetBytesSharingEverything(const std::filesystem::path& path, std::string& bytes)
{
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bytes.clear();
    char chunk[65536];
    DWORD read = 0;
    bool fine = true;
    // A successful read of 0 bytes is the end of the file and leaves fine true; a failed read ends
    // the loop with fine false.
    while ((fine = (ReadFile(file, chunk, sizeof chunk, &read, nullptr) != 0)) && read > 0) {
        bytes.append(chunk, read);
    }
    CloseHandle(file);
    return fine;
}
#endif

std::string ReadBytes(const std::filesystem::path& path)
{
    std::string bytes;
    // EXPECT, because ASSERT cannot be used in a function that returns a value; after a failure
    // the caller goes on with whatever bytes holds.
    EXPECT_TRUE(GetBytes(path, bytes)) << path;
    return bytes;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // ASSERT returns from this function alone, so a caller such as ReadFrom still runs its next
    // line.
    ASSERT_TRUE(PutBytes(path, bytes)) << path;
}

void ReadFrom(const std::string& bytes)
{
    WriteBytes("r.txt", bytes);
    ApriFile("r.txt");
}

std::string DemoStore()
{
    return Lines({"anno", "2009", "mese", "1", "pi_greco", "3.140000", "nominativo", "brondilo morvek"});
}

std::string Lines(std::initializer_list<std::string> lines, const std::string& eol)
{
    std::string text;
    for (const auto& line : lines) {
        text.append(line).append(eol);
    }
    return text;
}

std::vector<StoreLine> StoreLines(const std::string& file, std::string* bom)
{
    const std::string mark = "\xEF\xBB\xBF";
    const std::size_t start = file.compare(0, mark.size(), mark) == 0 ? mark.size() : 0;
    if (bom != nullptr) {
        *bom = file.substr(0, start);
    }
    std::vector<StoreLine> lines;
    // "a\r\nb" gives {"a\r\n", "a"} and then {"b", "b"}; "a\n" gives {"a\n", "a"} and an empty
    // last line, so the result holds at least one line even for an empty file.
    for (std::size_t at = start;;) {
        const std::size_t lf = file.find('\n', at);
        if (lf == std::string::npos) {
            // With no LF after it, a CR at the very end stays in the text.
            lines.push_back({file.substr(at), file.substr(at)});
            return lines;
        }
        std::string text = file.substr(at, lf - at);
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        lines.push_back({file.substr(at, lf + 1 - at), text});
        at = lf + 1;
    }
}

std::vector<std::string> StoreTexts(const std::string& file)
{
    const std::vector<StoreLine> lines = StoreLines(file);
    std::vector<std::string> texts(lines.size());
    std::transform(lines.begin(), lines.end(), texts.begin(),
                   [](const StoreLine& line) { return line.text; });
    return texts;
}
