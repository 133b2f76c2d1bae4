// The Windows primitives of the platform layer, as sistema.h declares them:
// the C runtime's descriptors over the system's handles, whose calls take
// UTF-16 names and places of 64 bits. Taken in by sistema.h alone; nothing
// on other systems.
#ifndef FILESTESTO_SISTEMA_WINDOWS_H
#define FILESTESTO_SISTEMA_WINDOWS_H

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace filesTesto::interno::sistema {

// The errno value nearest to a Windows error, so that one error channel,
// errno, serves every system. The C runtime sets errno itself.
inline int ErroreDi(DWORD codice)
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

inline HANDLE Maniglia(Descrittore file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(file)); // NOLINT(performance-no-int-to-ptr)
}

// The offset `scostamento` bytes into the file, for ReadFile, WriteFile and the
// lock calls.
inline OVERLAPPED Posizione(unsigned long long scostamento)
{
    OVERLAPPED dove{};
    dove.Offset = static_cast<DWORD>(scostamento & 0xFFFFFFFFU);
    dove.OffsetHigh = static_cast<DWORD>(scostamento >> 32U);
    return dove;
}

// Windows locks keep others from reading the bytes they cover, so the
// writers' lock is on one byte far past any real end of file: it orders
// the writers and never blocks a read.
constexpr unsigned long long byteDelLucchetto = 0x7FFFFFFFFFFFFFFFULL;

// The name in the ANSI code page, as the C runtime takes it, turned into
// UTF-16: the ANSI calls refuse names longer than MAX_PATH, which the
// runtime's own opens accept. Empty if it cannot be converted.
inline std::wstring NomeLargo(const char* percorso)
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
inline Descrittore ApriPerScrivere(const char* percorso, DWORD accesso)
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
inline Descrittore ApriPerLeggere(const char* percorso)
{
    const std::wstring nome = NomeLargo(percorso);
    return nome.empty() ? chiuso : _wopen(nome.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

// Read as well as write, to look at the last byte; a file that may only be
// written is still appended to, as on POSIX.
inline Descrittore ApriPerAccodare(const char* percorso, bool& leggibile)
{
    leggibile = true;
    const Descrittore file = ApriPerScrivere(percorso, GENERIC_READ | GENERIC_WRITE);
    if (file != chiuso || errno != EACCES) {
        return file;
    }
    leggibile = false;
    return ApriPerScrivere(percorso, GENERIC_WRITE);
}

inline Descrittore ApriPerSvuotare(const char* percorso)
{
    return ApriPerScrivere(percorso, GENERIC_WRITE);
}

inline Tipo TipoDi(const char* percorso)
{
    const std::wstring nome = NomeLargo(percorso);
    const DWORD attributi = nome.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(nome.c_str());
    if (attributi == INVALID_FILE_ATTRIBUTES) {
        return Tipo::assente;
    }
    return (attributi & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ? Tipo::altro
                                                                                 : Tipo::regolare;
}

inline Stato Esamina(Descrittore file)
{
    LARGE_INTEGER dimensione{};
    const HANDLE maniglia = Maniglia(file);
    const bool regolare = GetFileType(maniglia) == FILE_TYPE_DISK;
    const bool esaminato = GetFileSizeEx(maniglia, &dimensione) != 0 || Fallito(false);
    return {esaminato, regolare, dimensione.QuadPart};
}

inline bool PrendiLucchetto(Descrittore file, bool esclusivo)
{
    OVERLAPPED zona = Posizione(byteDelLucchetto);
    return LockFileEx(Maniglia(file), esclusivo ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &zona) != 0
           || Fallito(false);
}

inline void LasciaLucchetto(Descrittore file)
{
    OVERLAPPED zona = Posizione(byteDelLucchetto);
    UnlockFileEx(Maniglia(file), 0, 1, 0, &zona);
}

// How many bytes came, 0 at the end of the file, -1 on an error.
inline long long LeggiDa(Descrittore file, char* dove, std::size_t voluti)
{
    return _read(file, dove, static_cast<unsigned>(std::min<std::size_t>(voluti, INT_MAX)));
}

// Reads up to `quanti` bytes (at most a few KiB) from the offset `scostamento`;
// how many came, -1 on an error. Only called where the descriptor's own
// place no longer matters.
inline long long LeggiAl(Descrittore file, char* dove, std::size_t quanti, long long scostamento)
{
    OVERLAPPED da = Posizione(static_cast<unsigned long long>(scostamento));
    DWORD letti = 0;
    return ReadFile(Maniglia(file), dove, static_cast<DWORD>(quanti), &letti, &da) != 0
               ? static_cast<long long>(letti)
               : Fallito(-1LL);
}

// Writes at `scostamento`; how many bytes went in, 0 or less if none did.
inline long long Scrivi(Descrittore file, const char* dati, std::size_t quanti, long long scostamento)
{
    // 1 GiB: WriteFile takes a 32-bit count.
    const auto pezzo = static_cast<DWORD>(std::min<std::size_t>(quanti, 1U << 30U));
    OVERLAPPED dove = Posizione(static_cast<unsigned long long>(scostamento));
    DWORD fatti = 0;
    return WriteFile(Maniglia(file), dati, pezzo, &fatti, &dove) != 0 ? static_cast<long long>(fatti)
                                                                      : Fallito(-1LL);
}

inline bool Taglia(Descrittore file, long long dimensione)
{
    LARGE_INTEGER dove{};
    dove.QuadPart = dimensione;
    const HANDLE maniglia = Maniglia(file);
    return (SetFilePointerEx(maniglia, dove, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(maniglia) != 0)
           || Fallito(false);
}

inline void Chiudi(Descrittore file)
{
    _close(file);
}

} // namespace filesTesto::interno::sistema
#endif

#endif
