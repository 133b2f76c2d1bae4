// Runs the store's tests again inside a program that has switched to a
// locale with a decimal comma, as a host program of the library may do. The
// store's number texts must not change with it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale>
#include <stdexcept>

int main(int argc, char** argv)
{
    const char* const name = "it_IT.UTF-8";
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
