#include "filesTesto.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

namespace {

// 4096 bytes, terminator included: room for any path Linux accepts
// (PATH_MAX). A longer name is refused rather than cut, since a cut name
// would silently point at another file.
constexpr std::size_t capienzaNomeFile = 4096;
// 98: a name line longer than this can never match.
constexpr std::size_t lunghezzaNome = 98;
// 198: the part of a value line that a lookup reads; the rest is ignored.
constexpr std::size_t lunghezzaValore = 198;
// 318 bytes, terminator included: the longest "%f" text, that of -DBL_MAX,
// has 309 digits, a sign, a point and six decimals, 317 characters.
constexpr std::size_t capienzaNumero = 318;

char nomeFileSalvataggio[capienzaNomeFile];
char nomeFileLettura[capienzaNomeFile];
// Holds the last value text that LeggiString found.
char buffer[200];
static_assert(sizeof buffer > lunghezzaValore, "a value text must fit in buffer");

using AreaValore = char[lunghezzaValore + 1];

// Copies nomeFile into area if it fits; otherwise empties the selection.
bool Seleziona(char (&area)[capienzaNomeFile], const char* nomeFile)
{
    const std::size_t lunghezza = std::strlen(nomeFile);
    if (lunghezza >= capienzaNomeFile) {
        area[0] = '\0';
        return false;
    }
    std::memcpy(area, nomeFile, lunghezza + 1);
    return true;
}

void Registra(const char* nome, std::string valore)
{
    if (nomeFileSalvataggio[0] == '\0') {
        return;
    }
    std::ofstream file(nomeFileSalvataggio, std::ios::app);
    file << nome << std::endl;
    file << valore << std::endl;
}

// Scans the read file from its start for the first line equal to nome and
// reads the line after it into valore. Returns false when no line matches or
// the file cannot be read.
bool Cerca(const char* nome, AreaValore& valore)
{
    if (nomeFileLettura[0] == '\0') {
        return false;
    }
    std::ifstream file(nomeFileLettura);
    if (!file.is_open()) {
        return false;
    }
    const std::size_t lunghezza = std::strlen(nome);
    char riga[lunghezzaNome + 1];
    for (;;) {
        file.getline(riga, sizeof riga);
        if (file.bad()) {
            return false;
        }
        if (file.fail() && !file.eof()) {
            // Longer than 98 characters: never a match. Skip the rest of it
            // so that the lines after it can still be found.
            file.clear();
            file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            if (!file.good()) {
                return false;
            }
            continue;
        }
        // A whole line. At the end of the file it has no line end, and after
        // a final line end it is the empty line that follows it.
        const bool ultima = file.eof();
        const auto letti = static_cast<std::size_t>(file.gcount());
        const std::size_t lunghezzaRiga = ultima ? letti : letti - 1;
        if (lunghezzaRiga == lunghezza && std::memcmp(riga, nome, lunghezza) == 0) {
            if (ultima) {
                valore[0] = '\0';
                return true;
            }
            // A longer value line sets failbit but leaves its first 198
            // characters in valore, which is what the lookup gives.
            file.getline(valore, sizeof valore);
            return !file.bad();
        }
        if (ultima) {
            return false;
        }
    }
}

// Formats one number into an area that fits the longest text of its kind,
// then appends it. A text that did not fit whole is not written at all.
template <typename T>
void RegistraNumero(const char* nome, const char* formato, T valore)
{
    char testo[capienzaNumero];
    const int lunghezza = std::snprintf(testo, sizeof testo, formato, valore);
    if (lunghezza < 0 || static_cast<std::size_t>(lunghezza) >= sizeof testo) {
        return;
    }
    Registra(nome, std::string(testo, static_cast<std::size_t>(lunghezza)));
}

} // namespace

void CreaFile(const char* nomeFile)
{
    if (!Seleziona(nomeFileSalvataggio, nomeFile)) {
        return;
    }
    // Opening with truncation creates or empties the file; nothing is
    // written. The name stays selected even if this fails.
    const std::ofstream file(nomeFileSalvataggio, std::ios::out | std::ios::trunc);
}

void ApriFile(const char* nomeFile)
{
    Seleziona(nomeFileLettura, nomeFile);
}

void RegistraInt(const char* nome, std::int32_t valore)
{
    RegistraNumero(nome, "%d", static_cast<int>(valore));
}

void RegistraDouble(const char* nome, double valore)
{
    RegistraNumero(nome, "%f", valore);
}

void RegistraString(const char* nome, const char* valore)
{
    Registra(nome, std::string(valore));
}

const char* LeggiString(const char* nome)
{
    // Not found must not touch buffer, which may still hold a text that an
    // earlier call returned.
    static const char vuoto[1] = "";
    AreaValore valore;
    if (!Cerca(nome, valore)) {
        return vuoto;
    }
    std::memcpy(buffer, valore, std::strlen(valore) + 1);
    return buffer;
}

std::int32_t LeggiInt(const char* nome)
{
    AreaValore valore;
    if (!Cerca(nome, valore)) {
        return 0;
    }
    // strtol saturates at the range of long, which may be 64 bits wide.
    const long numero = std::strtol(valore, nullptr, 0);
    if (numero > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (numero < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(numero);
}

double LeggiDouble(const char* nome)
{
    AreaValore valore;
    if (!Cerca(nome, valore)) {
        return 0.0;
    }
    return std::strtod(valore, nullptr);
}
