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
// The rules are written once, here, over the primitives that each system
// gives in a file of its own (sistema.h).

// 64-bit file offsets on 32-bit POSIX systems too, whatever the build
// defines, since these sources are also compiled into other programs: with
// 32-bit offsets, open fails on a store past 2 GiB. The headers read it, so
// it comes before all of them; the drop-in puts this unit first. No off_t
// crosses the primitives' interface.
#ifndef _WIN32
#undef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64 // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#endif

#include "piattaforma.h"

#include "sistema.h"
#include "voce.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace filesTesto::interno {

namespace {

using sistema::chiuso;
using sistema::Stato;
using sistema::Tipo;

// 8 MiB: a change copies the old file in pieces of at most this size, and
// sets the disk to work on each 8 MiB copied as soon as it is there, so
// that the disk writes while the rest is copied: a set in the middle of a
// store of 2x10^6 entries (45 MB) took a tenth less time so. A smaller
// store costs no call more.
constexpr long long porzioneCopiata = 8LL << 20;

bool UltimoByte(Descrittore file, long long dimensione, char& ultimo)
{
    return sistema::LeggiAl(file, &ultimo, 1, dimensione - 1) == 1;
}

// Writes all `quanti` bytes of dati from the place `inizio`, for as long as
// each write takes some of them. How many bytes went in; where that is not
// all of them, the failed write's error is in `errore`.
std::size_t ScriviTutto(Descrittore file, const char* dati, std::size_t quanti, long long inizio, int& errore)
{
    std::size_t scritti = 0;
    while (scritti < quanti) {
        const long long fatti =
            sistema::Scrivi(file, dati + scritti, quanti - scritti, inizio + static_cast<long long>(scritti));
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
    switch (sistema::TipoDi(percorso)) {
    case Tipo::mancante:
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

namespace {

// Whether the file seen as `stato`, locked, is no longer the one at
// percorso: a change renamed another over it while the lock was awaited,
// or it was removed. Then the lock guards nothing, and the caller opens the
// name again.
bool Sostituito(const char* percorso, const Stato& stato)
{
    return (stato.collegamenti != 1 || !sistema::unNomeBasta) && !sistema::ANome(percorso, stato);
}

// Appends voce to the open file seen as `stato`, under the lock if
// `preso`; see AccodaIntera.
Resoconto AccodaAlFile(Descrittore file, const Stato& stato, const std::string& voce, bool leggibile,
                       bool preso)
{
    char ultimo = '\n';
    if (stato.dimensione > 0 && leggibile) {
        leggibile = UltimoByte(file, stato.dimensione, ultimo);
    }
    const std::size_t da = InizioDellaVoce(stato.dimensione, leggibile, ultimo);
    const std::size_t quanti = voce.size() - da;
    int errore = 0;
    const std::size_t scritti = ScriviTutto(file, voce.data() + da, quanti, stato.dimensione, errore);
    if (scritti == quanti) {
        return {Resoconto::Come::fatto, 0};
    }
    if (scritti != 0 && preso) {
        // A full disk, the file size limit or an I/O error: leave no part
        // of it.
        const Stato adesso = sistema::Esamina(file);
        if (adesso.esaminato) {
            sistema::Taglia(file, DopoIlTaglio(stato.dimensione, adesso.dimensione, scritti));
        }
    }
    return {Resoconto::Come::nonRiuscito, errore};
}

// The folder that holds percorso, for syncing its names.
std::string Cartella(const char* percorso)
{
    const std::string nome(percorso);
    const std::size_t fine = nome.find_last_of(sistema::separatori);
    if (fine == std::string::npos) {
        return ".";
    }
    return fine == 0 ? nome.substr(0, 1) : nome.substr(0, fine);
}

// A file opened and locked by ApriEBlocca: its descriptor (chiuso where
// the open failed, with the open's error in errno), what a look at it
// told (where it failed, its error), and whether the lock is held (where
// not, the lock's error).
struct Bloccato {
    Descrittore file;
    Stato stato;
    bool preso;
    int erroreDelLucchetto;
    int erroreDelloStato;
};

// Opens the file with `apri`, takes the writers' lock, exclusive or shared,
// and looks at the file; where a change has meanwhile put another file at
// the name in place of the one locked, all of it again on the file now at
// the name. The one loop of every call that locks the store: the lock of a
// file that is no longer the store's guards nothing.
template <typename Apri>
Bloccato ApriEBlocca(const char* percorso, Apri apri, bool esclusivo)
{
    for (;;) {
        const Descrittore file = apri();
        if (file == chiuso) {
            return {chiuso, {}, false, 0, errno};
        }
        const bool preso = sistema::PrendiLucchetto(file, esclusivo);
        const int erroreDelLucchetto = preso ? 0 : errno;
        const Stato stato = sistema::Esamina(file);
        if (!preso || !stato.esaminato || !Sostituito(percorso, stato)) {
            return {file, stato, preso, erroreDelLucchetto, stato.esaminato ? 0 : errno};
        }
        sistema::LasciaLucchetto(file);
        sistema::Chiudi(file);
    }
}

// Lets go of what ApriEBlocca took.
void Lascia(const Bloccato& bloccato)
{
    if (bloccato.preso) {
        sistema::LasciaLucchetto(bloccato.file);
    }
    sistema::Chiudi(bloccato.file);
}

// Whether a file that ApriEBlocca opened may be written: fatto for a
// regular file that the lock holds, or that it does not hold where
// `senzaLucchetto` allows; otherwise why not.
Resoconto Scrivibile(const char* percorso, const Bloccato& bloccato, bool senzaLucchetto)
{
    if (bloccato.file == chiuso) {
        return NonAperto(percorso);
    }
    if (!bloccato.stato.esaminato) {
        return {Resoconto::Come::nonRiuscito, bloccato.erroreDelloStato};
    }
    if (!bloccato.stato.regolare) {
        return {Resoconto::Come::nonRegolare, 0};
    }
    if (!bloccato.preso && !senzaLucchetto) {
        return {Resoconto::Come::nonRiuscito,
                bloccato.erroreDelLucchetto != 0 ? bloccato.erroreDelLucchetto : ENOLCK};
    }
    return {Resoconto::Come::fatto, 0};
}

// Opens the file with `apri`, takes the writers' exclusive lock and looks
// at it, as ApriEBlocca does. Then `fai(file, stato, preso)` where it may
// be written (Scrivibile); otherwise why not. The file is closed before it
// returns.
template <typename Apri, typename Fai>
Resoconto SottoIlLucchetto(const char* percorso, Apri apri, bool senzaLucchetto, Fai fai)
{
    const Bloccato bloccato = ApriEBlocca(percorso, apri, true);
    Resoconto resoconto = Scrivibile(percorso, bloccato, senzaLucchetto);
    if (bloccato.file == chiuso) {
        return resoconto;
    }
    if (resoconto.come == Resoconto::Come::fatto) {
        resoconto = fai(bloccato.file, bloccato.stato, bloccato.preso);
    }
    Lascia(bloccato);
    return resoconto;
}

} // namespace

Resoconto AccodaIntera(const char* percorso, const std::string& voce)
{
    bool leggibile = true;
    // Without the lock (a file system that has none), a POSIX append still
    // keeps the entry's bytes together, but no longer in order with the
    // other writers: the look at the last byte may fall in the middle of
    // another writer's entry and put a stray empty line before this one,
    // and the cut back after a failed write, which could then cut another
    // writer's entry, is left out.
    return SottoIlLucchetto(
        percorso, [&] { return sistema::ApriPerAccodare(percorso, leggibile); },
        sistema::accodaSenzaLucchetto,
        [&](Descrittore file, const Stato& stato, bool preso) {
            return AccodaAlFile(file, stato, voce, leggibile, preso);
        });
}

Resoconto SvuotaFile(const char* percorso)
{
    // Without the lock (it failed), emptying is still better than
    // appending to the old contents.
    return SottoIlLucchetto(
        percorso, [percorso] { return sistema::ApriPerSvuotare(percorso); }, true,
        [](Descrittore file, const Stato&, bool) {
            return sistema::Taglia(file, 0) ? Resoconto{Resoconto::Come::fatto, 0}
                                            : Resoconto{Resoconto::Come::nonRiuscito, errno};
        });
}

Resoconto CreaSeManca(const char* percorso)
{
    const Descrittore file = sistema::ApriOCrea(percorso);
    if (file == chiuso) {
        return NonAperto(percorso);
    }
    const Stato stato = sistema::Esamina(file);
    sistema::Chiudi(file);
    if (!stato.esaminato) {
        return {Resoconto::Come::nonRiuscito, errno};
    }
    return stato.regolare ? Resoconto{Resoconto::Come::fatto, 0} : Resoconto{Resoconto::Come::nonRegolare, 0};
}

std::size_t Vecchio::Leggi(char* dove, std::size_t voluti)
{
    const long long fatti = sistema::LeggiAl(file_, dove, voluti, scostamento_);
    if (fatti < 0) {
        errore_ = errno != 0 ? errno : EIO;
        return 0;
    }
    scostamento_ += fatti;
    return static_cast<std::size_t>(fatti);
}

void Vecchio::Dimentica() const
{
    sistema::Dimentica(file_);
}

Nuovo::~Nuovo()
{
    if (file_ != chiuso) {
        sistema::Chiudi(file_);
    }
    if (fatto_ && !messo_) {
        sistema::Rimuovi(percorso_);
    }
}

void Nuovo::Inizia()
{
    if (fatto_ || errore_ != 0) {
        return;
    }
    file_ = sistema::CreaNuovo(percorso_, stato_.modo);
    if (file_ == chiuso) {
        errore_ = errno != 0 ? errno : EIO;
        dellaCartella_ = true;
        return;
    }
    fatto_ = true;
    if (!sistema::PrendiAttributi(vecchio_, file_, stato_)) {
        errore_ = errno != 0 ? errno : EIO;
    }
}

void Nuovo::Avvia()
{
    if (file_ != chiuso && errore_ == 0 && scritti_ > avviati_) {
        sistema::AvviaScrittura(file_, avviati_, scritti_ - avviati_);
        avviati_ = scritti_;
    }
}

void Nuovo::Scrivi(const char* dati, std::size_t quanti)
{
    Inizia();
    if (errore_ != 0 || quanti == 0) {
        return;
    }
    if (ScriviTutto(file_, dati, quanti, scritti_, errore_) == quanti) {
        scritti_ += static_cast<long long>(quanti);
    }
}

void Nuovo::Copia(Vecchio& vecchio, long long da, long long quanti)
{
    Inizia();
    while (errore_ == 0 && quanti > 0) {
        const auto porzione = static_cast<std::size_t>(std::min(quanti, porzioneCopiata));
        const long long fatti = sistema::CopiaDentro(vecchio.File(), da, file_, scritti_, porzione);
        if (fatti > 0) {
            da += fatti;
            quanti -= fatti;
            scritti_ += fatti;
            if (scritti_ - avviati_ >= porzioneCopiata) {
                Avvia();
            }
            continue;
        }
        if (fatti < 0 && errno != ENOSYS && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP) {
            errore_ = errno;
            return;
        }
        // No copy inside the system, or none here: through this process,
        // 64 KiB at a time.
        char tratto[65536];
        while (errore_ == 0 && quanti > 0) {
            const auto voluti = static_cast<std::size_t>(std::min<long long>(quanti, sizeof tratto));
            const long long letti = sistema::LeggiAl(vecchio.File(), tratto, voluti, da);
            if (letti <= 0) {
                vecchio.Fallito(letti < 0 && errno != 0 ? errno : EIO);
                return;
            }
            Scrivi(tratto, static_cast<std::size_t>(letti));
            da += letti;
            quanti -= letti;
        }
    }
}

bool Nuovo::MettiAl(const char* percorso)
{
    if (errore_ == 0 && !sistema::Sincronizza(file_)) {
        errore_ = errno != 0 ? errno : EIO;
    }
    sistema::Chiudi(file_);
    file_ = chiuso;
    if (errore_ == 0 && !sistema::Rinomina(percorso_, percorso, vecchio_)) {
        errore_ = errno != 0 ? errno : EIO;
        dellaCartella_ = true;
    }
    messo_ = errore_ == 0;
    return messo_;
}

StoreBloccato::StoreBloccato(const char* percorso, bool crea)
{
    // Unlocked, a change could lose another writer's entry: it is not made.
    const Bloccato bloccato = ApriEBlocca(
        percorso, [percorso, crea] { return sistema::ApriPerCambiare(percorso, crea); }, true);
    apertura_ = Scrivibile(percorso, bloccato, false);
    file_ = bloccato.file;
    stato_ = bloccato.stato;
    preso_ = bloccato.preso;
}

StoreBloccato::~StoreBloccato()
{
    if (file_ != chiuso) {
        Lascia({file_, stato_, preso_, 0, 0});
    }
}

Resoconto StoreBloccato::Accoda(const std::string& voce) const
{
    return AccodaAlFile(file_, stato_, voce, true, preso_);
}

std::string Risolto(const char* percorso)
{
    return sistema::Risolto(percorso);
}

void Rimuovi(const char* percorso)
{
    sistema::Rimuovi(percorso);
}

void SincronizzaCartellaDi(const char* percorso)
{
    sistema::SincronizzaCartella(Cartella(percorso).c_str());
}

FileLetto::FileLetto(const char* percorso) : file_(sistema::ApriPerLeggere(percorso))
{
    if (file_ == chiuso) {
        apertura_ = NonAperto(percorso);
        return;
    }
    const Stato stato = sistema::EsaminaPerLeggere(file_);
    if (!stato.esaminato || !stato.regolare) {
        apertura_ = stato.esaminato ? Resoconto{Resoconto::Come::nonRegolare, 0}
                                    : Resoconto{Resoconto::Come::nonRiuscito, errno};
        sistema::Chiudi(file_);
        file_ = chiuso;
        return;
    }
    dimensione_ = stato.dimensione;
}

FileLetto::~FileLetto()
{
    if (file_ != chiuso) {
        sistema::Chiudi(file_);
    }
}

std::size_t FileLetto::Leggi(char* dove, std::size_t voluti, bool& finito)
{
    std::size_t presi = 0;
    finito = false;
    while (presi < voluti) {
        // What was there at the open has all been read: what follows was
        // appended since, which a lookup need not see. A size of 0 bounds
        // nothing, for the files (as in /proc) that have their bytes but no
        // size.
        if (TuttoLetto()) {
            finito = true;
            break;
        }
        const long long fatti = sistema::LeggiDa(file_, dove + presi, voluti - presi);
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
    return presi;
}

bool FileLetto::Tiene(long long scostamento, const char* attesi, std::size_t quanti) const
{
    char ora[trattoControllato];
    while (quanti > 0) {
        const std::size_t porzione = std::min(quanti, sizeof ora);
        if (sistema::LeggiAl(file_, ora, porzione, scostamento) != static_cast<long long>(porzione)
            || std::memcmp(ora, attesi, porzione) != 0) {
            return false;
        }
        scostamento += static_cast<long long>(porzione);
        attesi += porzione;
        quanti -= porzione;
    }
    return true;
}

LucchettoCondiviso::LucchettoCondiviso(const char* percorso) : file_(chiuso)
{
    const Bloccato bloccato = ApriEBlocca(
        percorso, [percorso] { return sistema::ApriPerLeggere(percorso); }, false);
    file_ = bloccato.file;
    preso_ = bloccato.preso;
}

LucchettoCondiviso::~LucchettoCondiviso()
{
    if (file_ != chiuso) {
        if (preso_) {
            sistema::LasciaLucchetto(file_);
        }
        sistema::Chiudi(file_);
    }
}

// The system's calls need a size above 0.
Memoria::Memoria(std::size_t byte)
    : dati_(sistema::PrendiMemoria(byte > 0 ? byte : 1)), byte_(byte > 0 ? byte : 1)
{
    if (dati_ == nullptr) {
        errore_ = errno != 0 ? errno : ENOMEM;
    }
}

Memoria::~Memoria()
{
    if (dati_ != nullptr) {
        sistema::LasciaMemoria(dati_, byte_);
    }
}

void Memoria::Scambia(Memoria& altra) noexcept
{
    std::swap(dati_, altra.dati_);
    std::swap(byte_, altra.byte_);
    std::swap(errore_, altra.errore_);
}

std::string CartellaDi(const char* percorso)
{
    return Cartella(percorso);
}

std::string ParoleDellErrore(int errore)
{
    return sistema::Parole(errore);
}

#ifndef _WIN32
locale_t UsaLocaleC()
{
    return sistema::UsaLocaleC();
}

void RimettiLocale(locale_t prima)
{
    sistema::RimettiLocale(prima);
}
#endif

} // namespace filesTesto::interno
