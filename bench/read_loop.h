// The floor for any scan: reading the file in 64 KiB blocks and doing
// nothing else, with the system's own call: read() on POSIX, ReadFile on
// Windows (under Wine too, where the store's reads are ReadFile calls).
#ifndef FILESTESTO_BENCH_READ_LOOP_H
#define FILESTESTO_BENCH_READ_LOOP_H

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

// Gives the bytes read, or -1 if the file cannot be opened.
inline long LeggiTutto(const char* percorso)
{
    static char blocco[65536];
    long totale = 0;
#ifdef _WIN32
    const HANDLE file =
        CreateFileA(percorso, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    for (DWORD letti = 0; ReadFile(file, blocco, sizeof blocco, &letti, nullptr) && letti > 0;) {
        totale += static_cast<long>(letti);
    }
    CloseHandle(file);
#else
    const int file = open(percorso, O_RDONLY | O_CLOEXEC);
    if (file == -1) {
        return -1;
    }
    for (ssize_t letti; (letti = read(file, blocco, sizeof blocco)) > 0;) {
        totale += letti;
    }
    close(file);
#endif
    return totale;
}

#endif
