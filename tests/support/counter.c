/* A C program that counts in a store shared with other processes:
 *
 *   counter FILE
 *       reads the whole number n in FILE and writes back n + 1, inside a
 *       group of changes, so that no other process comes between the read
 *       and the write; exits with the code of the last call that did not
 *       tell FILESTESTO_FATTO (10 plus it, so that a failure never reads as
 *       a count), or 0.
 *
 * Side by side, any number of them count one each: the tests of groups
 * on POSIX, and tests/windows/check.sh under Wine. */
#include "filesTesto.h"

static int Esito(void)
{
    return UltimoEsito() == FILESTESTO_FATTO ? 0 : 10 + UltimoEsito();
}

int main(int argc, char** argv)
{
    int32_t n;
    if (argc != 2) {
        return 2;
    }
    RiprendiFile(argv[1]);
    ApriFile(argv[1]);
    IniziaModifiche();
    if (Esito() != 0) {
        return Esito();
    }
    n = LeggiInt("n");
    if (UltimoEsito() != FILESTESTO_FATTO && UltimoEsito() != FILESTESTO_ASSENTE) {
        return Esito();
    }
    AggiornaInt("n", n + 1);
    if (Esito() != 0) {
        return Esito();
    }
    ConcludiModifiche();
    return Esito();
}
