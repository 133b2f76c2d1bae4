// The POSIX primitives of the platform layer, as sistema.h declares them,
// and the C locale for the number conversions. Taken in by sistema.h alone;
// nothing on Windows.
#ifndef FILESTESTO_SISTEMA_POSIX_H
#define FILESTESTO_SISTEMA_POSIX_H

#ifndef _WIN32
#include "descrittore.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <locale.h> // NOLINT(modernize-deprecated-headers): newlocale and locale_t are POSIX's, not <clocale>'s
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#include <unistd.h>
#ifdef __APPLE__
#include <xlocale.h>
#endif

namespace filesTesto::interno::sistema {

constexpr bool accodaSenzaLucchetto = true;
constexpr bool unNomeBasta = true;
constexpr char separatori[] = "/";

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
inline Descrittore Apri(const char* percorso, int bandiere)
{
    return Ripeti([&] { return ::open(percorso, bandiere | O_NONBLOCK | O_CLOEXEC, 0666); });
}

inline Descrittore ApriPerLeggere(const char* percorso)
{
    return Apri(percorso, O_RDONLY);
}

// Read as well as write, to look at the last byte; a file that may only be
// written is still appended to, as a stream would.
inline Descrittore ApriPerAccodare(const char* percorso, bool& leggibile)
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
inline Descrittore ApriPerSvuotare(const char* percorso)
{
    return Apri(percorso, O_WRONLY | O_CREAT);
}

inline std::string Risolto(const char* percorso)
{
    char* const vero = ::realpath(percorso, nullptr);
    if (vero == nullptr) {
        return percorso;
    }
    std::string risolto(vero);
    std::free(vero); // NOLINT(cppcoreguidelines-no-malloc): realpath's own
    return risolto;
}

inline Descrittore ApriPerCambiare(const char* percorso, bool crea)
{
    return Apri(percorso, O_RDWR | O_APPEND | (crea ? O_CREAT : 0));
}

inline Descrittore ApriOCrea(const char* percorso)
{
    return Apri(percorso, O_RDONLY | O_CREAT);
}

// The umask would take permissions away from `modo`: fchmod puts them back.
inline Descrittore CreaNuovo(const char* percorso, unsigned modo)
{
    ::unlink(percorso);
    const Descrittore file = Ripeti(
        [&] { return ::open(percorso, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(modo)); });
    if (file != -1 && ::fchmod(file, static_cast<mode_t>(modo)) != 0) {
        const int errore = errno;
        ::close(file);
        ::unlink(percorso);
        errno = errore;
        return -1;
    }
    return file;
}

inline Tipo TipoDi(const char* percorso)
{
    struct stat stato {};
    if (::stat(percorso, &stato) != 0) {
        return Tipo::mancante;
    }
    return S_ISREG(stato.st_mode) ? Tipo::regolare : Tipo::altro;
}

inline Stato Esamina(Descrittore file)
{
    struct stat stato {};
    const bool esaminato = ::fstat(file, &stato) == 0;
    if (!esaminato) {
        return {false, false, 0, 0, 0, 0, 0};
    }
    return {true,
            S_ISREG(stato.st_mode),
            static_cast<long long>(stato.st_size),
            static_cast<unsigned long long>(stato.st_nlink),
            static_cast<unsigned long long>(stato.st_dev),
            static_cast<unsigned long long>(stato.st_ino),
            static_cast<unsigned>(stato.st_mode & 07777U),
            static_cast<long long>(stato.st_uid),
            static_cast<long long>(stato.st_gid)};
}

// The owner and the group first, since a change of either takes the
// setuid and setgid bits away; where the owner may not be given (a writer
// that is not it), the group alone, and where that fails too, the file
// stays this writer's: then neither bit goes on, so that no file becomes
// another's setuid program. Then the permissions, and the extended
// attributes, the ACL among them (Linux: system.posix_acl_access), which
// must all come, or the change fails with the error of the one that did
// not.
inline bool PrendiAttributi(Descrittore da, Descrittore a, const Stato& stato)
{
    const auto proprietario = static_cast<uid_t>(stato.proprietario);
    const auto gruppo = static_cast<gid_t>(stato.gruppo);
    unsigned modo = stato.modo;
    if (::fchown(a, proprietario, gruppo) != 0) {
        modo &= ~static_cast<unsigned>(S_ISUID);
        if (::fchown(a, static_cast<uid_t>(-1), gruppo) != 0) {
            modo &= ~static_cast<unsigned>(S_ISGID);
        }
    }
    if (::fchmod(a, static_cast<mode_t>(modo)) != 0) {
        return false;
    }
#ifdef __linux__
    char nomi[65536];
    const ssize_t lunghezza = ::flistxattr(da, nomi, sizeof nomi);
    if (lunghezza < 0) {
        return errno == ENOTSUP || errno == ENOSYS; // a file system without them
    }
    std::string valore(65536, '\0');
    for (const char* nome = nomi; nome < nomi + lunghezza; nome += std::strlen(nome) + 1) {
        const ssize_t quanti = ::fgetxattr(da, nome, &valore[0], valore.size());
        if (quanti < 0 || ::fsetxattr(a, nome, valore.data(), static_cast<std::size_t>(quanti), 0) != 0) {
            return false;
        }
    }
#else
    (void)da;
#endif
    return true;
}

inline Stato EsaminaPerLeggere(Descrittore file)
{
    return Esamina(file);
}

inline bool ANome(const char* percorso, const Stato& stato)
{
    struct stat ora {};
    return ::stat(percorso, &ora) == 0 && static_cast<unsigned long long>(ora.st_dev) == stato.dispositivo
           && static_cast<unsigned long long>(ora.st_ino) == stato.indice;
}

inline bool PrendiLucchetto(Descrittore file, bool esclusivo)
{
    return Ripeti([&] { return ::flock(file, esclusivo ? LOCK_EX : LOCK_SH); }) == 0;
}

// Closing the descriptor, which always follows at once, drops the lock: a
// call of its own would cost every append a system call.
inline void LasciaLucchetto(Descrittore /*file*/) {}

inline long long LeggiDa(Descrittore file, char* dove, std::size_t voluti)
{
    return Ripeti([&] { return ::read(file, dove, voluti); });
}

inline long long LeggiAl(Descrittore file, char* dove, std::size_t quanti, long long scostamento)
{
    return Ripeti([&] { return ::pread(file, dove, quanti, scostamento); });
}

// O_APPEND puts the bytes at the end, whatever `scostamento` says. One
// call stores at most about 2 GiB on Linux.
inline long long Scrivi(Descrittore file, const char* dati, std::size_t quanti, long long /*scostamento*/)
{
    return Ripeti([&] { return ::write(file, dati, quanti); });
}

inline bool Taglia(Descrittore file, long long dimensione)
{
    return Ripeti([&] { return ::ftruncate(file, dimensione); }) == 0;
}

// copy_file_range, Linux's: the file system copies the bytes, or shares
// them, without bringing them to this process. Elsewhere, none.
inline long long CopiaDentro(Descrittore da, long long scostamento, Descrittore a, long long /*scritti*/,
                             std::size_t quanti)
{
#if defined(__linux__) && defined(_GNU_SOURCE)
    // glibc takes a 64-bit offset whatever off_t is in the unit.
#ifdef __GLIBC__
    off64_t inizio = scostamento;
#else
    off_t inizio = scostamento;
#endif
    return Ripeti([&] { return ::copy_file_range(da, &inizio, a, nullptr, quanti, 0U); });
#else
    (void)da;
    (void)scostamento;
    (void)a;
    (void)quanti;
    errno = ENOSYS;
    return -1;
#endif
}

// sync_file_range, Linux's: the pages go to the disk while this process
// goes on.
inline void AvviaScrittura(Descrittore file, long long da, long long quanti)
{
#if defined(__linux__) && defined(_GNU_SOURCE)
    Ripeti([&] { return ::sync_file_range(file, da, quanti, SYNC_FILE_RANGE_WRITE); });
#else
    (void)file;
    (void)da;
    (void)quanti;
#endif
}

inline void Dimentica(Descrittore file)
{
#ifdef POSIX_FADV_DONTNEED
    ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
#else
    (void)file;
#endif
}

inline bool Sincronizza(Descrittore file)
{
    return Ripeti([&] { return ::fsync(file); }) == 0;
}

inline bool Rinomina(const char* nuovo, const char* vecchio, Descrittore /*aperto*/)
{
    return ::rename(nuovo, vecchio) == 0;
}

// A folder that cannot be opened or synced is left as it is: the rename
// is done, only its lasting through a power loss is not made sure of.
inline void SincronizzaCartella(const char* cartella)
{
    const Descrittore file = Ripeti([&] { return ::open(cartella, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (file != -1) {
        Ripeti([&] { return ::fsync(file); });
        ::close(file);
    }
}

inline void Rimuovi(const char* percorso)
{
    ::unlink(percorso);
}

inline void Chiudi(Descrittore file)
{
    ::close(file);
}

// The C locale for this thread, made once and kept: every conversion
// needs it. What the thread had before, to give back; none if the C locale
// cannot be had.
inline locale_t UsaLocaleC()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c != locale_t{} ? uselocale(c) : locale_t{};
}

inline void RimettiLocale(locale_t prima)
{
    uselocale(prima);
}

inline void* PrendiMemoria(std::size_t quanti)
{
    void* const memoria = mmap(nullptr, quanti, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
    if (memoria == MAP_FAILED) {
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    // Only advice: without large pages the memory is the same.
    madvise(memoria, quanti, MADV_HUGEPAGE);
#endif
    return memoria;
}

inline void LasciaMemoria(void* memoria, std::size_t quanti)
{
    munmap(memoria, quanti);
}

inline std::string Parole(int errore)
{
    return std::strerror(errore); // NOLINT(concurrency-mt-unsafe): glibc's and musl's texts are constant
}

} // namespace filesTesto::interno::sistema
#endif

#endif
