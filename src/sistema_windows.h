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
#include "descrittore.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace filesTesto::interno::sistema {

// The errno value nearest to a Windows error.
inline int ErroreVicino(DWORD codice)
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
    case ERROR_COMMITMENT_LIMIT:
        return ENOMEM;
    default:
        return EIO;
    }
}

// This thread's last Windows error turned into errno, and the errno value
// it became: Parole gives the system's words for the code itself, which
// the errno value only approaches.
inline thread_local DWORD ultimoCodice = 0;
inline thread_local int ultimoErrore = 0;

// The errno value nearest to a Windows error, so that one error channel,
// errno, serves every system; the code is kept for Parole. The C runtime
// sets errno itself.
inline int ErroreDi(DWORD codice)
{
    ultimoCodice = codice;
    ultimoErrore = ErroreVicino(codice);
    return ultimoErrore;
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

// Opens the file with `accesso`, shared for reading, writing and deleting,
// so that lookups and other writers are never shut out and a change can
// put another file at its name while it is open, and gives it a C runtime
// descriptor. `come`: OPEN_EXISTING, OPEN_ALWAYS or CREATE_NEW.
inline Descrittore ApriCon(const char* percorso, DWORD accesso, DWORD come, int modo)
{
    const std::wstring nome = NomeLargo(percorso);
    if (nome.empty()) {
        return chiuso;
    }
    const HANDLE maniglia =
        CreateFileW(nome.c_str(), accesso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    come, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (maniglia == INVALID_HANDLE_VALUE) {
        return Fallito(chiuso);
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const int file = _open_osfhandle(reinterpret_cast<intptr_t>(maniglia), modo | _O_BINARY);
    if (file == chiuso) {
        CloseHandle(maniglia);
    }
    return file;
}

inline Descrittore ApriPerScrivere(const char* percorso, DWORD accesso)
{
    return ApriCon(percorso, accesso, OPEN_ALWAYS, 0);
}

inline Tipo TipoDi(const char* percorso)
{
    const std::wstring nome = NomeLargo(percorso);
    const DWORD attributi = nome.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(nome.c_str());
    if (attributi == INVALID_FILE_ATTRIBUTES) {
        return Tipo::mancante;
    }
    return (attributi & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ? Tipo::altro
                                                                                 : Tipo::regolare;
}

// The file's own bytes, as on POSIX: the scan drops a CR before an LF
// itself, once, on every system. While a change puts a new file at the
// name, an open may meet the old one about to go (ERROR_ACCESS_DENIED):
// it tries again, for at most about 200 ms.
inline Descrittore ApriPerLeggere(const char* percorso)
{
    for (int volta = 0;; ++volta) {
        const Descrittore file = ApriCon(percorso, GENERIC_READ, OPEN_EXISTING, _O_RDONLY);
        if (file != chiuso || errno != EACCES || volta == 20 || TipoDi(percorso) != Tipo::regolare) {
            return file;
        }
        Sleep(10);
    }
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

inline std::string Risolto(const char* percorso)
{
    return percorso;
}

inline Descrittore ApriPerCambiare(const char* percorso, bool crea)
{
    return ApriCon(percorso, GENERIC_READ | GENERIC_WRITE, crea ? OPEN_ALWAYS : OPEN_EXISTING, 0);
}

inline Descrittore ApriOCrea(const char* percorso)
{
    return ApriCon(percorso, GENERIC_READ, OPEN_ALWAYS, _O_RDONLY);
}

inline void Rimuovi(const char* percorso)
{
    const std::wstring nome = NomeLargo(percorso);
    if (!nome.empty()) {
        DeleteFileW(nome.c_str());
    }
}

inline Descrittore CreaNuovo(const char* percorso, unsigned /*modo*/)
{
    Rimuovi(percorso);
    return ApriCon(percorso, GENERIC_WRITE, CREATE_NEW, 0);
}

inline Stato Esamina(Descrittore file)
{
    const HANDLE maniglia = Maniglia(file);
    BY_HANDLE_FILE_INFORMATION informazioni{};
    if (GetFileInformationByHandle(maniglia, &informazioni) == 0) {
        return Fallito(Stato{false, false, 0, 0, 0, 0, 0});
    }
    const auto alto = [](DWORD a, DWORD b) { return (static_cast<unsigned long long>(a) << 32U) | b; };
    return {true,
            GetFileType(maniglia) == FILE_TYPE_DISK,
            static_cast<long long>(alto(informazioni.nFileSizeHigh, informazioni.nFileSizeLow)),
            informazioni.nNumberOfLinks,
            informazioni.dwVolumeSerialNumber,
            alto(informazioni.nFileIndexHigh, informazioni.nFileIndexLow),
            0};
}

inline Stato EsaminaPerLeggere(Descrittore file)
{
    LARGE_INTEGER dimensione{};
    const HANDLE maniglia = Maniglia(file);
    const bool regolare = GetFileType(maniglia) == FILE_TYPE_DISK;
    if (GetFileSizeEx(maniglia, &dimensione) == 0) {
        return Fallito(Stato{false, false, 0, 0, 0, 0, 0});
    }
    return {true, regolare, dimensione.QuadPart, 0, 0, 0, 0};
}

inline bool ANome(const char* percorso, const Stato& stato)
{
    const std::wstring nome = NomeLargo(percorso);
    if (nome.empty()) {
        return false;
    }
    // No access asked: only the file's identity is looked at.
    const HANDLE maniglia =
        CreateFileW(nome.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (maniglia == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION informazioni{};
    const bool stesso = GetFileInformationByHandle(maniglia, &informazioni) != 0
                        && informazioni.dwVolumeSerialNumber == stato.dispositivo
                        && ((static_cast<unsigned long long>(informazioni.nFileIndexHigh) << 32U)
                            | informazioni.nFileIndexLow)
                               == stato.indice;
    CloseHandle(maniglia);
    return stesso;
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

inline long long LeggiDa(Descrittore file, char* dove, std::size_t voluti)
{
    return _read(file, dove, static_cast<unsigned>(std::min<std::size_t>(voluti, INT_MAX)));
}

inline long long LeggiAl(Descrittore file, char* dove, std::size_t quanti, long long scostamento)
{
    OVERLAPPED da = Posizione(static_cast<unsigned long long>(scostamento));
    DWORD letti = 0;
    if (ReadFile(Maniglia(file), dove, static_cast<DWORD>(quanti), &letti, &da) != 0) {
        return static_cast<long long>(letti);
    }
    // A read from the end on, with a place given, fails so: it brings nothing.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : Fallito(-1LL);
}

// 1 GiB: the most that one WriteFile is asked to store, since it takes a
// 32-bit count; a longer entry goes in several writes. A test build may
// make it small (FILESTESTO_PORZIONE_SCRITTA), so that an entry of a few KiB
// takes several.
#ifdef FILESTESTO_PORZIONE_SCRITTA
constexpr std::size_t porzioneScritta = FILESTESTO_PORZIONE_SCRITTA;
#else
constexpr std::size_t porzioneScritta = std::size_t{1} << 30U;
#endif

inline long long Scrivi(Descrittore file, const char* dati, std::size_t quanti, long long scostamento)
{
    const auto porzione = static_cast<DWORD>(std::min(quanti, porzioneScritta));
    OVERLAPPED dove = Posizione(static_cast<unsigned long long>(scostamento));
    DWORD fatti = 0;
    return WriteFile(Maniglia(file), dati, porzione, &fatti, &dove) != 0 ? static_cast<long long>(fatti)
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

// None: the platform layer copies through this process.
inline long long CopiaDentro(Descrittore /*da*/, long long /*scostamento*/, Descrittore /*a*/,
                             long long /*scritti*/, std::size_t /*quanti*/)
{
    errno = ENOSYS;
    return -1;
}

inline bool Sincronizza(Descrittore file)
{
    return FlushFileBuffers(Maniglia(file)) != 0 || Fallito(false);
}

// In one step and while the old file is open, as POSIX renames: only the
// rename with POSIX semantics (Windows 10 1709 and later, on NTFS) replaces
// a file that is open, as the store is, by the change itself to begin with.
// Where the system has no such rename (older Windows, FAT, Wine 8), the
// plain rename that replaces a file fails while it is open: the change then
// fails, and the store stays as it was.
inline bool Rinomina(const char* nuovo, const char* vecchio)
{
    const std::wstring da = NomeLargo(nuovo);
    const std::wstring a = NomeLargo(vecchio);
    if (da.empty() || a.empty()) {
        return false;
    }
    const HANDLE maniglia =
        CreateFileW(da.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (maniglia == INVALID_HANDLE_VALUE) {
        return Fallito(false);
    }
    // FILE_RENAME_INFO with its flags, laid out by hand: the headers give
    // the flags only to builds for Windows 10. 22: FileRenameInfoEx.
    constexpr DWORD sostituisce = 0x1; // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
    constexpr DWORD comePosix = 0x2;   // FILE_RENAME_FLAG_POSIX_SEMANTICS
    constexpr int rinominaEx = 22;
    const std::size_t nome = a.size() * sizeof(wchar_t);
    std::string informazioni(sizeof(FILE_RENAME_INFO) + nome, '\0');
    auto* const info = reinterpret_cast<FILE_RENAME_INFO*>(&informazioni[0]);
    const DWORD bandiere = sostituisce | comePosix;
    std::memcpy(info, &bandiere, sizeof bandiere);
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nome);
    std::memcpy(info->FileName, a.c_str(), nome);
    const bool fatto =
        SetFileInformationByHandle(maniglia, static_cast<FILE_INFO_BY_HANDLE_CLASS>(rinominaEx), info,
                                   static_cast<DWORD>(informazioni.size()))
        != 0;
    const DWORD codice = GetLastError();
    CloseHandle(maniglia);
    if (fatto) {
        return true;
    }
    if (codice != ERROR_INVALID_PARAMETER && codice != ERROR_NOT_SUPPORTED
        && codice != ERROR_INVALID_FUNCTION) {
        errno = ErroreDi(codice);
        return false;
    }
    return MoveFileExW(da.c_str(), a.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
           || Fallito(false);
}

inline bool PrendiAttributi(Descrittore /*da*/, Descrittore /*a*/, const Stato& /*stato*/)
{
    return true;
}

inline void SincronizzaCartella(const char* /*cartella*/) {}

inline void Chiudi(Descrittore file)
{
    _close(file);
}

// Large pages need a privilege that programs seldom have: ordinary ones.
inline void* PrendiMemoria(std::size_t quanti)
{
    void* const memoria = VirtualAlloc(nullptr, quanti, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memoria == nullptr) {
        errno = ErroreDi(GetLastError());
    }
    return memoria;
}

inline void LasciaMemoria(void* memoria, std::size_t)
{
    VirtualFree(memoria, 0, MEM_RELEASE);
}

// FormatMessage's words for the Windows code that became `errore`, less
// their line end; the C runtime's where that code is not known.
inline std::string Parole(int errore)
{
    if (ultimoCodice != 0 && ultimoErrore == errore) {
        char testo[512];
        DWORD lunghezza = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                         ultimoCodice, 0, testo, sizeof testo, nullptr);
        while (lunghezza > 0 && (testo[lunghezza - 1] == '\n' || testo[lunghezza - 1] == '\r')) {
            --lunghezza;
        }
        if (lunghezza > 0) {
            return {testo, lunghezza};
        }
    }
    return std::strerror(errore); // NOLINT(concurrency-mt-unsafe): the C runtime's texts are per thread
}

} // namespace filesTesto::interno::sistema
#endif

#endif
