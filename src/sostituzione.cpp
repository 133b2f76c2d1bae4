// The rewrite of a store by a change; see sostituzione.h.
#include "sostituzione.h"

#include "piattaforma.h"

#include <string>

namespace filesTesto::interno {

Sostituzione::Sostituzione(const char* percorso, bool crea)
    : store_(percorso, crea), vero_(Risolto(percorso)), provvisorio_(vero_ + nomeProvvisorio),
      apertura_(store_.Apertura())
{
    if (apertura_.come == Resoconto::Come::nonAperto && !crea) {
        apertura_ = {Resoconto::Come::assente, 0}; // a missing store holds nothing to change
        return;
    }
    if (apertura_.come != Resoconto::Come::fatto) {
        return;
    }
    // What a change that died here left.
    Rimuovi(provvisorio_.c_str());
    vecchio_.emplace(store_.File(), store_.Stato().dimensione);
    nuovo_.emplace(provvisorio_.c_str(), store_.File(), store_.Stato());
}

Resoconto Sostituzione::Concludi(bool rifiutata, bool invariata, const std::string& coda)
{
    if (vecchio_->Errore() != 0) {
        return {Resoconto::Come::nonRiuscito, vecchio_->Errore()};
    }
    // What the folder refuses is told of the folder, not the store.
    const auto fallito = [this] {
        return Resoconto{nuovo_->DellaCartella() ? Resoconto::Come::cartella : Resoconto::Come::nonRiuscito,
                         nuovo_->Errore()};
    };
    if (nuovo_->Errore() != 0) {
        return fallito();
    }
    if (rifiutata) {
        return {Resoconto::Come::conflitto, 0};
    }
    if (invariata) {
        return {Resoconto::Come::fatto, 0};
    }
    if (nuovo_->Fatto()) {
        // The disk writes the rest of the new file while the old one's
        // cached pages go, which the sync then need not wait for.
        nuovo_->Avvia();
        vecchio_->Dimentica();
        if (!nuovo_->MettiAl(vero_.c_str())) {
            return fallito();
        }
        SincronizzaCartellaDi(vero_.c_str());
        return {Resoconto::Come::fatto, 0};
    }
    return coda.empty() ? Resoconto{Resoconto::Come::assente, 0} : store_.Accoda(coda);
}

} // namespace filesTesto::interno
