// std::to_chars and std::from_chars do not depend on the locale; the C
// rules that from_chars lacks (white space, '+', the base-0 prefixes, hex
// floats, the sign of an empty conversion) are added here. A standard
// library without them for doubles (__cpp_lib_to_chars unset, as in LLVM's
// libc++ 14) converts doubles with snprintf and strtod instead, in the C
// locale for the while.
#include "numeri.h"

#include "misure.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

// FILESTESTO_NUMERI_C takes the second way with any library, so that it is
// tested where from_chars has doubles too.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L && !defined(FILESTESTO_NUMERI_C)
#define FILESTESTO_CHARCONV_DOUBLE 1
#include <cmath>
#else
#include "piattaforma.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#ifdef _WIN32
#error "filesTesto needs std::from_chars and std::to_chars for double on Windows"
#endif
#endif

namespace filesTesto::interno {

namespace {

#ifndef FILESTESTO_CHARCONV_DOUBLE
// The C locale for this thread while the object lives, for the C
// library's conversions; then the thread's own again.
class LocaleC {
public:
    LocaleC() : prima_(UsaLocaleC()) {}
    ~LocaleC()
    {
        if (prima_ != locale_t{}) {
            RimettiLocale(prima_);
        }
    }
    LocaleC(const LocaleC&) = delete;
    LocaleC& operator=(const LocaleC&) = delete;

private:
    locale_t prima_;
};
#endif

// The text of std::to_chars with these arguments (the value, then any
// format). The area fits the longest text of either kind, so the text is
// always whole; were it not, nothing would be written.
template <typename... Argomenti>
std::string TestoDiToChars(Argomenti... argomenti)
{
    char testo[lunghezzaNumero];
    const auto esito = std::to_chars(testo, testo + sizeof testo, argomenti...);
    if (esito.ec != std::errc()) {
        return {};
    }
    return {testo, esito.ptr};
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

#ifdef FILESTESTO_CHARCONV_DOUBLE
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
#endif

} // namespace

std::string TestoInt(std::int32_t valore)
{
    return TestoDiToChars(valore);
}

std::string TestoDouble(double valore)
{
#ifdef FILESTESTO_CHARCONV_DOUBLE
    // Fixed notation with six decimals is exactly "%f".
    return TestoDiToChars(valore, std::chars_format::fixed, 6);
#else
    const LocaleC c;
    char testo[lunghezzaNumero + 1];
    const int lunghezza = std::snprintf(testo, sizeof testo, "%f", valore);
    if (lunghezza < 0 || static_cast<std::size_t>(lunghezza) >= sizeof testo) {
        return {};
    }
    return {testo, static_cast<std::size_t>(lunghezza)};
#endif
}

std::string TestoDoubleEsatto(double valore)
{
#ifdef FILESTESTO_CHARCONV_DOUBLE
    return TestoDiToChars(valore);
#else
    // The fewest significant digits that read back as the same double, as
    // to_chars gives them; 17 always do. A NaN reads back as no number
    // equals it, so it stops at 17.
    const LocaleC c;
    char testo[32];
    int lunghezza = 0;
    for (int cifre = 1; cifre <= 17; ++cifre) {
        lunghezza = std::snprintf(testo, sizeof testo, "%.*g", cifre, valore);
        if (lunghezza < 0 || static_cast<std::size_t>(lunghezza) >= sizeof testo) {
            return {};
        }
        if (std::strtod(testo, nullptr) == valore) {
            break;
        }
    }
    return {testo, static_cast<std::size_t>(lunghezza)};
#endif
}

std::int32_t ConvertiInt(const char* testo, bool& intero)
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
    const auto esito = std::from_chars(p, fine, modulo, base);
    if (esito.ec == std::errc::result_out_of_range) {
        modulo = std::numeric_limits<unsigned long long>::max();
    }
    const unsigned long long limite = negativo ? 2147483648ULL : 2147483647ULL;
    intero = esito.ec == std::errc() && esito.ptr == fine && modulo <= limite;
    const auto valore = static_cast<long long>(modulo < limite ? modulo : limite);
    return static_cast<std::int32_t>(negativo ? -valore : valore);
}

double ConvertiDouble(const char* testo, bool& intero)
{
    intero = false;
#ifndef FILESTESTO_CHARCONV_DOUBLE
    const LocaleC c;
    char* dopo = nullptr;
    errno = 0;
    const double valore = std::strtod(testo, &dopo);
    intero = dopo != testo && *dopo == '\0' && !(errno == ERANGE && std::isinf(valore));
    return valore;
#else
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
    const bool oltre = esito.ec == std::errc::result_out_of_range && Ordine(p, esito.ptr, esadecimale) > 0;
    if (esito.ec == std::errc::result_out_of_range) {
        valore = oltre ? HUGE_VAL : 0.0;
    }
    intero = esito.ptr == fine && !oltre;
    return negativo ? -valore : valore;
#endif
}

} // namespace filesTesto::interno
