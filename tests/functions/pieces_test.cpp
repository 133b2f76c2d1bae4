// Entries longer than what one write is asked to store. Built into the
// small window's tests, where on Windows that is 1000 bytes rather than
// 1 GiB: each later write must go on where the one before it stopped.
#include "filesTesto.h"
#include "support.h"

#include <string>

namespace {

class LongEntries : public InTempFolder {};

TEST_F(LongEntries, AreWrittenWholeInPieces)
{
    // A value whose every stretch differs from the others, so that a piece
    // written at another place shows.
    std::string value;
    for (int i = 0; value.size() < 5500; ++i) {
        value += std::to_string(i) + ' ';
    }
    CreaFile("s.txt");
    RegistraString("a", "1");
    RegistraString("lungo", value.c_str());
    RegistraInt("b", 2);
    EXPECT_EQ(ReadBytes("s.txt"), Lines({"a", "1", "lungo", value, "b", "2"}));
}

} // namespace
