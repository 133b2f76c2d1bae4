// Why one write under a lock:
//  - Two writes per entry (name, then value) let other processes' entries
//    fall between them, and a process that dies between them leaves half
//    an entry, which then pairs with the next entry's lines.
//  - POSIX: O_APPEND makes the offset and the write one step, so the entry
//    stays whole even against writers that take no lock. flock, not fcntl
//    record locks: closing any descriptor of the file would drop those. The
//    lock orders this store's writers, so that the look at the last byte,
//    the write and any cut back are not mixed with another writer's.
//  - Windows: the C runtime's append mode is a seek followed by a write,
//    not one step, and Wine turns an append-only handle into a write at a
//    size read just before. So there the lock is what keeps entries whole.
#include "accoda.h"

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
// bytes whose last byte is `ultimo`, ends inside a line.
void CapoSeServe(std::string& voce, long long dimensione, char ultimo)
{
    if (dimensione > 0 && ultimo != '\n') {
        voce.insert(0, fineRiga);
    }
}

} // namespace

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

} // namespace

void AccodaIntera(const char* percorso, std::string voce)
{
    // The name in the ANSI code page, as the C runtime takes it, turned
    // into UTF-16 here: the ANSI CreateFileA refuses names longer than
    // MAX_PATH, which the runtime's own opens accept.
    const int caratteri = MultiByteToWideChar(CP_ACP, 0, percorso, -1, nullptr, 0);
    if (caratteri <= 0) {
        return;
    }
    std::wstring nome(static_cast<std::size_t>(caratteri), L'\0');
    MultiByteToWideChar(CP_ACP, 0, percorso, -1, &nome[0], caratteri);
    // Shared for reading, writing and deleting, as the C runtime opens
    // files, so that lookups and other writers are never shut out.
    const HANDLE file = CreateFileW(nome.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    // Windows locks keep others from reading the bytes they cover, so the
    // lock is on one byte far past any real end of file: it orders the
    // writers and never blocks a lookup.
    OVERLAPPED zonaBlocco = Posizione(0x7FFFFFFFFFFFFFFFULL);
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &zonaBlocco) == 0) {
        CloseHandle(file);
        return;
    }
    LARGE_INTEGER dimensione{};
    if (GetFileSizeEx(file, &dimensione) != 0) {
        char ultimo = '\n';
        if (dimensione.QuadPart > 0) {
            OVERLAPPED dove = Posizione(static_cast<unsigned long long>(dimensione.QuadPart - 1));
            DWORD letti = 0;
            if (ReadFile(file, &ultimo, 1, &letti, &dove) == 0 || letti != 1) {
                ultimo = '\n';
            }
        }
        CapoSeServe(voce, dimensione.QuadPart, ultimo);
        OVERLAPPED dove = Posizione(static_cast<unsigned long long>(dimensione.QuadPart));
        DWORD scritti = 0;
        // An entry longer than 4 GiB cannot be written in one call.
        const bool intera =
            voce.size() <= 0xFFFFFFFFU
            && WriteFile(file, voce.data(), static_cast<DWORD>(voce.size()), &scritti, &dove) != 0
            && scritti == voce.size();
        if (!intera) {
            SetFilePointerEx(file, dimensione, nullptr, FILE_BEGIN);
            SetEndOfFile(file);
        }
    }
    UnlockFileEx(file, 0, 1, 0, &zonaBlocco);
    CloseHandle(file);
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

} // namespace

void AccodaIntera(const char* percorso, std::string voce)
{
    // Read as well as write, to look at the last byte; a file that may
    // only be written is still appended to, as a stream would. 0666, less
    // the umask, as a stream creates files.
    const auto apri = [percorso](int modo) {
        return Ripeti([&] { return ::open(percorso, modo | O_APPEND | O_CREAT | O_CLOEXEC, 0666); });
    };
    int file = apri(O_RDWR);
    if (file == -1 && errno == EACCES) {
        file = apri(O_WRONLY);
    }
    if (file == -1) {
        return;
    }
    // Without the lock (a file system that has none), O_APPEND still keeps
    // the entry whole; only the cut back after a failed write, which could
    // then cut another writer's entry, is left out.
    const bool bloccato = Ripeti([file] { return ::flock(file, LOCK_EX); }) == 0;
    struct stat stato {};
    if (::fstat(file, &stato) == 0) {
        char ultimo = '\n';
        if (stato.st_size > 0 && Ripeti([&] { return ::pread(file, &ultimo, 1, stato.st_size - 1); }) != 1) {
            ultimo = '\n'; // a file that may only be written: take it as whole
        }
        CapoSeServe(voce, stato.st_size, ultimo);
        const ssize_t scritti = Ripeti([&] { return ::write(file, voce.data(), voce.size()); });
        if (scritti != static_cast<ssize_t>(voce.size()) && bloccato) {
            // A full disk, the file size limit or an I/O error: leave no part of it.
            Ripeti([&] { return ::ftruncate(file, stato.st_size); });
        }
    }
    // Closing drops the lock.
    ::close(file);
}

#endif

} // namespace filesTesto::interno
