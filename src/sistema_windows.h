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
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace filesTesto::interno::sistema {

constexpr bool accodaSenzaLucchetto = false;
constexpr bool unNomeBasta = false;
constexpr char separatori[] = "/\\:";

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
inline OVERLAPPED AlloScostamento(unsigned long long scostamento)
{
    OVERLAPPED da{};
    da.Offset = static_cast<DWORD>(scostamento & 0xFFFFFFFFU);
    da.OffsetHigh = static_cast<DWORD>(scostamento >> 32U);
    return da;
}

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
    nome.pop_back(); // the terminator, which the string has of its own
    if (nome.empty()) {
        errno = ENOENT; // no file has the empty name
    }
    return nome;
}

constexpr DWORD condivisa = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows locks keep others from reading the bytes they cover, so the
// writers' lock is on one byte far past any real end of file: it orders
// the writers and never blocks a read.
constexpr unsigned long long byteDelLucchetto = 0x7FFFFFFFFFFFFFFFULL;

// The writers' lock on a handle, waited for or only tried; whether it was
// taken.
inline bool Blocca(HANDLE maniglia, DWORD come)
{
    OVERLAPPED zona = AlloScostamento(byteDelLucchetto);
    return LockFileEx(maniglia, come, 0, 1, 0, &zona) != 0;
}

inline void Sblocca(HANDLE maniglia)
{
    OVERLAPPED zona = AlloScostamento(byteDelLucchetto);
    UnlockFileEx(maniglia, 0, 1, 0, &zona);
}

// Renames the open file of `maniglia` (opened with DELETE) to `a`.
inline bool RinominaPerManiglia(HANDLE maniglia, const std::wstring& a)
{
    const std::size_t nome = a.size() * sizeof(wchar_t);
    std::string informazioni(sizeof(FILE_RENAME_INFO) + nome, '\0');
    auto* const info = reinterpret_cast<FILE_RENAME_INFO*>(&informazioni[0]);
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nome);
    std::memcpy(info->FileName, a.c_str(), nome);
    return SetFileInformationByHandle(maniglia, FileRenameInfo, info, static_cast<DWORD>(informazioni.size()))
           != 0;
}

// Where a change without the rename of POSIX semantics moves the store it
// replaces: the store's name, this, and a number of its own, so that a
// file of an earlier change that a reader still holds open is never in
// the way.
constexpr wchar_t suffissoAccanto[] = L".filesTesto-vecchio-";

// The files that changes have moved aside from the store `nome`, by their
// paths.
inline std::vector<std::wstring> Accanto(const std::wstring& nome)
{
    const std::size_t barra = nome.find_last_of(L"\\/:");
    const std::wstring cartella = barra == std::wstring::npos ? std::wstring() : nome.substr(0, barra + 1);
    std::vector<std::wstring> trovati;
    WIN32_FIND_DATAW dati{};
    const HANDLE ricerca = FindFirstFileW((nome + suffissoAccanto + L"*").c_str(), &dati);
    if (ricerca == INVALID_HANDLE_VALUE) {
        return trovati;
    }
    do {
        trovati.push_back(cartella + dati.cFileName);
    } while (FindNextFileW(ricerca, &dati) != 0);
    FindClose(ricerca);
    return trovati;
}

// Where the store's name is missing and a change moved the store aside:
// waits for the lock of every file moved aside, so that no change is under
// way; where the name is still missing then, the last change died between
// its renames, and this finishes it (its new file, synced before the store
// went aside, goes to the name) or puts back the store it moved, the file
// moved aside last. The others are old stores no change needs: they are
// deleted, and go once no one holds them. Whether there was such a file,
// so that the name is worth opening again.
inline bool Ripristina(const std::wstring& nome)
{
    struct Tenuto {
        std::wstring percorso;
        HANDLE maniglia;
        FILETIME scritto;
    };
    std::vector<Tenuto> tenuti;
    for (const std::wstring& vecchio : Accanto(nome)) {
        const HANDLE maniglia = CreateFileW(vecchio.c_str(), GENERIC_READ | DELETE, condivisa, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
        if (maniglia == INVALID_HANDLE_VALUE) {
            continue; // gone meanwhile, or about to go
        }
        FILETIME scritto{};
        if (!Blocca(maniglia, LOCKFILE_EXCLUSIVE_LOCK)
            || GetFileTime(maniglia, nullptr, nullptr, &scritto) == 0) {
            CloseHandle(maniglia);
            continue;
        }
        tenuti.push_back({vecchio, maniglia, scritto});
    }
    const Tenuto* ultimo = nullptr;
    for (const Tenuto& tenuto : tenuti) {
        if (ultimo == nullptr || CompareFileTime(&tenuto.scritto, &ultimo->scritto) > 0) {
            ultimo = &tenuto;
        }
    }
    const std::wstring nuovo = nome + L".filesTesto-nuovo";
    const bool rimesso = ultimo != nullptr && GetFileAttributesW(nome.c_str()) == INVALID_FILE_ATTRIBUTES
                         && MoveFileExW(nuovo.c_str(), nome.c_str(), MOVEFILE_WRITE_THROUGH) == 0
                         && RinominaPerManiglia(ultimo->maniglia, nome);
    for (const Tenuto& tenuto : tenuti) {
        if (!(rimesso && &tenuto == ultimo)) {
            DeleteFileW(tenuto.percorso.c_str());
        }
        Sblocca(tenuto.maniglia);
        CloseHandle(tenuto.maniglia);
    }
    return !tenuti.empty();
}

// For a lookup while the store's name is missing: the store that a change
// under way has moved aside (the one whose lock is held), opened with
// `accesso`; where no change holds one, what a dead one left is mended
// first (Ripristina). INVALID_HANDLE_VALUE where there is none to read:
// then the name is opened again.
inline HANDLE ApriAccanto(const std::wstring& nome, DWORD accesso)
{
    bool morto = false;
    for (const std::wstring& vecchio : Accanto(nome)) {
        const HANDLE maniglia =
            CreateFileW(vecchio.c_str(), accesso, condivisa, nullptr, OPEN_EXISTING, 0, nullptr);
        if (maniglia == INVALID_HANDLE_VALUE) {
            continue;
        }
        if (!Blocca(maniglia, LOCKFILE_FAIL_IMMEDIATELY)) {
            return maniglia; // a change under way holds it: the old store, whole
        }
        Sblocca(maniglia);
        CloseHandle(maniglia);
        morto = true;
    }
    if (morto) {
        Ripristina(nome);
    }
    return INVALID_HANDLE_VALUE;
}

// Opens the file with `accesso`, shared for reading, writing and deleting,
// so that lookups and other writers are never shut out and a change can
// move it aside while it is open, and gives it a C runtime descriptor.
// `creazione`: OPEN_EXISTING, OPEN_ALWAYS or CREATE_NEW. Where the name is
// missing for a while, as a change without the rename of POSIX semantics
// puts its new file there: a writer (`perScrivere`) waits for that change
// and opens the name again, never creating an empty store in the gap; a
// lookup reads the store that the change moved aside. Both mend what a
// change that died there left, a bounded number of times.
inline Descrittore ApriCon(const char* percorso, DWORD accesso, DWORD creazione, int bandiere,
                           bool perScrivere = true)
{
    const std::wstring nome = NomeLargo(percorso);
    if (nome.empty()) {
        return chiuso;
    }
    HANDLE maniglia = INVALID_HANDLE_VALUE;
    DWORD errore = ERROR_FILE_NOT_FOUND;
    bool giaSenzaAccanto = false;
    for (int volta = 0; volta < 100; ++volta) {
        maniglia =
            CreateFileW(nome.c_str(), accesso, condivisa, nullptr,
                        creazione == CREATE_NEW ? creazione : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        errore = GetLastError();
        if (maniglia != INVALID_HANDLE_VALUE || creazione == CREATE_NEW || errore != ERROR_FILE_NOT_FOUND) {
            break;
        }
        if (!perScrivere) {
            // No store aside may mean that the change has just finished
            // (Wine deletes the store it moved aside at once): the name is
            // looked at once more before it is taken for missing.
            maniglia = ApriAccanto(nome, accesso);
            const bool senzaAccanto = maniglia == INVALID_HANDLE_VALUE && Accanto(nome).empty();
            if (maniglia != INVALID_HANDLE_VALUE || (senzaAccanto && giaSenzaAccanto)) {
                break;
            }
            giaSenzaAccanto = senzaAccanto;
        } else if (!Ripristina(nome)) {
            // No change has moved a store aside: the name is missing.
            if (creazione == OPEN_ALWAYS) {
                maniglia = CreateFileW(nome.c_str(), accesso, condivisa, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
                errore = GetLastError();
            }
            break;
        }
    }
    if (maniglia == INVALID_HANDLE_VALUE) {
        errno = ErroreDi(errore);
        return chiuso;
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const int file = _open_osfhandle(reinterpret_cast<intptr_t>(maniglia), bandiere | _O_BINARY);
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
        const Descrittore file = ApriCon(percorso, GENERIC_READ, OPEN_EXISTING, _O_RDONLY, false);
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

// DELETE too, so that the change may move it aside by this handle.
inline Descrittore ApriPerCambiare(const char* percorso, bool crea)
{
    return ApriCon(percorso, GENERIC_READ | GENERIC_WRITE | DELETE, crea ? OPEN_ALWAYS : OPEN_EXISTING, 0);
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
    return Blocca(Maniglia(file), esclusivo ? LOCKFILE_EXCLUSIVE_LOCK : 0) || Fallito(false);
}

inline void LasciaLucchetto(Descrittore file)
{
    Sblocca(Maniglia(file));
}

inline long long LeggiDa(Descrittore file, char* dove, std::size_t voluti)
{
    return _read(file, dove, static_cast<unsigned>(std::min<std::size_t>(voluti, INT_MAX)));
}

inline long long LeggiAl(Descrittore file, char* dove, std::size_t quanti, long long scostamento)
{
    OVERLAPPED da = AlloScostamento(static_cast<unsigned long long>(scostamento));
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
    OVERLAPPED da = AlloScostamento(static_cast<unsigned long long>(scostamento));
    DWORD fatti = 0;
    return WriteFile(Maniglia(file), dati, porzione, &fatti, &da) != 0 ? static_cast<long long>(fatti)
                                                                       : Fallito(-1LL);
}

inline bool Taglia(Descrittore file, long long dimensione)
{
    LARGE_INTEGER fine{};
    fine.QuadPart = dimensione;
    const HANDLE maniglia = Maniglia(file);
    return (SetFilePointerEx(maniglia, fine, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(maniglia) != 0)
           || Fallito(false);
}

// None: the platform layer copies through this process.
inline long long CopiaDentro(Descrittore /*da*/, long long /*scostamento*/, Descrittore /*a*/,
                             long long /*scritti*/, std::size_t /*quanti*/)
{
    errno = ENOSYS;
    return -1;
}

// The sync writes it all, and the cache drops an old file's pages when it
// goes.
inline void AvviaScrittura(Descrittore /*file*/, long long /*da*/, long long /*quanti*/) {}
inline void Dimentica(Descrittore /*file*/) {}

inline bool Sincronizza(Descrittore file)
{
    return FlushFileBuffers(Maniglia(file)) != 0 || Fallito(false);
}

// In one step and while the old file is open, as POSIX renames, where the
// system has the rename with POSIX semantics (Windows 10 1709 and later, on
// NTFS). Where it has not (older Windows, FAT, exFAT, most network drives,
// Wine 8), a file that is open cannot be replaced: the old store, open
// under the change's lock, is moved aside by its own handle (the lock goes
// with it), the new file is renamed into the freed name, and the old one
// deleted, which it is once no one holds it open. Where the new file
// cannot go to the name, the old one is put back. A change that dies
// between the two renames leaves the old store aside and its new file
// whole: the next call that finds the name missing finishes it (ApriCon).
inline bool Rinomina(const char* nuovo, const char* vecchio, Descrittore aperto)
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
    // Refused: not had (ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED), or
    // not over an open file (Wine says ERROR_ALREADY_EXISTS). The way
    // without it puts the old file back where it cannot finish.
    if (aperto == chiuso) {
        if (codice != ERROR_INVALID_PARAMETER && codice != ERROR_NOT_SUPPORTED
            && codice != ERROR_INVALID_FUNCTION) {
            errno = ErroreDi(codice);
            return false;
        }
        return MoveFileExW(da.c_str(), a.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
               || Fallito(false);
    }
    static LONG cambi = 0;
    const std::wstring accanto = a + suffissoAccanto + std::to_wstring(GetCurrentProcessId()) + L"-"
                                 + std::to_wstring(InterlockedIncrement(&cambi));
    const HANDLE vecchia = Maniglia(aperto);
    if (!RinominaPerManiglia(vecchia, accanto)) {
        return Fallito(false);
    }
    if (MoveFileExW(da.c_str(), a.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD perche = GetLastError();
        RinominaPerManiglia(vecchia, a);
        errno = ErroreDi(perche);
        return false;
    }
    DeleteFileW(accanto.c_str());
    return true;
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
