// Writes one value of each kind and reads them back; exits 1 on a mismatch.
#include "conti.h"

#include <filesTesto.h>

#include <cstdio>

// The builds give the package's version: CMake's always, pkg-config's
// where CI passes it.
#ifdef PACKAGE_VERSION_MAJOR
static_assert(FILESTESTO_VERSION_MAJOR == PACKAGE_VERSION_MAJOR
                  && FILESTESTO_VERSION_MINOR == PACKAGE_VERSION_MINOR
                  && FILESTESTO_VERSION_PATCH == PACKAGE_VERSION_PATCH,
              "the header's version differs from the package's");
#endif

int main()
{
    bool ok = true;
    try {
        Controlla("consumer.txt");
    } catch (int) {
        ok = false;
    }
    std::puts(ok ? "consumer: ok" : "consumer: values differ");
    std::remove("consumer.txt");
    return ok ? 0 : 1;
}
