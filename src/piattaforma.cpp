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
//    size read just before. So there the lock is what keeps entries whole.
// Emptying takes the same lock: a writer that has read the size must never
// find the file emptied before it writes, or cut back to that size after.
// A lookup takes it shared, rarely; see the scan.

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
#include <cstddef>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace filesTesto::interno {

namespace {

// Puts a line end before voce if the file it goes after, of `dimensione`
// bytes, may end inside a line: its last byte is not a line feed, or could
// not be read (leggibile false). An unreadable last byte is taken as torn:
// an empty line costs nothing to lookups of a name, an entry glued to a
// torn line is lost.
void CapoSeServe(std::string& voce, long long dimensione, bool leggibile, char ultimo)
{
    if (dimensione > 0 && (!leggibile || ultimo != '\n')) {
        voce.insert(0, fineRiga);
    }
}

} // namespace

long long DopoIlTaglio(long long prima, long long adesso, std::size_t scritti)
{
    return std::min(adesso, std::max(prima, adesso - static_cast<long long>(scritti)));
}

#ifdef _WIN32

namespace {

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
// UTF-16: the ANSI CreateFileA refuses names longer than MAX_PATH, which the
// runtime's own opens accept. Empty if it cannot be converted.
std::wstring NomeLargo(const char* percorso)
{
    const int caratteri = MultiByteToWideChar(CP_ACP, 0, percorso, -1, nullptr, 0);
    if (caratteri <= 0) {
        return {};
    }
    std::wstring nome(static_cast<std::size_t>(caratteri), L'\0');
    MultiByteToWideChar(CP_ACP, 0, percorso, -1, &nome[0], caratteri);
    return nome;
}

// Opens the file, shared for reading, writing and deleting as the C runtime
// opens files, so that lookups and other writers are never shut out.
HANDLE Apri(const std::wstring& nome, DWORD accesso, DWORD come)
{
    if (nome.empty()) {
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(nome.c_str(), accesso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       come, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Blocca(HANDLE file, DWORD modo)
{
    OVERLAPPED zona = Posizione(byteDeiWriter);
    return LockFileEx(file, modo, 0, 1, 0, &zona) != 0;
}

void Sblocca(HANDLE file)
{
    OVERLAPPED zona = Posizione(byteDeiWriter);
    UnlockFileEx(file, 0, 1, 0, &zona);
}

bool Taglia(HANDLE file, long long dimensione)
{
    LARGE_INTEGER dove{};
    dove.QuadPart = dimensione;
    return SetFilePointerEx(file, dove, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(file) != 0;
}

// Writes all of voce from the place `inizio`; how many bytes went in.
std::size_t ScriviTutto(HANDLE file, const std::string& voce, unsigned long long inizio)
{
    std::size_t scritti = 0;
    while (scritti < voce.size()) {
        // 1 GiB: WriteFile takes a 32-bit count.
        const auto pezzo = static_cast<DWORD>(std::min<std::size_t>(voce.size() - scritti, 1U << 30U));
        OVERLAPPED dove = Posizione(inizio + scritti);
        DWORD fatti = 0;
        if (WriteFile(file, voce.data() + scritti, pezzo, &fatti, &dove) == 0 || fatti == 0) {
            break;
        }
        scritti += fatti;
    }
    return scritti;
}

} // namespace

void AccodaIntera(const char* percorso, std::string voce)
{
    const HANDLE file = Apri(NomeLargo(percorso), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    LARGE_INTEGER dimensione{};
    if (GetFileType(file) == FILE_TYPE_DISK && Blocca(file, LOCKFILE_EXCLUSIVE_LOCK)) {
        if (GetFileSizeEx(file, &dimensione) != 0) {
            char ultimo = '\n';
            bool leggibile = true;
            if (dimensione.QuadPart > 0) {
                OVERLAPPED dove = Posizione(static_cast<unsigned long long>(dimensione.QuadPart - 1));
                DWORD letti = 0;
                leggibile = ReadFile(file, &ultimo, 1, &letti, &dove) != 0 && letti == 1;
            }
            CapoSeServe(voce, dimensione.QuadPart, leggibile, ultimo);
            const std::size_t scritti =
                ScriviTutto(file, voce, static_cast<unsigned long long>(dimensione.QuadPart));
            LARGE_INTEGER adesso{};
            if (scritti != 0 && scritti != voce.size() && GetFileSizeEx(file, &adesso) != 0) {
                // A full disk or an I/O error: leave no part of it.
                Taglia(file, DopoIlTaglio(dimensione.QuadPart, adesso.QuadPart, scritti));
            }
        }
        Sblocca(file);
    }
    CloseHandle(file);
}

Svuotamento SvuotaFile(const char* percorso)
{
    const std::wstring nome = NomeLargo(percorso);
    const HANDLE file = Apri(nome, GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        return !nome.empty() && GetFileAttributesW(nome.c_str()) != INVALID_FILE_ATTRIBUTES
                   ? Svuotamento::rifiutato
                   : Svuotamento::nonCreato;
    }
    bool vuoto = false;
    if (GetFileType(file) == FILE_TYPE_DISK) {
        // Without the lock (it failed), emptying is still better than
        // appending to the old contents.
        const bool bloccato = Blocca(file, LOCKFILE_EXCLUSIVE_LOCK);
        vuoto = Taglia(file, 0);
        if (bloccato) {
            Sblocca(file);
        }
    }
    CloseHandle(file);
    return vuoto ? Svuotamento::fatto : Svuotamento::rifiutato;
}

void SottoBloccoCondiviso(const char* percorso, const std::function<void()>& lavoro)
{
    const HANDLE file = Apri(NomeLargo(percorso), GENERIC_READ, OPEN_EXISTING);
    const bool bloccato = file != INVALID_HANDLE_VALUE && Blocca(file, 0);
    lavoro();
    if (bloccato) {
        Sblocca(file);
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
}

#else

namespace {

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

// Opens without waiting: a FIFO with no reader would block open for good.
// It changes nothing for a regular file. 0666, less the umask, as a stream
// creates files.
int Apri(const char* percorso, int modo)
{
    return Ripeti([&] { return ::open(percorso, modo | O_NONBLOCK | O_CLOEXEC, 0666); });
}

// Writes all of voce, for as long as write takes some of it: one call
// stores at most about 2 GiB on Linux. How many bytes went in.
std::size_t ScriviTutto(int file, const std::string& voce)
{
    std::size_t scritti = 0;
    while (scritti < voce.size()) {
        const ssize_t fatti =
            Ripeti([&] { return ::write(file, voce.data() + scritti, voce.size() - scritti); });
        if (fatti <= 0) {
            break;
        }
        scritti += static_cast<std::size_t>(fatti);
    }
    return scritti;
}

} // namespace

void AccodaIntera(const char* percorso, std::string voce)
{
    // Read as well as write, to look at the last byte; a file that may
    // only be written is still appended to, as a stream would.
    bool leggibile = true;
    int file = Apri(percorso, O_RDWR | O_APPEND | O_CREAT);
    if (file == -1 && errno == EACCES) {
        leggibile = false;
        file = Apri(percorso, O_WRONLY | O_APPEND | O_CREAT);
    }
    if (file == -1) {
        return;
    }
    // Without the lock (a file system that has none), O_APPEND still keeps
    // the entry's bytes together, but no longer in order with the other
    // writers: the look at the last byte may fall in the middle of another
    // writer's entry and put a stray empty line before this one, and the
    // cut back after a failed write, which could then cut another writer's
    // entry, is left out.
    const bool bloccato = Ripeti([file] { return ::flock(file, LOCK_EX); }) == 0;
    struct stat stato {};
    if (::fstat(file, &stato) == 0 && S_ISREG(stato.st_mode)) {
        char ultimo = '\n';
        if (stato.st_size > 0 && leggibile) {
            leggibile = Ripeti([&] { return ::pread(file, &ultimo, 1, stato.st_size - 1); }) == 1;
        }
        CapoSeServe(voce, stato.st_size, leggibile, ultimo);
        const std::size_t scritti = ScriviTutto(file, voce);
        struct stat adesso {};
        if (scritti != 0 && scritti != voce.size() && bloccato && ::fstat(file, &adesso) == 0) {
            // A full disk, the file size limit or an I/O error: leave no part of it.
            Ripeti([&] { return ::ftruncate(file, DopoIlTaglio(stato.st_size, adesso.st_size, scritti)); });
        }
    }
    // Closing drops the lock.
    ::close(file);
}

Svuotamento SvuotaFile(const char* percorso)
{
    // Not O_TRUNC: that would empty the file before the lock is held.
    const int file = Apri(percorso, O_WRONLY | O_CREAT);
    if (file == -1) {
        struct stat stato {};
        return ::stat(percorso, &stato) == 0 ? Svuotamento::rifiutato : Svuotamento::nonCreato;
    }
    bool vuoto = false;
    struct stat stato {};
    if (::fstat(file, &stato) == 0 && S_ISREG(stato.st_mode)) {
        // Without the lock (it failed), emptying is still better than
        // appending to the old contents.
        Ripeti([file] { return ::flock(file, LOCK_EX); });
        vuoto = Ripeti([file] { return ::ftruncate(file, 0); }) == 0;
    }
    ::close(file);
    return vuoto ? Svuotamento::fatto : Svuotamento::rifiutato;
}

void SottoBloccoCondiviso(const char* percorso, const std::function<void()>& lavoro)
{
    // A descriptor of its own: the scan reads through a stream buffer.
    const int file = Apri(percorso, O_RDONLY);
    if (file != -1) {
        Ripeti([file] { return ::flock(file, LOCK_SH); });
    }
    lavoro();
    if (file != -1) {
        ::close(file);
    }
}

#endif

} // namespace filesTesto::interno
