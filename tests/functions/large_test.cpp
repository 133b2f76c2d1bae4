// Files and entries past 2 GiB. Built as a program of its own, only by the
// large presets, and labelled "large" in CTest: it needs about 7 GiB of
// memory and 3 GiB of disk, and skips itself where they are missing (which
// fails CI, where they are there).
#include "filesTesto.h"
#include "support.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class LargeFiles : public InTempFolder {};

#if defined(__linux__) && SIZE_MAX > 0xFFFFFFFFU
// Bytes of memory that the system can still hand out.
std::uintmax_t MemoryAvailable()
{
    std::ifstream info("/proc/meminfo");
    std::string key;
    std::uintmax_t kib = 0;
    while (info >> key >> kib) {
        if (key == "MemAvailable:") {
            return kib * 1024;
        }
        info.ignore(100, '\n');
    }
    return 0;
}
#endif

TEST_F(LargeFiles, EntryOverTwoGiBIsStoredWhole)
{
#if !defined(__linux__) || SIZE_MAX <= 0xFFFFFFFFU
    GTEST_SKIP()
        << "Linux's write stores at most 0x7ffff000 bytes a call; a 32-bit build holds no such entry";
#else
    // Past what one write stores, so that the entry takes two.
    constexpr std::size_t kValue = (std::size_t{1} << 31U) + 1000;
    constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30U;
    // The caller's text, the store's copy of it and the entry.
    if (MemoryAvailable() < 3 * kValue + kGiB || fs::space(".").available < kValue + kGiB) {
        GTEST_SKIP() << "needs 7 GiB of memory and 3 GiB of disk";
    }
    std::string value(kValue, 'v');
    value.back() = '!';
    CreaFile("s.txt");
    RegistraInt("prima", 1);
    RegistraString("grande", value.c_str());
    value.clear();
    value.shrink_to_fit();
    RegistraInt("dopo", 2);

    const std::uintmax_t expected =
        Lines({"prima", "1", "grande"}).size() + kValue + 1 + Lines({"dopo", "2"}).size();
    ASSERT_EQ(fs::file_size("s.txt"), expected);
    std::ifstream file("s.txt", std::ios::binary);
    file.seekg(-10, std::ios::end);
    std::string tail(10, '\0');
    file.read(&tail[0], 10);
    EXPECT_EQ(tail, "v!\n" + Lines({"dopo", "2"}));
    ApriFile("s.txt");
    EXPECT_EQ(std::string(LeggiString("grande")), std::string(198, 'v'));
#endif
}

} // namespace
