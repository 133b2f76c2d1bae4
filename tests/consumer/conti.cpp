/*
 * Round-trips an int, a double and a string through a freshly emptied store.
 */
#include "conti.h"

#include <filesTesto.h>

#include <cstring>

void Controlla(const char* file) throw(int)
{
    CreaFile(file);
    RegistraInt("numero", 42);
    RegistraDouble("reale", 0.5);
    RegistraString("testo", "ciao");
    ApriFile(file);
    if (LeggiInt("numero") != 42 || LeggiDouble("reale") != 0.5
        || std::strcmp(LeggiString("testo"), "ciao") != 0) {
        // 0.5 is exact in binary, so its comparison needs no tolerance.
        throw 1;
    }
}
