// The POSIX primitives of the platform layer (see sistema.h), and the C
// locale for the number conversions. Empty on Windows, but for the header,
// which the drop-in takes in here for every unit after this one.

// 64-bit file offsets on 32-bit POSIX systems too, whatever the build
// defines, since these sources are also compiled into other programs: with
// 32-bit offsets, open fails on a store past 2 GiB. The headers read it, so
// it comes before all of them; the drop-in puts this unit first. No off_t
// crosses the primitives' interface.
#ifndef _WIN32
#undef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64 // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#endif

#include "sistema.h"

#ifndef _WIN32
#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filesTesto::interno {

namespace {

using sistema::chiuso;

// Retries a system call that a signal interrupted.
template <typename Chiamata>
auto Ripeti(Chiamata chiamata)
{
    for (;;) {
        const auto esito = chiamata();
        if (esito != -1 || errno != EINTR) {
            return esito;
        }
    }
}

// Opens without waiting: a FIFO with no reader, or as the read file with
// no writer, would block open for good. It changes nothing for a regular
// file. 0666, less the umask, as a stream creates files.
Descrittore Apri(const char* percorso, int modo)
{
    return Ripeti([&] { return ::open(percorso, modo | O_NONBLOCK | O_CLOEXEC, 0666); });
}

} // namespace

namespace sistema {

Descrittore ApriPerLeggere(const char* percorso)
{
    return Apri(percorso, O_RDONLY);
}

// Read as well as write, to look at the last byte; a file that may only be
// written is still appended to, as a stream would.
Descrittore ApriPerAccodare(const char* percorso, bool& leggibile)
{
    leggibile = true;
    const Descrittore file = Apri(percorso, O_RDWR | O_APPEND | O_CREAT);
    if (file != chiuso || errno != EACCES) {
        return file;
    }
    leggibile = false;
    return Apri(percorso, O_WRONLY | O_APPEND | O_CREAT);
}

// Not O_TRUNC: that would empty the file before the lock is held.
Descrittore ApriPerSvuotare(const char* percorso)
{
    return Apri(percorso, O_WRONLY | O_CREAT);
}

Tipo TipoDi(const char* percorso)
{
    struct stat stato {};
    if (::stat(percorso, &stato) != 0) {
        return Tipo::assente;
    }
    return S_ISREG(stato.st_mode) ? Tipo::regolare : Tipo::altro;
}

Stato Esamina(Descrittore file)
{
    struct stat stato {};
    const bool letto = ::fstat(file, &stato) == 0;
    return {letto, letto && S_ISREG(stato.st_mode), letto ? static_cast<long long>(stato.st_size) : 0};
}

bool Blocca(Descrittore file, bool esclusivo)
{
    return Ripeti([&] { return ::flock(file, esclusivo ? LOCK_EX : LOCK_SH); }) == 0;
}

// Closing the descriptor, which always follows at once, drops the lock: a
// call of its own would cost every append a system call.
void Sblocca(Descrittore /*file*/) {}

long long LeggiDa(Descrittore file, char* dove, std::size_t voluti)
{
    return Ripeti([&] { return ::read(file, dove, voluti); });
}

// Reads up to `quanti` bytes from the place `posto`; how many came, -1 on
// an error.
long long LeggiAl(Descrittore file, char* dove, std::size_t quanti, long long posto)
{
    return Ripeti([&] { return ::pread(file, dove, quanti, posto); });
}

// Writes at the end, whatever `posto` says: O_APPEND puts it there. One
// call stores at most about 2 GiB on Linux. How many bytes went in, 0 or
// less if none did.
long long Scrivi(Descrittore file, const char* dati, std::size_t quanti, long long /*posto*/)
{
    return Ripeti([&] { return ::write(file, dati, quanti); });
}

bool Taglia(Descrittore file, long long dimensione)
{
    return Ripeti([&] { return ::ftruncate(file, dimensione); }) == 0;
}

void Chiudi(Descrittore file)
{
    ::close(file);
}

} // namespace sistema

LocaleC::LocaleC() : prima_{}
{
    // Made once and kept: every conversion needs it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (c != locale_t{}) {
        prima_ = uselocale(c);
    }
}

LocaleC::~LocaleC()
{
    if (prima_ != locale_t{}) {
        uselocale(prima_);
    }
}

} // namespace filesTesto::interno
#endif
