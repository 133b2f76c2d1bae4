// Runs the store's tests again inside a program that has switched to a
// locale with a decimal comma, as a host program of the library may do. The
// store's number texts must not change with it.
#include "filesTesto.h"
#include "support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h> // NOLINT(modernize-deprecated-headers): newlocale and uselocale are POSIX's
#include <locale>
#include <stdexcept>
#include <string>

namespace {

const char* const kItalian = "it_IT.UTF-8";

std::string Printed(double value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

class CallersLocale : public InTempFolder {};

// Where the store converts doubles with the C library, it sets the C locale
// for the while: the caller's own must be back after each call. Only those
// builds touch the locale at all: a standard library without from_chars
// for doubles (libc++ 14) and FILESTESTO_C_NUMBERS. In the others these
// tests cannot fail; CI's libcxx run and its plain-loop run, which sets
// FILESTESTO_C_NUMBERS, are the ones that check the restore.
TEST_F(CallersLocale, ProcessLocaleIsBackAfterTheStoresNumbers)
{
    CreaFile("s.txt");
    RegistraDouble("pi", 3.14);
    ApriFile("s.txt");
    EXPECT_EQ(LeggiDouble("pi"), 3.14);
    EXPECT_EQ(Printed(1.5), "1,5");
}

TEST_F(CallersLocale, ThreadLocaleIsBackAfterTheStoresNumbers)
{
    const locale_t italian = newlocale(LC_ALL_MASK, kItalian, locale_t{});
    ASSERT_NE(italian, locale_t{});
    // The process in the C locale, this thread in the Italian one.
    std::setlocale(LC_ALL, "C");
    const locale_t before = uselocale(italian);
    CreaFile("s.txt");
    RegistraDouble("pi", 3.14);
    ApriFile("s.txt");
    const double read = LeggiDouble("pi");
    const locale_t after = uselocale(before);
    std::setlocale(LC_ALL, kItalian);
    EXPECT_EQ(read, 3.14);
    EXPECT_EQ(after, italian);
    freelocale(italian);
}

} // namespace

int main(int argc, char** argv)
{
    const char* const name = kItalian;
    if (std::setlocale(LC_ALL, name) == nullptr) {
        std::fprintf(stderr, "locale %s is missing: generate it with localedef -i it_IT -f UTF-8\n", name);
        return 1;
    }
    try {
        std::locale::global(std::locale(name));
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "std::locale(%s): %s\n", name, error.what());
        return 1;
    }
    // Make sure the hazard is real here: the C library now writes a comma.
    char text[16];
    std::snprintf(text, sizeof text, "%f", 3.14);
    if (std::strcmp(text, "3,140000") != 0) {
        std::fprintf(stderr, "locale %s does not use a decimal comma (%s)\n", name, text);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
