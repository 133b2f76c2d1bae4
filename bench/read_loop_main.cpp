// The read() loop as a program of its own: read_loop FILE.
#include "read_loop.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    return LeggiTutto(argv[1]) >= 0 ? 0 : 1;
}
