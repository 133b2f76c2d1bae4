// Number texts of the store: written as "%d" and "%f" write them, read as
// strtol with base 0 and strtod read them, all in the C locale whatever
// locale the host program has set, so that one store file means the same
// numbers in every program.
#ifndef FILESTESTO_NUMERI_H
#define FILESTESTO_NUMERI_H

#include <cstdint>
#include <string>

namespace filesTesto::interno {

// The "%d" text of valore.
std::string TestoInt(std::int32_t valore);
// The "%f" text of valore: fixed notation, six decimals; inf, -inf, nan.
std::string TestoDouble(double valore);
// The shortest text of valore that strtod reads back as the same double
// (3.14, 0.1, 1e+300); inf, -inf, nan.
std::string TestoDoubleEsatto(double valore);

// As strtol(testo, nullptr, 0), clamped to the 32-bit range. `intero` tells
// whether testo is wholly such a number: a digit at least, nothing after
// the digits, and within the range.
std::int32_t ConvertiInt(const char* testo, bool& intero);
// As strtod(testo, nullptr). `intero` tells whether testo is wholly such a
// number: nothing after it, and not past the largest double.
double ConvertiDouble(const char* testo, bool& intero);

} // namespace filesTesto::interno

#endif
