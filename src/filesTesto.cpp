#include "filesTesto.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

namespace {

// 4096 bytes, terminator included: room for any path Linux accepts
// (PATH_MAX). A longer name is refused rather than cut, since a cut name
// would silently point at another file.
constexpr std::size_t capienzaNomeFile = 4096;
// 98: a name line longer than this can never match.
constexpr std::size_t lunghezzaNome = 98;
// 198: the part of a value line that a lookup reads; the rest is ignored.
constexpr std::size_t lunghezzaValore = 198;
// 317: the longest "%f" text, that of -DBL_MAX, has 309 digits, a sign, a
// point and six decimals. No terminator is needed.
constexpr std::size_t capienzaNumero = 317;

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

// The value comes by value: every caller hands over a temporary.
// cppcheck-suppress passedByValue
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

// Numbers are written and read as "%d", "%f", strtol and strtod do in the C
// locale, whatever locale the host program has set, so that one store file
// means the same numbers in every program. Hence std::to_chars and
// std::from_chars, with the C rules for the parts they do not cover.

// Appends one number. The area fits the longest text of its kind; a text
// that did not fit whole would not be written at all.
template <typename... Formato>
void RegistraNumero(const char* nome, Formato... formato)
{
    char testo[capienzaNumero];
    const auto esito = std::to_chars(testo, testo + sizeof testo, formato...);
    if (esito.ec != std::errc()) {
        return;
    }
    Registra(nome, std::string(testo, esito.ptr));
}

// The white space of the C locale.
bool Spazio(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool CifraEsadecimale(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Skips leading white space and an optional sign; tells whether it was '-'.
bool Segno(const char*& p, const char* fine)
{
    while (p != fine && Spazio(*p)) {
        ++p;
    }
    if (p != fine && (*p == '+' || *p == '-')) {
        return *p++ == '-';
    }
    return false;
}

// "0x" or "0X" followed by what can start a hexadecimal number; "." and a
// digit after it only where fractions are allowed.
bool PrefissoEsadecimale(const char* p, const char* fine, bool frazione)
{
    if (fine - p < 3 || p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) {
        return false;
    }
    return CifraEsadecimale(p[2]) || (frazione && fine - p >= 4 && p[2] == '.' && CifraEsadecimale(p[3]));
}

// As strtol(testo, nullptr, 0), clamped to 32 bits.
std::int32_t ConvertiInt(const char* testo)
{
    const char* p = testo;
    const char* const fine = testo + std::strlen(testo);
    const bool negativo = Segno(p, fine);
    int base = 10;
    if (PrefissoEsadecimale(p, fine, false)) {
        base = 16;
        p += 2;
    } else if (p != fine && *p == '0') {
        base = 8;
    }
    // No digits leave modulo at 0. Past 2^31 only the sign matters.
    unsigned long long modulo = 0;
    if (std::from_chars(p, fine, modulo, base).ec == std::errc::result_out_of_range) {
        modulo = std::numeric_limits<unsigned long long>::max();
    }
    const unsigned long long limite = negativo ? 2147483648ULL : 2147483647ULL;
    const auto valore = static_cast<long long>(modulo < limite ? modulo : limite);
    return static_cast<std::int32_t>(negativo ? -valore : valore);
}

// The order of magnitude of a number text that from_chars found out of
// range: above zero it overflowed, below zero it underflowed. Decimal digits
// count 1 and hexadecimal ones 4, to match the exponent's base.
long long Ordine(const char* p, const char* fine, bool esadecimale)
{
    const long long passo = esadecimale ? 4 : 1;
    const auto cifra = [esadecimale](char c) {
        return esadecimale ? CifraEsadecimale(c) : (c >= '0' && c <= '9');
    };
    long long ordine = 0;
    bool significativa = false;
    for (; p != fine && cifra(*p); ++p) {
        significativa = significativa || *p != '0';
        ordine += significativa ? passo : 0;
    }
    if (p != fine && *p == '.') {
        for (++p; p != fine && cifra(*p); ++p) {
            significativa = significativa || *p != '0';
            ordine -= significativa ? 0 : passo;
        }
    }
    if (p != fine) {
        ++p; // the exponent mark: from_chars took it, so digits follow
        const bool negativo = Segno(p, fine);
        long long esponente = 0;
        // Capped far beyond any double's range, so it cannot overflow.
        for (; p != fine && *p >= '0' && *p <= '9' && esponente < 100000000; ++p) {
            esponente = esponente * 10 + (*p - '0');
        }
        ordine += negativo ? -esponente : esponente;
    }
    return ordine;
}

// As strtod(testo, nullptr).
double ConvertiDouble(const char* testo)
{
    const char* p = testo;
    const char* const fine = testo + std::strlen(testo);
    const bool negativo = Segno(p, fine);
    if (p == fine || *p == '+' || *p == '-') {
        return 0.0; // from_chars would take a second sign
    }
    const bool esadecimale = PrefissoEsadecimale(p, fine, true);
    if (esadecimale) {
        p += 2;
    }
    double valore = 0.0;
    const auto esito =
        std::from_chars(p, fine, valore, esadecimale ? std::chars_format::hex : std::chars_format::general);
    if (esito.ec == std::errc::invalid_argument) {
        return 0.0; // no number at all: the sign does not count either
    }
    if (esito.ec == std::errc::result_out_of_range) {
        valore = Ordine(p, esito.ptr, esadecimale) > 0 ? HUGE_VAL : 0.0;
    }
    return negativo ? -valore : valore;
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
    RegistraNumero(nome, valore);
}

void RegistraDouble(const char* nome, double valore)
{
    // Fixed notation with six decimals is exactly "%f".
    RegistraNumero(nome, valore, std::chars_format::fixed, 6);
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
    return ConvertiInt(valore);
}

double LeggiDouble(const char* nome)
{
    AreaValore valore;
    if (!Cerca(nome, valore)) {
        return 0.0;
    }
    return ConvertiDouble(valore);
}
