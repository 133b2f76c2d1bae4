// The floor for any scan: reading the file with read() in 64 KiB blocks and
// doing nothing else.
#ifndef FILESTESTO_BENCH_READ_LOOP_H
#define FILESTESTO_BENCH_READ_LOOP_H

#include <fcntl.h>
#include <unistd.h>

// Gives the bytes read, or -1 if the file cannot be opened.
inline long LeggiTutto(const char* percorso)
{
    static char blocco[65536];
    const int file = open(percorso, O_RDONLY | O_CLOEXEC);
    if (file == -1) {
        return -1;
    }
    long totale = 0;
    for (ssize_t letti; (letti = read(file, blocco, sizeof blocco)) > 0;) {
        totale += letti;
    }
    close(file);
    return totale;
}

#endif
