// The demonstration's last step: waiting for a key as the Windows command
// interpreter's PAUSE does.
#ifndef FILESTESTO_PAUSA_H
#define FILESTESTO_PAUSA_H

// On Windows, hands "PAUSE" to the command interpreter, which prints its
// prompt and waits for a key. Elsewhere, where the interpreter has no such
// command, does the same itself when standard input is a terminal: prints
// "Press any key to continue . . . ", waits for one key, with no Enter
// needed, takes every byte that key sent, and puts the terminal back as it
// was. When standard input is not
// a terminal it prints nothing and returns at once. Reports nothing.
void Pausa();

#endif
