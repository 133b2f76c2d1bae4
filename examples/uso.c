#include <filesTesto.h>
#include <stdio.h>

int main(void)
{
    CreaFile("prova.txt");
    if (UltimoEsito() != FILESTESTO_FATTO) { /* a missing folder, no permission... */
        fprintf(stderr, "%s\n", UltimoMessaggio());
        return 1;
    }
    RegistraInt("anno", 2009);
    RegistraDouble("pi_greco", 3.14);
    RegistraString("nominativo", "brondilo morvek");

    ApriFile("prova.txt");
    printf("%d %g %s\n", (int)LeggiInt("anno"), LeggiDouble("pi_greco"), LeggiString("nominativo"));

    /* A count that other processes, counting beside it, cannot come between. */
    IniziaModifiche();
    AggiornaInt("visite", LeggiInt("visite") + 1);
    ConcludiModifiche();
    if (UltimoEsito() != FILESTESTO_FATTO) {
        fprintf(stderr, "%s\n", UltimoMessaggio());
        return 1;
    }
    printf("%d\n", (int)LeggiInt("visite"));
    return 0;
}
