// The platform unit's own rules, through its private header.
#include "piattaforma.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using filesTesto::interno::DopoIlTaglio;

TEST(Cut, TakesBackTheWritersBytesAndNeverMore)
{
    // A writer began at 100 bytes and wrote `written` of its entry before a
    // write failed; the file is now `now` bytes long.
    const struct {
        const char* what;
        long long now;
        std::size_t written;
        long long expected;
    } cases[] = {
        {"nothing else happened", 105, 5, 100},
        {"another program appended 8 bytes first", 113, 5, 108},
        {"nothing was written", 100, 0, 100},
        {"another program cut the file to 102 bytes", 102, 5, 100},
        {"another program emptied the file and wrote 3 bytes", 3, 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DopoIlTaglio(100, c.now, c.written), c.expected);
    }
}

} // namespace
