#include <cstdio>
#include <filesTesto.h>

int main()
{
    CreaFile("prova.txt"); // creates or empties it, and selects it for writing
    RegistraInt("anno", 2009);
    RegistraDouble("pi_greco", 3.14); // stored as 3.140000
    RegistraString("nominativo", "brondilo morvek");

    ApriFile("prova.txt"); // selects it for reading
    std::printf("%d %g %s\n", LeggiInt("anno"), LeggiDouble("pi_greco"), LeggiString("nominativo"));
    // A name that is not there gives 0, 0.0 and an empty text.
    std::printf("%d %g [%s]\n", LeggiInt("mese"), LeggiDouble("mese"), LeggiString("mese"));

    RiprendiFile("prova.txt"); // selects it for writing, and keeps what it holds
    RegistraInt("anno", 2010); // appended: the first entry of a name wins
    std::printf("%d\n", LeggiInt("anno"));
    AggiornaInt("anno", 2010); // its entries go, the new one in the first one's place
    CancellaVoce("pi_greco");  // every entry of it goes
    std::printf("%d %g\n", LeggiInt("anno"), LeggiDouble("pi_greco"));

    IniziaModifiche(); // several changes as one: no other process comes between them
    AggiornaInt("visite", LeggiInt("visite") + 1); // reads back what the group made
    AggiornaString("nominativo", "adelmo");
    ConcludiModifiche(); // one rewrite, or none; then the lock goes
    std::printf("%d %s\n", LeggiInt("visite"), LeggiString("nominativo"));
}
