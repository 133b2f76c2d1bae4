// The plainest lookup, the model of the store's rules that the scan's tests
// compare it with, and the benchmark's baseline: the same rules, one getline
// per line. The fuzz target has a model of its own, over a string rather
// than a file, so that it needs no stream and checks every input fast.
#ifndef FILESTESTO_TESTS_LINE_SCAN_H
#define FILESTESTO_TESTS_LINE_SCAN_H

#include <cstddef>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

// Reads into valore (room for massimo + 1) the line after the first line of
// the file equal to nome, up to massimo characters; false when there is
// none. A line ends at LF, and a CR right before that LF is not part of it;
// a UTF-8 byte-order mark at the file's start is not part of the first
// line. A line longer than 98 characters never matches.
inline bool CercaRigaPerRiga(const char* percorso, const char* nome, char* valore, std::size_t massimo = 198)
{
    std::ifstream file(percorso, std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    char bom[3] = {};
    if (!file.read(bom, sizeof bom) || std::memcmp(bom, "\xEF\xBB\xBF", sizeof bom) != 0) {
        file.clear();
        file.seekg(0);
    }
    const std::size_t lunghezza = std::strlen(nome);
    // 98 characters, a CR and the terminator.
    char riga[100];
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
        std::size_t lunghezzaRiga = ultima ? letti : letti - 1;
        if (!ultima && lunghezzaRiga > 0 && riga[lunghezzaRiga - 1] == '\r') {
            --lunghezzaRiga;
        }
        if (lunghezzaRiga <= 98 && lunghezzaRiga == lunghezza && std::memcmp(riga, nome, lunghezza) == 0) {
            if (ultima) {
                valore[0] = '\0';
                return true;
            }
            // One character more than the value's room, for the CR.
            std::string riga2(massimo + 2, '\0');
            file.getline(&riga2[0], static_cast<std::streamsize>(massimo + 2));
            if (file.bad()) {
                return false;
            }
            const auto presi = static_cast<std::size_t>(file.gcount());
            std::size_t n = presi; // the file's end closed the line
            if (!file.eof() && file.fail()) {
                n = massimo + 1; // a longer line
            } else if (!file.eof()) {
                n = presi - 1; // the LF
                if (n > 0 && riga2[n - 1] == '\r') {
                    --n;
                }
            }
            n = n < massimo ? n : massimo;
            std::memcpy(valore, riga2.data(), n);
            valore[n] = '\0';
            return true;
        }
        if (ultima) {
            return false;
        }
    }
}

#endif
