// The plainest lookup, the one model of the store's rules that the scan is
// compared with, and the benchmark's baseline: the same rules, one getline
// per line.
#ifndef FILESTESTO_TESTS_LINE_SCAN_H
#define FILESTESTO_TESTS_LINE_SCAN_H

#include <cstddef>
#include <cstring>
#include <fstream>
#include <limits>

// Reads into valore (room for massimo + 1) the line after the first line of
// the file equal to nome, up to massimo characters; false when there is
// none. A line longer than 98 characters never matches.
inline bool CercaRigaPerRiga(const char* percorso, const char* nome, char* valore, std::size_t massimo = 198)
{
    std::ifstream file(percorso);
    if (!file.is_open()) {
        return false;
    }
    const std::size_t lunghezza = std::strlen(nome);
    char riga[99];
    for (;;) {
        file.getline(riga, sizeof riga);
        if (file.bad()) {
            return false;
        }
        if (file.fail() && !file.eof()) {
            file.clear();
            file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            if (!file.good()) {
                return false;
            }
            continue;
        }
        const bool ultima = file.eof();
        const auto letti = static_cast<std::size_t>(file.gcount());
        const std::size_t lunghezzaRiga = ultima ? letti : letti - 1;
        if (lunghezzaRiga == lunghezza && std::memcmp(riga, nome, lunghezza) == 0) {
            if (ultima) {
                valore[0] = '\0';
                return true;
            }
            file.getline(valore, static_cast<std::streamsize>(massimo + 1));
            return !file.bad();
        }
        if (ultima) {
            return false;
        }
    }
}

#endif
