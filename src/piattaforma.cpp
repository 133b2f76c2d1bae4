// Why one write under a lock:
//  - Two writes per entry (name, then value) let other processes' entries
//    fall between them, and a process that dies between them leaves half
//    an entry, which then pairs with the next entry's lines.
//  - POSIX: O_APPEND makes the offset and each write one step, so the entry
//    stays whole even against writers that take no lock. flock, not fcntl
//    record locks: closing any descriptor of the file would drop those. The
//    lock orders this store's writers, so that the look at the last byte,
//    the write and any cut back are not mixed with another writer's.
//  - Windows: the C runtime's append mode is a seek followed by a write,
//    not one step, and Wine turns an append-only handle into a write at a
//    size read just before. So there the lock is what keeps entries whole,
//    and without it nothing is written.
// Emptying takes the same lock: a writer that has read the size must never
// find the file emptied before it writes, or cut back to that size after.
// A lookup takes it shared, rarely; see the scan.
//
// Each system gives the primitives below, in the first part of this file;
// the rules that use them come after, once for both.

// 64-bit file offsets on 32-bit POSIX systems too, whatever the build
// defines, since these sources are also compiled into other programs: with
// 32-bit offsets, open fails on a store past 2 GiB. The headers read it, so
// it comes before all of them. No off_t crosses this unit's interface.
#ifndef _WIN32
#undef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64 // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#endif

#include "piattaforma.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace filesTesto::interno {

namespace {

constexpr Descrittore chiuso = -1;

// The first stretch of the file that the lookup under way read, when it
// reads more; see FileLetto::Riscritto.
char primoTratto[trattoControllato];

// What a path names, as far as the store cares.
enum class Tipo { assente, regolare, altro };

// What one look at an open file tells.
struct Stato {
    bool letto;     // the look worked
    bool regolare;  // a regular file, not a FIFO, device, socket or folder
    long long byte; // its size
};

#ifdef _WIN32

// Without the lock an append is a seek and a write, which another
// writer's may fall between.
constexpr bool accodaSenzaBlocco = false;

// The errno value nearest to a Windows error, so that one error channel,
// errno, serves every system. The C runtime sets errno itself.
int ErroreDi(DWORD codice)
{
    switch (codice) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
        return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

// The failed call's error into errno; the value the call gave.
template <typename Valore>
Valore Fallito(Valore valore)
{
    errno = ErroreDi(GetLastError());
    return valore;
}

HANDLE Maniglia(Descrittore file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(file)); // NOLINT(performance-no-int-to-ptr)
}

// The place `posto` bytes into the file, for ReadFile, WriteFile and the
// lock calls.
OVERLAPPED Posizione(unsigned long long posto)
{
    OVERLAPPED dove{};
    dove.Offset = static_cast<DWORD>(posto & 0xFFFFFFFFU);
    dove.OffsetHigh = static_cast<DWORD>(posto >> 32U);
    return dove;
}

// Windows locks keep others from reading the bytes they cover, so the
// writers' lock is on one byte far past any real end of file: it orders
// the writers and never blocks a read.
const unsigned long long byteDeiWriter = 0x7FFFFFFFFFFFFFFFULL;

// The name in the ANSI code page, as the C runtime takes it, turned into
// UTF-16: the ANSI calls refuse names longer than MAX_PATH, which the
// runtime's own opens accept. Empty if it cannot be converted.
std::wstring NomeLargo(const char* percorso)
{
    const int caratteri = MultiByteToWideChar(CP_ACP, 0, percorso, -1, nullptr, 0);
    if (caratteri <= 0) {
        errno = EINVAL;
        return {};
    }
    std::wstring nome(static_cast<std::size_t>(caratteri), L'\0');
    MultiByteToWideChar(CP_ACP, 0, percorso, -1, &nome[0], caratteri);
    return nome;
}

// Opens the file for writing, shared for reading, writing and deleting as
// the C runtime opens files, so that lookups and other writers are never
// shut out, and gives it a C runtime descriptor.
Descrittore ApriPerScrivere(const char* percorso, DWORD accesso)
{
    const std::wstring nome = NomeLargo(percorso);
    if (nome.empty()) {
        return chiuso;
    }
    const HANDLE maniglia =
        CreateFileW(nome.c_str(), accesso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (maniglia == INVALID_HANDLE_VALUE) {
        return Fallito(chiuso);
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const int file = _open_osfhandle(reinterpret_cast<intptr_t>(maniglia), _O_BINARY);
    if (file == chiuso) {
        CloseHandle(maniglia);
    }
    return file;
}

// The file's own bytes, as on POSIX: the scan drops a CR before an LF
// itself, once, on every system.
Descrittore ApriPerLeggere(const char* percorso)
{
    const std::wstring nome = NomeLargo(percorso);
    return nome.empty() ? chiuso : _wopen(nome.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

Descrittore ApriPerAccodare(const char* percorso, bool& leggibile)
{
    leggibile = true;
    return ApriPerScrivere(percorso, GENERIC_READ | GENERIC_WRITE);
}

Descrittore ApriPerSvuotare(const char* percorso)
{
    return ApriPerScrivere(percorso, GENERIC_WRITE);
}

Tipo TipoDi(const char* percorso)
{
    const std::wstring nome = NomeLargo(percorso);
    const DWORD attributi = nome.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(nome.c_str());
    if (attributi == INVALID_FILE_ATTRIBUTES) {
        return Tipo::assente;
    }
    return (attributi & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ? Tipo::altro
                                                                                 : Tipo::regolare;
}

Stato Esamina(Descrittore file)
{
    LARGE_INTEGER dimensione{};
    const HANDLE maniglia = Maniglia(file);
    const bool regolare = GetFileType(maniglia) == FILE_TYPE_DISK;
    const bool letto = GetFileSizeEx(maniglia, &dimensione) != 0 || Fallito(false);
    return {letto, regolare, dimensione.QuadPart};
}

bool Blocca(Descrittore file, bool esclusivo)
{
    OVERLAPPED zona = Posizione(byteDeiWriter);
    return LockFileEx(Maniglia(file), esclusivo ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &zona) != 0
           || Fallito(false);
}

void Sblocca(Descrittore file)
{
    OVERLAPPED zona = Posizione(byteDeiWriter);
    UnlockFileEx(Maniglia(file), 0, 1, 0, &zona);
}

// How many bytes came, 0 at the end of the file, -1 on an error.
long long LeggiDa(Descrittore file, char* dove, std::size_t voluti)
{
    return _read(file, dove, static_cast<unsigned>(std::min<std::size_t>(voluti, INT_MAX)));
}

// Reads up to `quanti` bytes (at most a few KiB) from the place `posto`;
// how many came, -1 on an error. Only called where the descriptor's own
// place no longer matters.
long long LeggiAl(Descrittore file, char* dove, std::size_t quanti, long long posto)
{
    OVERLAPPED da = Posizione(static_cast<unsigned long long>(posto));
    DWORD letti = 0;
    return ReadFile(Maniglia(file), dove, static_cast<DWORD>(quanti), &letti, &da) != 0
               ? static_cast<long long>(letti)
               : Fallito(-1LL);
}

// Writes at `posto`; how many bytes went in, 0 or less if none did.
long long Scrivi(Descrittore file, const char* dati, std::size_t quanti, long long posto)
{
    // 1 GiB: WriteFile takes a 32-bit count.
    const auto pezzo = static_cast<DWORD>(std::min<std::size_t>(quanti, 1U << 30U));
    OVERLAPPED dove = Posizione(static_cast<unsigned long long>(posto));
    DWORD fatti = 0;
    return WriteFile(Maniglia(file), dati, pezzo, &fatti, &dove) != 0 ? static_cast<long long>(fatti)
                                                                      : Fallito(-1LL);
}

bool Taglia(Descrittore file, long long dimensione)
{
    LARGE_INTEGER dove{};
    dove.QuadPart = dimensione;
    const HANDLE maniglia = Maniglia(file);
    return (SetFilePointerEx(maniglia, dove, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(maniglia) != 0)
           || Fallito(false);
}

void Chiudi(Descrittore file)
{
    _close(file);
}

#else

// O_APPEND makes the offset and the write one step.
constexpr bool accodaSenzaBlocco = true;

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

#endif

// Where the bytes to write start in an entry that begins with a line end:
// at it if the file they go after, of `dimensione` bytes, may end inside a
// line (its last byte is not a line feed, or could not be read: leggibile
// false), after it otherwise. An unreadable last byte is taken as torn: an
// empty line costs nothing to lookups of a name, an entry glued to a torn
// line is lost.
std::size_t InizioDellaVoce(long long dimensione, bool leggibile, char ultimo)
{
    return dimensione > 0 && (!leggibile || ultimo != '\n') ? 0 : sizeof fineRiga - 1;
}

bool UltimoByte(Descrittore file, long long dimensione, char& ultimo)
{
    return LeggiAl(file, &ultimo, 1, dimensione - 1) == 1;
}

// Writes all `quanti` bytes of dati from the place `inizio`, for as long as
// each write takes some of them. How many bytes went in; where that is not
// all of them, the failed write's error is in `errore`.
std::size_t ScriviTutto(Descrittore file, const char* dati, std::size_t quanti, long long inizio, int& errore)
{
    std::size_t scritti = 0;
    while (scritti < quanti) {
        const long long fatti =
            Scrivi(file, dati + scritti, quanti - scritti, inizio + static_cast<long long>(scritti));
        if (fatti <= 0) {
            // A write that takes nothing and says no error is an I/O fault.
            errore = fatti < 0 && errno != 0 ? errno : EIO;
            break;
        }
        scritti += static_cast<std::size_t>(fatti);
    }
    return scritti;
}

// Why percorso did not open, from the open's error in errno: no such file,
// one that is no regular file (which some systems refuse to open as asked),
// or a regular file that could not be opened.
Resoconto NonAperto(const char* percorso)
{
    const int errore = errno;
    switch (TipoDi(percorso)) {
    case Tipo::assente:
        return {Resoconto::Come::nonAperto, errore};
    case Tipo::altro:
        return {Resoconto::Come::nonRegolare, 0};
    case Tipo::regolare:
        break;
    }
    return {Resoconto::Come::nonRiuscito, errore};
}

} // namespace

long long DopoIlTaglio(long long prima, long long adesso, std::size_t scritti)
{
    return std::min(adesso, std::max(prima, adesso - static_cast<long long>(scritti)));
}

Resoconto AccodaIntera(const char* percorso, const std::string& voce)
{
    bool leggibile = true;
    const Descrittore file = ApriPerAccodare(percorso, leggibile);
    if (file == chiuso) {
        return NonAperto(percorso);
    }
    Resoconto resoconto{Resoconto::Come::fatto, 0};
    {
        // Without the lock (a file system that has none), a POSIX append
        // still keeps the entry's bytes together, but no longer in order
        // with the other writers: the look at the last byte may fall in
        // the middle of another writer's entry and put a stray empty line
        // before this one, and the cut back after a failed write, which
        // could then cut another writer's entry, is left out.
        const Blocco blocco(file, true);
        const int erroreDelBlocco = blocco.Preso() ? 0 : errno;
        const Stato stato = Esamina(file);
        if (!stato.letto) {
            resoconto = {Resoconto::Come::nonRiuscito, errno};
        } else if (!stato.regolare) {
            resoconto = {Resoconto::Come::nonRegolare, 0};
        } else if (!blocco.Preso() && !accodaSenzaBlocco) {
            resoconto = {Resoconto::Come::nonRiuscito, erroreDelBlocco != 0 ? erroreDelBlocco : ENOLCK};
        } else {
            char ultimo = '\n';
            if (stato.byte > 0 && leggibile) {
                leggibile = UltimoByte(file, stato.byte, ultimo);
            }
            const std::size_t da = InizioDellaVoce(stato.byte, leggibile, ultimo);
            const std::size_t quanti = voce.size() - da;
            int errore = 0;
            const std::size_t scritti = ScriviTutto(file, voce.data() + da, quanti, stato.byte, errore);
            if (scritti != quanti) {
                resoconto = {Resoconto::Come::nonRiuscito, errore};
            }
            if (scritti != 0 && scritti != quanti && blocco.Preso()) {
                // A full disk, the file size limit or an I/O error: leave no
                // part of it.
                const Stato adesso = Esamina(file);
                if (adesso.letto) {
                    Taglia(file, DopoIlTaglio(stato.byte, adesso.byte, scritti));
                }
            }
        }
    }
    Chiudi(file);
    return resoconto;
}

Resoconto SvuotaFile(const char* percorso)
{
    const Descrittore file = ApriPerSvuotare(percorso);
    if (file == chiuso) {
        return NonAperto(percorso);
    }
    Resoconto resoconto{Resoconto::Come::nonRegolare, 0};
    if (Esamina(file).regolare) {
        // Without the lock (it failed), emptying is still better than
        // appending to the old contents.
        const Blocco blocco(file, true);
        resoconto = Taglia(file, 0) ? Resoconto{Resoconto::Come::fatto, 0}
                                    : Resoconto{Resoconto::Come::nonRiuscito, errno};
    }
    Chiudi(file);
    return resoconto;
}

FileLetto::FileLetto(const char* percorso) : file_(ApriPerLeggere(percorso))
{
    if (file_ == chiuso) {
        apertura_ = NonAperto(percorso);
        return;
    }
    const Stato stato = Esamina(file_);
    if (!stato.letto || !stato.regolare) {
        apertura_ = stato.letto ? Resoconto{Resoconto::Come::nonRegolare, 0}
                                : Resoconto{Resoconto::Come::nonRiuscito, errno};
        Chiudi(file_);
        file_ = chiuso;
        return;
    }
    dimensione_ = stato.byte;
}

FileLetto::~FileLetto()
{
    if (file_ != chiuso) {
        Chiudi(file_);
    }
}

std::size_t FileLetto::Leggi(char* dove, std::size_t voluti, bool& finito)
{
    const bool primo = letti_ == 0;
    std::size_t presi = 0;
    finito = false;
    while (presi < voluti) {
        // What was there at the open has all been read: what follows was
        // appended since, which a lookup need not see. A size of 0 bounds
        // nothing, for the files (as in /proc) that have their bytes but no
        // size.
        if (dimensione_ > 0 && letti_ >= dimensione_) {
            finito = true;
            break;
        }
        const long long fatti = LeggiDa(file_, dove + presi, voluti - presi);
        if (fatti <= 0) {
            finito = true;
            errore_ = fatti < 0 ? (errno != 0 ? errno : EIO) : 0;
            // The file only grows, but for an emptying or a failed write's
            // cut: it now ends before the size seen at the open.
            accorciato_ = letti_ < dimensione_;
            break;
        }
        presi += static_cast<std::size_t>(fatti);
        letti_ += fatti;
    }
    // The first stretch is kept only where more reads are to come: a file
    // read in one call cannot mix two files' stretches.
    if (primo && !finito && !(dimensione_ > 0 && letti_ >= dimensione_)) {
        primi_ = std::min(presi, sizeof primoTratto);
        std::memcpy(primoTratto, dove, primi_);
    }
    return presi;
}

// Whether the file holds the `quanti` bytes `attesi` at `posto`.
bool FileLetto::Tiene(long long posto, const char* attesi, std::size_t quanti) const
{
    char ora[trattoControllato];
    while (quanti > 0) {
        const std::size_t pezzo = std::min(quanti, sizeof ora);
        if (LeggiAl(file_, ora, pezzo, posto) != static_cast<long long>(pezzo)
            || std::memcmp(ora, attesi, pezzo) != 0) {
            return false;
        }
        posto += static_cast<long long>(pezzo);
        attesi += pezzo;
        quanti -= pezzo;
    }
    return true;
}

bool FileLetto::Riscritto(long long posto, const char* voce, std::size_t quanti)
{
    if (accorciato_) {
        return true;
    }
    return primi_ > 0 && (!Tiene(0, primoTratto, primi_) || !Tiene(posto, voce, quanti));
}

Blocco::Blocco(Descrittore file, bool esclusivo)
    : file_(file), preso_(file != chiuso && Blocca(file, esclusivo))
{
}

Blocco::~Blocco()
{
    if (preso_) {
        Sblocca(file_);
    }
}

BloccoCondiviso::Aperto::Aperto(const char* percorso) : file(ApriPerLeggere(percorso)) {}

BloccoCondiviso::Aperto::~Aperto()
{
    if (file != chiuso) {
        Chiudi(file);
    }
}

BloccoCondiviso::BloccoCondiviso(const char* percorso) : aperto_(percorso), blocco_(aperto_.file, false) {}

// The members let go of the lock, then close the file.
BloccoCondiviso::~BloccoCondiviso() = default;

#ifndef _WIN32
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
#endif

} // namespace filesTesto::interno
