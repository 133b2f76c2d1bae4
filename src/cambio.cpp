// The change of a name's entries; see cambio.h.
//
// The entries are found by the lookup's own scan (scansione.h), so that a
// change sees a name where a lookup sees it, by the same rules and at the
// scan's speed. A first pass over the old file looks at every entry: the
// line it starts on (counted by the line feeds before it, so that a pair's
// name line is an odd one), the first one's line end, and, for a set, where
// a lookup of the new value finds it now; it tells whether there is
// anything to change and whether the change may be made. Then the new file
// is made of the old one's stretches between the entries, copied as they
// are (inside the system where it can), and the new pair in the place of
// the first: each entry's name line and value line are skipped, and the
// scan goes on from the line after them.
//
// Why those checks are enough. Every entry of the name starting on a name
// line, the change removes whole pairs. A name whose lookup gives its own
// pair's value line (a sound one) is found at its first line, which is no
// line of a removed pair (the name differs, and a value line of one that
// came before it would be found first), and is followed by its own value
// line: removing pairs changes neither. Only two things can: the new value
// line, which a lookup of its text meets before a later name line equal to
// it; and, at the file's start, a line that starts with a byte-order mark's
// bytes, which stops being part of its line's text once it is first.
#include "cambio.h"

#include "messaggi.h"
#include "piattaforma.h"
#include "righe.h"
#include "scansione.h"
#include "sostituzione.h"
#include "voce.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace filesTesto::interno {

namespace {

class CambioDiVoce {
public:
    CambioDiVoce(const char* nome, const std::string* valore) : nome_(nome), lunghezza_(std::strlen(nome))
    {
        if (valore != nullptr) {
            valore_ = *valore;
            togli_ = false;
            coda_ = Voce(nome, valore->data(), valore->size());
        }
    }

    // Reads the old file and writes into `nuovo` all of the new one, or
    // nothing: see Rifiuto, Invariato and Coda for why.
    void Applica(Vecchio& vecchio, Nuovo& nuovo)
    {
        if (!Esamina(vecchio) || voci_ == 0 || invariato_) {
            return;
        }
        long long voce = prima_;
        nuovo.Copia(vecchio, 0, voce);
        if (!togli_) {
            const std::string coppia = std::string(nome_) + capo_ + valore_ + capo_;
            nuovo.Scrivi(coppia.data(), coppia.size());
        }
        // The entries that the first pass kept need no scan again; after
        // the last, the rest of the file goes as it is.
        for (long long i = 0;; ++i) {
            const long long dopo = i < ricordate ? dopo_[i] : DopoLaVoce(vecchio, voce);
            if (dopo >= vecchio.Dimensione() || vecchio.Errore() != 0) {
                return;
            }
            voce = i + 1 >= voci_      ? -1
                   : i + 1 < ricordate ? inizi_[i + 1]
                                       : PrimaRigaDelNome(vecchio, dopo, nome_);
            if (vecchio.Errore() != 0) {
                return;
            }
            const long long fine = voce < 0 ? vecchio.Dimensione() : voce;
            nuovo.Copia(vecchio, dopo, fine - dopo);
            if (voce < 0) {
                return;
            }
        }
    }

    // The entry to append where Applica wrote nothing: a set of a name that
    // has none; empty otherwise.
    const std::string& Coda() const { return togli_ ? nessuna_ : coda_; }
    // Why the change may not be made; empty where it may.
    const std::string& Rifiuto() const { return rifiuto_; }
    // Whether the store is already as the change would make it.
    bool Invariato() const { return invariato_; }

private:
    // The first pass: whether the change may go ahead, and what it finds.
    // False where it may not, or a read failed.
    bool Esamina(Vecchio& vecchio)
    {
        char inizio[lunghezzaBOM] = {};
        vecchio.Riavvolgi(0);
        const bool conMarca = vecchio.Leggi(inizio, sizeof inizio) == sizeof inizio
                              && std::memcmp(inizio, marcaBOM, lunghezzaBOM) == 0;
        long long da = 0;
        long long riga = 1;   // the line that starts at da
        long long tenuto = 0; // where the first byte that stays starts, for a removal
        long long rigaTenuta = 1;
        for (;;) {
            const long long voce = PrimaRigaDelNome(vecchio, da, nome_);
            if (vecchio.Errore() != 0) {
                return false;
            }
            // The empty line after a last line end, which the empty name
            // finds, holds no bytes to change.
            if (voce < 0 || voce >= vecchio.Dimensione()) {
                break;
            }
            riga += Capi(vecchio, da, voce);
            if (riga % 2 == 0) {
                rifiuto_ = Citato(nome_) + " is, at line " + std::to_string(riga) + ", the value of "
                           + Citato(TestoDellaRiga(vecchio, InizioDellaRigaPrima(vecchio, voce)))
                           + " (a value equal to the name, or lines out of pairs from a torn piece of a "
                             "killed writer or a hand edit)";
                return false;
            }
            long long capiDellaVoce = 0;
            const long long dopo = DopoLaVoce(vecchio, voce, &capiDellaVoce);
            if (voci_ < ricordate) {
                inizi_[voci_] = voce;
                dopo_[voci_] = dopo;
            }
            if (voci_++ == 0) {
                prima_ = voce;
                rigaPrima_ = riga;
                if (!Primo(vecchio, voce, dopo)) {
                    return false;
                }
            }
            if (voce == tenuto) {
                tenuto = dopo;
                rigaTenuta = riga + 2;
            }
            riga += capiDellaVoce;
            da = dopo;
            ultimaFine_ = dopo;
            if (vecchio.Errore() != 0) {
                return false;
            }
            if (da >= vecchio.Dimensione()) {
                break;
            }
        }
        invariato_ = !togli_ && voci_ == 1 && stessoValore_;
        if (voci_ == 0 || invariato_) {
            return true;
        }
        if (togli_) {
            return PortaAllInizio(vecchio, conMarca, tenuto, rigaTenuta);
        }
        return NuovoValore(vecchio);
    }

    // The first entry, from its name line at `voce` to `dopo`: its line
    // end, and whether a set would leave it as it is.
    bool Primo(Vecchio& vecchio, long long voce, long long dopo)
    {
        char fine[2] = {};
        vecchio.Riavvolgi(voce + static_cast<long long>(lunghezza_));
        const std::string_view letto(fine, vecchio.Leggi(fine, sizeof fine));
        capo_ = letto.substr(0, 1) == "\n" ? "\n" : letto == "\r\n" ? "\r\n" : fineRiga;
        if (togli_) {
            return vecchio.Errore() == 0;
        }
        // The value line, its line end and one more byte, to tell whether
        // it is the whole line.
        const long long riga = voce + static_cast<long long>(lunghezza_ + capo_.size());
        std::string valore;
        if (riga < dopo) {
            valore.resize(static_cast<std::size_t>(
                std::min<long long>(dopo - riga, static_cast<long long>(valore_.size() + 3))));
            vecchio.Riavvolgi(riga);
            valore.resize(vecchio.Leggi(&valore[0], valore.size()));
        }
        if (!valore.empty() && valore.back() == '\n') {
            valore.pop_back();
            if (!valore.empty() && valore.back() == '\r') {
                valore.pop_back();
            }
        }
        stessoValore_ = valore == valore_;
        return vecchio.Errore() == 0;
    }

    // For a removal: whether the line that would come first starts with a
    // byte-order mark's bytes, where the file has none of its own.
    bool PortaAllInizio(Vecchio& vecchio, bool conMarca, long long tenuto, long long riga)
    {
        if (lunghezza_ == 0 && !FiniscePerVuota(vecchio)) {
            return false;
        }
        if (conMarca || tenuto == 0 || tenuto >= vecchio.Dimensione()) {
            return true;
        }
        char inizio[lunghezzaBOM] = {};
        vecchio.Riavvolgi(tenuto);
        if (vecchio.Leggi(inizio, sizeof inizio) == sizeof inizio
            && std::memcmp(inizio, marcaBOM, lunghezzaBOM) == 0) {
            rifiuto_ = std::string("removing ") + Citato(nome_) + " would bring line " + std::to_string(riga)
                       + " to the file's start, where its first bytes would be taken for a byte-order mark";
            return false;
        }
        return vecchio.Errore() == 0;
    }

    // For a removal of the empty name, which a lookup finds in the empty
    // line after a last line end, and in an empty file: whether the file
    // left would still end so. False, with the refusal, where it would.
    bool FiniscePerVuota(Vecchio& vecchio)
    {
        char ultimo = '\0';
        vecchio.Riavvolgi(vecchio.Dimensione() - 1);
        if (ultimaFine_ < vecchio.Dimensione() && vecchio.Leggi(&ultimo, 1) == 1 && ultimo != '\n') {
            return true;
        }
        rifiuto_ = "a lookup of the empty name would still find the empty line that ends the file";
        return false;
    }

    // For a set: whether a lookup of the new value finds it now at a pair's
    // name line after the first entry, which the new value line would then
    // come before.
    bool NuovoValore(Vecchio& vecchio)
    {
        // The text the new value line reads as: a CR before an LF is no
        // part of it.
        std::string testo = valore_;
        if (capo_ == "\n" && !testo.empty() && testo.back() == '\r') {
            testo.pop_back();
        }
        if (testo == nome_ || !NomeTrovabile(testo.c_str())) {
            return true;
        }
        // From the first entry on, where the new value line goes; the empty
        // line after a last line end is no pair's name line.
        const long long trovato = PrimaRigaDelNome(vecchio, prima_, testo.c_str());
        if (vecchio.Errore() != 0) {
            return false;
        }
        if (trovato < 0 || trovato >= vecchio.Dimensione()) {
            return true;
        }
        const long long riga = rigaPrima_ + Capi(vecchio, prima_, trovato);
        // A lookup that finds it before the first entry is not changed.
        if (riga % 2 == 1 && PrimaRigaDelNome(vecchio, 0, testo.c_str()) == trovato) {
            rifiuto_ = std::string("the new value ") + Citato(testo) + " is the name of the entry at line "
                       + std::to_string(riga) + ", which a lookup would then find in " + Citato(nome_)
                       + "'s value line first";
            return false;
        }
        return vecchio.Errore() == 0;
    }

    // How many line feeds the bytes from `da` to `a` hold. Only the
    // stretches before an entry are counted, not the whole file.
    static long long Capi(Vecchio& vecchio, long long da, long long a)
    {
        long long capi = 0;
        vecchio.Riavvolgi(da);
        char tratto[65536];
        while (da < a) {
            const std::size_t letti =
                vecchio.Leggi(tratto, static_cast<std::size_t>(std::min<long long>(a - da, sizeof tratto)));
            if (letti == 0) {
                break;
            }
            capi += static_cast<long long>(ContaCapi({tratto, letti}));
            da += static_cast<long long>(letti);
        }
        return capi;
    }

    // Where the line before the one that starts at `riga` starts.
    static long long InizioDellaRigaPrima(Vecchio& vecchio, long long riga)
    {
        long long fine = riga - 1; // that line's LF
        char tratto[4096];
        while (fine > 0) {
            const long long da = std::max(0LL, fine - static_cast<long long>(sizeof tratto));
            vecchio.Riavvolgi(da);
            const std::size_t letti = vecchio.Leggi(tratto, static_cast<std::size_t>(fine - da));
            if (letti == 0) {
                return 0;
            }
            for (std::size_t i = letti; i > 0; --i) {
                if (tratto[i - 1] == '\n') {
                    return da + static_cast<long long>(i);
                }
            }
            fine = da;
        }
        return 0;
    }

    // The text of the line that starts at `riga`, as far as a name goes,
    // for a message.
    static std::string TestoDellaRiga(Vecchio& vecchio, long long riga)
    {
        std::string testo(lunghezzaNome + 4, '\0');
        vecchio.Riavvolgi(riga);
        testo.resize(vecchio.Leggi(&testo[0], testo.size()));
        if (riga == 0 && testo.compare(0, lunghezzaBOM, marcaBOM) == 0) {
            testo.erase(0, lunghezzaBOM);
        }
        testo.resize(std::min(testo.size(), testo.find('\n')));
        if (!testo.empty() && testo.back() == '\r') {
            testo.pop_back();
        }
        return testo.size() > lunghezzaNome ? testo.substr(0, lunghezzaNome) + "..." : testo;
    }

    // Where the line after the value line of the entry whose name line
    // starts at `voce` starts: after the second LF from the name's end, or
    // the file's end.
    long long DopoLaVoce(Vecchio& vecchio, long long voce, long long* trovati = nullptr) const
    {
        long long dove = voce + static_cast<long long>(lunghezza_);
        vecchio.Riavvolgi(dove);
        char tratto[4096];
        for (int capi = 0; capi < 2;) {
            const std::size_t letti = vecchio.Leggi(tratto, sizeof tratto);
            if (letti == 0) {
                return vecchio.Dimensione();
            }
            if (trovati != nullptr) {
                *trovati = capi + static_cast<long long>(ContaCapi({tratto, letti}));
            }
            const char* p = tratto;
            const char* const fine = tratto + letti;
            while (capi < 2
                   && (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(fine - p))))
                          != nullptr) {
                ++capi;
                ++p;
                dove = vecchio.Letti() - static_cast<long long>(fine - p);
            }
        }
        if (trovati != nullptr) {
            *trovati = 2;
        }
        return dove;
    }

    const char* nome_;
    std::size_t lunghezza_;
    bool togli_ = true;
    std::string valore_;
    std::string coda_; // the entry to append where the name has none, with its first line end
    std::string nessuna_;
    std::string rifiuto_;
    std::string capo_; // the first entry's name line's line end
    // The first entries, where they start and end, so that the writing
    // scans for none of them again; a name stored more often is scanned
    // for past them.
    static constexpr long long ricordate = 64;
    long long inizi_[ricordate] = {};
    long long dopo_[ricordate] = {};
    long long prima_ = -1;
    long long rigaPrima_ = 1;  // the line where the first entry starts
    long long ultimaFine_ = 0; // where the last entry ends
    long long voci_ = 0;
    bool stessoValore_ = false; // the first entry's value line is the new value
    bool invariato_ = false;
};

} // namespace

Resoconto CambiaVoce(const char* percorso, const char* nome, const std::string* valore, std::string& perche)
{
    if (!NomeTrovabile(nome)) {
        return {Resoconto::Come::assente, 0};
    }
    Sostituzione sostituzione(percorso, valore != nullptr);
    if (sostituzione.Apertura().come != Resoconto::Come::fatto) {
        return sostituzione.Apertura();
    }
    CambioDiVoce cambio(nome, valore);
    cambio.Applica(sostituzione.FileVecchio(), sostituzione.FileNuovo());
    perche = cambio.Rifiuto();
    return sostituzione.Concludi(!perche.empty(), cambio.Invariato(), cambio.Coda());
}

} // namespace filesTesto::interno
