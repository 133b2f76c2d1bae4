// One lookup as a program of its own, the store's counterpart of grep in
// the benchmark's whole-process timings: store_lookup FILE NAME prints the
// value.
#include "filesTesto.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE NAME\n", argv[0]);
        return 2;
    }
    ApriFile(argv[1]);
    return std::puts(LeggiString(argv[2])) >= 0 ? 0 : 1;
}
