// The platform layer's primitives take 64-bit offsets: as in its own unit,
// the headers must read this first.
#ifndef _WIN32
#undef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64 // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#endif

#include "renames.h"

#include "sistema.h"

#include <cstdio>
#include <initializer_list>

bool RenamesOverOpenFiles()
{
    namespace sistema = filesTesto::interno::sistema;
    static const bool renames = [] {
        for (const char* name : {"rename-old.txt", "rename-new.txt"}) {
            if (std::FILE* const file = std::fopen(name, "w")) {
                std::fclose(file);
            }
        }
        // Opened as a change opens the store, with the new file put at its
        // name as a change puts it.
        const auto open = sistema::ApriPerCambiare("rename-old.txt", false);
        const bool done =
            open != sistema::chiuso && sistema::Rinomina("rename-new.txt", "rename-old.txt", open);
        if (open != sistema::chiuso) {
            sistema::Chiudi(open);
        }
        std::remove("rename-old.txt");
        std::remove("rename-new.txt");
        return done;
    }();
    return renames;
}
