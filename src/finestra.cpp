// The scan's window; see finestra.h.
#include "finestra.h"

#include "righe.h"

#include <cstring>

namespace filesTesto::interno {

namespace {

// One static area holds the window: dati_ and lunghezza_ mark the part in use, and base_ is the
// file offset of its first byte. Inizia comes first, since it sets dati_. Avanza and Prosegui then
// bring in later stretches through Leggi.
alignas(allineamento) char areaFinestra[dimensioneArea];

} // namespace

void Finestra::Leggi(std::size_t da)
{
    const long long letti = sorgente_.Letti();
    const auto nelBlocco = static_cast<std::size_t>(letti % static_cast<long long>(dimensioneBlocco));
    // After a first read of 8192 bytes, with blocks of 262144, this asks for 253952.
    const std::size_t voluti = letti == 0 ? primaLettura : dimensioneBlocco - nelBlocco;
    lunghezza_ = da + sorgente_.Leggi(dati_ + da, voluti, finita_);
    if (finita_) {
        dati_[lunghezza_++] = '\n';
    }
}

void Finestra::Inizia(std::size_t inizio)
{
    dati_ = areaFinestra + inizio;
    dati_[0] = '\n';
    Leggi(1);
    if (dallInizio_ && lunghezza_ > lunghezzaBOM && std::memcmp(dati_ + 1, marcaBOM, lunghezzaBOM) == 0) {
        std::memmove(dati_ + 1, dati_ + 1 + lunghezzaBOM, lunghezza_ - 1 - lunghezzaBOM);
        lunghezza_ -= lunghezzaBOM;
        base_ += static_cast<long long>(lunghezzaBOM);
        capoMessoPrima_ = base_;
    }
}

void Finestra::Avanza(std::size_t tenuti, std::size_t inizio)
{
    char* const nuovi = areaFinestra + inizio;
    // The two ranges may overlap, and the old dati_ and lunghezza_ are still needed to find the
    // kept bytes.
    std::memmove(nuovi, dati_ + lunghezza_ - tenuti, tenuti);
    base_ += static_cast<long long>(lunghezza_ - tenuti);
    dati_ = nuovi;
    Leggi(tenuti);
}

void Finestra::Prosegui()
{
    base_ += static_cast<long long>(lunghezza_);
    Leggi(0);
}

} // namespace filesTesto::interno
