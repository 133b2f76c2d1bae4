// The count of a text's line feeds, eight bytes at a time, against the
// count a byte at a time: LFs at every place of a word, runs long enough
// that a word's byte sums would overflow, and the bytes beside an LF.
#include "righe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>

namespace {

using filesTesto::interno::ContaCapi;

TEST(LineFeeds, CountedAsOneByOne)
{
    std::mt19937 random(3); // NOLINT(cert-msc32-c,cert-msc51-cpp): fixed, so that a failure repeats
    const std::string nearLf = {'\n', '\x0a' ^ '\x80', '\x0b', '\x09', '\0', '\xff', 'a'};
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{2039},
          std::size_t{2040}, std::size_t{2041}, std::size_t{70000}}) {
        for (const int density : {0, 1, 50, 100}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(density) + "% LFs");
            std::string text(size, 'x');
            std::generate(text.begin(), text.end(), [&] {
                return static_cast<int>(random() % 100) < density
                           ? '\n'
                           : nearLf[1 + random() % (nearLf.size() - 1)];
            });
            EXPECT_EQ(ContaCapi(text), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        }
    }
}

} // namespace
