// The scan's speed and instructions in any build, with nothing but the
// store and the standard library, so that bench/run.py can build it with
// each compiler, standard library and optimisation level:
//
//   store_scan rapporto FILE NAME ROUNDS   as store_bench rapporto
//   store_scan conta FILE NAME N           N lookups, for callgrind
//   store_scan corsie                      the width in bytes of the
//                                          summaries' vectors (16, 32, 64)
//   store_scan larghezze                   the widths of every way in the
//                                          summaries' table, widest first
//   store_scan nucleo FILE NAME            the core's clock, the read()
//                                          loop's cycles per byte, and each
//                                          way's kernel alone (kernel.h)
//
// Built with the counters (FILESTESTO_CONTATORI), which cost one addition
// per full comparison, so that it can say which way the summaries took and
// FILESTESTO_LARGHEZZA in the environment can ask for a narrower one.
#include "filesTesto.h"
#include "kernel.h"
#include "ratio.h"
#include "riassunti.h"
#include "scansione.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "rapporto") == 0) {
        return Rapporto(argv[2], argv[3], std::stoi(argv[4]));
    }
    if (argc == 5 && std::strcmp(argv[1], "conta") == 0) {
        ApriFile(argv[2]);
        long trovati = 0;
        for (long i = 0, volte = std::stol(argv[4]); i < volte; ++i) {
            trovati += static_cast<long>(*LeggiString(argv[3]) != '\0');
        }
        return trovati >= 0 ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "nucleo") == 0) {
        return kernel::Misura(argv[2], argv[3]);
    }
    if (argc == 2 && std::strcmp(argv[1], "corsie") == 0) {
        std::printf("%zu\n", filesTesto::interno::LarghezzaScelta());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "larghezze") == 0) {
        for (const std::size_t larghezza : filesTesto::interno::Larghezze()) {
            std::printf("%zu\n", larghezza);
        }
        return 0;
    }
    std::fprintf(
        stderr,
        "usage: %s rapporto FILE NAME ROUNDS | conta FILE NAME N | nucleo FILE NAME | corsie | larghezze\n",
        argv[0]);
    return 2;
}
