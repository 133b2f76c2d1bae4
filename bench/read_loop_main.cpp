// The read() loop as a program of its own: read_loop FILE. Built twice: as
// it is, which links the C library alone, as grep and wc do; and with
// FILESTESTO_CXX_PROCESS, which holds the name in a std::string, so that the
// process loads and starts the C++ library, as every program of the store
// does: the floor of a whole lookup process.
#include "read_loop.h"

#include <cstdio>
#ifdef FILESTESTO_CXX_PROCESS
#include <string>
#endif

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
#ifdef FILESTESTO_CXX_PROCESS
    const std::string percorso = argv[1];
    return LeggiTutto(percorso.c_str()) >= 0 ? 0 : 1;
#else
    return LeggiTutto(argv[1]) >= 0 ? 0 : 1;
#endif
}
