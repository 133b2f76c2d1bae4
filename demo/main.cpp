// Shows the store at work: writes four entries, reads three back and prints
// them, then waits for a key: on Windows through the command interpreter's
// PAUSE, elsewhere by itself when standard input is a terminal.
#include "filesTesto.h"
#include "pausa.h"

#include <iostream>
#include <string>

int main()
{
    const char* const nomeFile = "h:\\prova.txt";

    CreaFile(nomeFile);
    RegistraInt("anno", 2009);
    RegistraInt("mese", 1);
    RegistraDouble("pi_greco", 3.14);
    RegistraString("nominativo", "brondilo morvek");

    ApriFile(nomeFile);
    std::cout << "mese riletto: " << LeggiInt("mese") << std::endl;
    // The store's text area is overwritten by the next lookup: copy it now.
    const std::string nominativo = LeggiString("nominativo");
    std::cout << "nominativo: " << nominativo << std::endl;
    std::cout << "pi: " << LeggiDouble("pi_greco") << std::endl;

    // PAUSE on Windows; its stand-in elsewhere.
    Pausa();
    return 0;
}
