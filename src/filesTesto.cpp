#include "filesTesto.h"

#include <algorithm>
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

// The scan reads the file through the stream, in text mode. It starts with
// what one read of the stream's own buffer brings, so that a small file, or
// an entry near the start, costs a single read as a line-by-line scan does.
// Then it reads blocks that end at multiples of 65536 bytes: large enough
// that reading costs about what the file's size costs, small enough to stay
// in the processor's cache.
constexpr std::size_t dimensioneBlocco = 65536;
// The search marks candidate places one stretch of this size at a time.
constexpr std::size_t dimensioneTratto = 4096;

// The scan's window: up to 99 bytes carried over from the previous block (a
// match may start in them), one block, and the line end that closes the
// last line of the file.
char blocco[lunghezzaNome + 1 + dimensioneBlocco + 1];

// Marks in candidato each of the first quanti places of testo where the
// first, the last and the last but one byte of modello are found. The loop
// has no branches, so compilers vectorise it, the more so when quanti is a
// constant.
inline void SegnaCandidati(const char* testo, std::size_t quanti, const char* modello, std::size_t m,
                           unsigned char* candidato)
{
    const char primo = modello[0];
    const char penultimo = modello[m - 2];
    const char ultimo = modello[m - 1];
    for (std::size_t i = 0; i < quanti; ++i) {
        candidato[i] = static_cast<unsigned char>(static_cast<int>(testo[i] == primo)
                                                  & static_cast<int>(testo[i + m - 2] == penultimo)
                                                  & static_cast<int>(testo[i + m - 1] == ultimo));
    }
}

// The first place in testo[0, n) where the m bytes of modello are found, or
// nullptr.
const char* CercaModello(const char* testo, std::size_t n, const char* modello, std::size_t m)
{
    if (n < m) {
        return nullptr;
    }
    const std::size_t inizi = n - m + 1;
    unsigned char candidato[dimensioneTratto];
    for (std::size_t base = 0; base < inizi; base += dimensioneTratto) {
        const char* const tratto = testo + base;
        const bool intero = inizi - base >= dimensioneTratto;
        const std::size_t quanti = intero ? dimensioneTratto : inizi - base;
        if (intero) {
            SegnaCandidati(tratto, dimensioneTratto, modello, m, candidato);
        } else {
            SegnaCandidati(tratto, quanti, modello, m, candidato);
        }
        const unsigned char* c = candidato;
        const unsigned char* const fine = candidato + quanti;
        while ((c = static_cast<const unsigned char*>(std::memchr(c, 1, static_cast<std::size_t>(fine - c))))
               != nullptr) {
            const char* const posto = tratto + (c - candidato);
            if (std::memcmp(posto, modello, m) == 0) {
                return posto;
            }
            ++c;
        }
    }
    return nullptr;
}

// Reads into blocco + inizio either what one read of the stream's own
// buffer brings (subito), or a block of `quanti` bytes, which the stream
// reads straight into blocco. At the end of the file a line end is added, to
// close the last line. Gives the window's size.
std::size_t LeggiBlocco(std::filebuf& file, std::size_t inizio, std::size_t quanti, bool subito, bool& fine)
{
    using Tratti = std::filebuf::traits_type;
    const auto massimo = static_cast<std::streamsize>(quanti);
    std::streamsize presi = 0;
    if (subito) {
        fine = Tratti::eq_int_type(file.sgetc(), Tratti::eof());
        if (!fine) {
            const std::streamsize pronti = file.in_avail();
            presi = file.sgetn(blocco + inizio, pronti > 0 && pronti < massimo ? pronti : massimo);
        }
    } else {
        presi = file.sgetn(blocco + inizio, massimo);
        fine = presi < massimo;
    }
    std::size_t n = inizio + static_cast<std::size_t>(presi);
    if (fine) {
        blocco[n++] = '\n';
    }
    return n;
}

// The scan proper, on an open file; see Cerca.
bool Scandisci(std::filebuf& file, const char* modello, std::size_t m, AreaValore& valore)
{
    blocco[0] = '\n';
    std::size_t tenuti = 1;
    std::size_t letti = 0;
    bool fine = false;
    const char* trovato = nullptr;
    std::size_t n = 0;
    for (;;) {
        n = LeggiBlocco(file, tenuti, dimensioneBlocco - letti % dimensioneBlocco, letti == 0, fine);
        trovato = CercaModello(blocco, n, modello, m);
        if (trovato != nullptr || fine) {
            break;
        }
        // A match may start in the last m - 1 bytes: keep them, or the
        // whole window if a first short read brought fewer.
        letti += n - tenuti;
        tenuti = n < m - 1 ? n : m - 1;
        std::memmove(blocco, blocco + n - tenuti, tenuti);
    }
    if (trovato == nullptr) {
        return false;
    }

    // The value line, which may go on in the blocks that follow.
    const char* p = trovato + m;
    std::size_t copiati = 0;
    for (;;) {
        const std::size_t disponibili = static_cast<std::size_t>(blocco + n - p);
        const std::size_t massimo = lunghezzaValore - copiati;
        const std::size_t utili = disponibili < massimo ? disponibili : massimo;
        const void* const capo = std::memchr(p, '\n', utili);
        const std::size_t presi =
            capo != nullptr ? static_cast<std::size_t>(static_cast<const char*>(capo) - p) : utili;
        std::memcpy(valore + copiati, p, presi);
        copiati += presi;
        if (capo != nullptr || copiati == lunghezzaValore || fine) {
            break;
        }
        n = LeggiBlocco(file, 0, dimensioneBlocco, true, fine);
        p = blocco;
    }
    valore[copiati] = '\0';
    return true;
}

// Scans the read file from its start for the first line equal to nome and
// reads the line after it, up to 198 characters, into valore. Returns false
// when no line matches or the file cannot be read.
//
// A whole line equal to nome is nome framed by line ends. So the scan looks
// for that framed text in the file with a line end put before its start and
// after its end: the first and last lines are then framed like any other,
// and a file that ends with a line end ends with an empty line. A line
// longer than 98 characters can never equal a name that may match.
bool Cerca(const char* nome, AreaValore& valore)
{
    const std::size_t lunghezza = std::strlen(nome);
    if (nomeFileLettura[0] == '\0' || lunghezza > lunghezzaNome || std::strchr(nome, '\n') != nullptr) {
        return false;
    }
    // The name framed by line ends; not a C text.
    char modello[lunghezzaNome + 2];
    modello[0] = '\n';
    std::copy_n(nome, lunghezza, modello + 1);
    modello[lunghezza + 1] = '\n';

    // The file's stream buffer alone: the scan needs none of a stream's
    // formatting state, which costs more to set up than a small file does to
    // read.
    std::filebuf file;
    if (file.open(nomeFileLettura, std::ios::in) == nullptr) {
        return false;
    }
    try {
        return Scandisci(file, modello, lunghezza + 2, valore);
    } catch (const std::ios_base::failure&) {
        // How libstdc++ reports a read error, such as reading a folder.
        return false;
    }
}

// Numbers are written and read as "%d", "%f", strtol and strtod do in the C
// locale, whatever locale the host program has set, so that one store file
// means the same numbers in every program. Hence std::to_chars and
// std::from_chars, with the C rules for the parts they do not cover.

// Appends one number, formatted by std::to_chars with these arguments (the
// value, then any format). The area fits the longest text of its kind; a
// text that did not fit whole would not be written at all.
template <typename... Argomenti>
void RegistraNumero(const char* nome, Argomenti... argomenti)
{
    char testo[capienzaNumero];
    const auto esito = std::to_chars(testo, testo + sizeof testo, argomenti...);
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
