// The change of a name's entries; see cambio.h.
//
// The entries are found by the lookup's own scan (scansione.h), so that a
// change sees a name where a lookup sees it, by the same rules and at the
// scan's speed. The first scan, from the file's start, tells whether
// there is anything to change: a set of a new name then appends, and an
// unset of a missing one touches nothing. Then the new file is made of the
// old one's stretches between the entries, copied as they are (inside the
// system where it can), and the new entry in the place of the first: each
// entry's name line and value line are skipped, and the scan goes on from
// the line after them.
#include "cambio.h"

#include "piattaforma.h"
#include "scansione.h"
#include "voce.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace filesTesto::interno {

namespace {

class CambioDiVoce final : public Cambiamento {
public:
    CambioDiVoce(const char* nome, const std::string* voce) : nome_(nome)
    {
        if (voce != nullptr) {
            coda_ = *voce;
        }
    }

    void Applica(Vecchio& vecchio, Nuovo& nuovo) override
    {
        long long voce = PrimaRigaDelNome(vecchio, 0, nome_);
        if (voce < 0) {
            return;
        }
        nuovo.Copia(vecchio, 0, voce);
        const std::string_view nuova =
            std::string_view(coda_).substr(std::min(coda_.size(), sizeof fineRiga - 1));
        nuovo.Scrivi(nuova.data(), nuova.size());
        for (;;) {
            const long long dopo = DopoLaVoce(vecchio, voce);
            if (dopo >= vecchio.Dimensione() || vecchio.Errore() != 0) {
                return;
            }
            voce = PrimaRigaDelNome(vecchio, dopo, nome_);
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

    const std::string& Coda() const override { return coda_; }

private:
    // Where the line after the value line of the entry whose name line
    // starts at `voce` starts: after the second LF from the name's end, or
    // the file's end.
    long long DopoLaVoce(Vecchio& vecchio, long long voce) const
    {
        long long dove = voce + static_cast<long long>(std::strlen(nome_));
        vecchio.Riavvolgi(dove);
        char tratto[4096];
        for (int capi = 0; capi < 2;) {
            const std::size_t letti = vecchio.Leggi(tratto, sizeof tratto);
            if (letti == 0) {
                return vecchio.Dimensione();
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
        return dove;
    }

    const char* nome_;
    std::string coda_; // the new entry with its first line end; empty for a removal
};

} // namespace

Resoconto CambiaVoce(const char* percorso, const char* nome, const std::string* voce)
{
    if (!NomeTrovabile(nome)) {
        return {Resoconto::Come::assente, 0};
    }
    CambioDiVoce cambio(nome, voce);
    return CambiaFile(percorso, voce != nullptr, cambio);
}

} // namespace filesTesto::interno
