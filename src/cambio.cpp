// The change of a name's entries; see cambio.h.
//
// The old file is read twice at most: once up to its first entry of the
// name, to know whether there is anything to change (a set of a new name
// then appends, and an unset of a missing one touches nothing), and once
// from the start while the new file is written. Each block of the old file
// is written in the runs of bytes that stay, so that a change costs about
// what a copy of the file costs. A line that runs past a block, short
// enough to be the name, is held until its end tells.
#include "cambio.h"

#include "misure.h"
#include "righe.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace filesTesto::interno {

namespace {

class CambioDiVoce final : public Cambiamento {
public:
    CambioDiVoce(std::string_view nome, const std::string* voce) : nome_(nome)
    {
        if (voce != nullptr) {
            coda_ = *voce;
            voce_ = std::string_view(coda_).substr(sizeof fineRiga - 1);
        }
    }

    void Applica(Vecchio& vecchio, Nuovo& nuovo) override
    {
        if (!Passa(vecchio, nullptr) || vecchio.Errore() != 0) {
            return;
        }
        vecchio.Riavvolgi();
        nuovo.Inizia();
        Passa(vecchio, &nuovo);
    }

    const std::string& Coda() const override { return coda_; }

private:
    // Where the line under way stands at the end of a block.
    enum class Riga {
        nuova,   // none is under way: the next byte starts a line
        tenuta,  // it stays; it is too long to be the name
        sospesa, // it may be the name: its bytes so far are held in testa_
        tolta,   // the value line of an entry that goes
    };

    // One pass over the old file. Without `nuovo`, until the first entry;
    // with it, all of the new file is written. Whether an entry was found.
    bool Passa(Vecchio& vecchio, Nuovo* nuovo);

    std::string_view nome_;
    std::string coda_;      // the new entry with its first line end; empty for a removal
    std::string_view voce_; // the new entry without it
    std::string testa_;
};

bool CambioDiVoce::Passa(Vecchio& vecchio, Nuovo* nuovo)
{
    const std::unique_ptr<char[]> blocco(new char[dimensioneBlocco]);
    bool trovata = false;
    // A match: the new entry goes in its place, once. Whether the pass
    // stops there.
    const auto trova = [&] {
        if (nuovo == nullptr) {
            return true;
        }
        if (!trovata) {
            nuovo->Scrivi(voce_.data(), voce_.size());
        }
        trovata = true;
        return false;
    };
    const auto scrivi = [&](const char* dati, std::size_t quanti) {
        if (nuovo != nullptr) {
            nuovo->Scrivi(dati, quanti);
        }
    };
    Riga riga = Riga::nuova;
    testa_.clear();
    for (bool primo = true;; primo = false) {
        const std::size_t n = vecchio.Leggi(blocco.get(), dimensioneBlocco);
        if (n == 0) {
            break;
        }
        const char* const b = blocco.get();
        std::size_t i =
            primo && n >= lunghezzaBOM && std::memcmp(b, marcaBOM, lunghezzaBOM) == 0 ? lunghezzaBOM : 0;
        std::size_t corsa = 0; // the bytes from corsa to i stay, and are not written yet
        while (i < n) {
            const auto* const capo = static_cast<const char*>(std::memchr(b + i, '\n', n - i));
            const std::size_t fine = capo != nullptr ? static_cast<std::size_t>(capo - b) : n;
            const std::size_t dopo = capo != nullptr ? fine + 1 : n;
            const Riga poi = capo != nullptr ? Riga::nuova : riga;
            switch (riga) {
            case Riga::tolta:
                scrivi(b + corsa, i - corsa);
                corsa = dopo;
                riga = capo != nullptr ? Riga::nuova : Riga::tolta;
                break;
            case Riga::tenuta:
                riga = poi;
                break;
            case Riga::sospesa:
                // The block starts with the rest of the held line; corsa is 0.
                if (testa_.size() + (fine - i) > lunghezzaNome + 1) {
                    scrivi(testa_.data(), testa_.size());
                    testa_.clear();
                    riga = capo != nullptr ? Riga::nuova : Riga::tenuta;
                } else if (capo == nullptr) {
                    testa_.append(b + i, fine - i);
                    corsa = n;
                } else {
                    // The held bytes, then this block's: where the line
                    // stays, the block's part is in the run.
                    const std::size_t tenuti = testa_.size();
                    testa_.append(b + i, fine - i);
                    if (RigaDelNome(testa_, true, nome_)) {
                        corsa = dopo;
                        riga = Riga::tolta;
                        if (trova()) {
                            return true;
                        }
                    } else {
                        scrivi(testa_.data(), tenuti);
                        riga = Riga::nuova;
                    }
                    testa_.clear();
                }
                break;
            case Riga::nuova:
                if (capo == nullptr && fine - i <= lunghezzaNome + 1) {
                    scrivi(b + corsa, i - corsa);
                    testa_.assign(b + i, fine - i);
                    corsa = n;
                    riga = Riga::sospesa;
                } else if (capo == nullptr) {
                    riga = Riga::tenuta;
                } else if (RigaDelNome(std::string_view(b + i, fine - i), true, nome_)) {
                    scrivi(b + corsa, i - corsa);
                    corsa = dopo;
                    riga = Riga::tolta;
                    if (trova()) {
                        return true;
                    }
                }
                break;
            }
            i = dopo;
        }
        scrivi(b + corsa, n - corsa);
    }
    // The last line, with no LF after it: the one held, or, after a last
    // LF, the empty one, which the empty name matches.
    if (riga == Riga::sospesa || riga == Riga::nuova) {
        if (RigaDelNome(testa_, false, nome_)) {
            if (trova()) {
                return true;
            }
        } else {
            scrivi(testa_.data(), testa_.size());
        }
    }
    return trovata;
}

} // namespace

Resoconto CambiaVoce(const char* percorso, const char* nome, const std::string* voce)
{
    const std::string_view testo(nome);
    if (testo.size() > lunghezzaNome || testo.find('\n') != std::string_view::npos) {
        return {Resoconto::Come::assente, 0};
    }
    CambioDiVoce cambio(testo, voce);
    return CambiaFile(percorso, voce != nullptr, cambio);
}

} // namespace filesTesto::interno
