#include "support.h"

#include "filesTesto.h"

#include <fstream>
#include <iterator>
#include <random>

void InTempFolder::SetUp()
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    do {
        folder_ = base / ("filesTesto-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(folder_));
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
}

void InTempFolder::TearDown()
{
    if (folder_.empty()) {
        return; // skipped before SetUp made one
    }
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder_, ignored);
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

void ReadFrom(const std::string& bytes)
{
    WriteBytes("r.txt", bytes);
    ApriFile("r.txt");
}

std::string Lines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += kEol;
    }
    return text;
}

std::string Filler(std::size_t size, const std::string& eol)
{
    std::string text;
    while (text.size() + 50 <= size) {
        text += std::string(50 - eol.size(), 'f') + eol;
    }
    const std::size_t rest = size - text.size();
    if (rest > eol.size()) {
        text += std::string(rest - eol.size(), 'f') + eol;
    } else if (rest > 0) {
        text.replace(text.size() - 50, 50, std::string(50 + rest - eol.size(), 'f') + eol);
    }
    return text;
}
