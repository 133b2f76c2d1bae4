// The plain loop, in every build: 8 places at a time in a 64-bit word, with
// bitwise operations that any compiler makes fast code of, without vector
// types. Compilers without GCC's vector types get it (MSVC, say), as do
// builds for processors without 16-byte vectors and a build with
// FILESTESTO_CICLO_SEMPLICE defined, which has no other way.
#include "vie.h"

namespace filesTesto::interno {

namespace {

// The plain loop: each word's places are tested for 0 and the tests ANDed
// over the piece's rows, so bit 7 of a lane's byte stays set only if no
// row holds a candidate there. The filter is held in locals and the words
// worked out in this body: at -Os GCC would otherwise call a function for
// each word and load the filter again.
struct Parole {
    template <bool conLiberi>
    static void Riassumi(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* riassunti)
    {
        const unsigned char* const primi = filtro.primi;
        const unsigned char* const secondi = filtro.secondi;
        const unsigned char* const terzi = filtro.terzi;
        const Parola primoAtteso = Ripetuta(filtro.primoAtteso);
        const Parola secondoAtteso = Ripetuta(filtro.secondoAtteso);
        const Parola terzoAtteso = Ripetuta(filtro.terzoAtteso);
        const Parola liberi = Ripetuta(filtro.liberi);
        for (std::size_t k = 0; k < pezzi; ++k) {
            const std::size_t base = (primo + k) * dimensionePezzo;
            Parola sinistra = ~Parola{0};
            Parola destra = ~Parola{0};
            // Clang at -O2 and -O3 vectorises this loop two rows at a time,
            // shuffling the words between them, which takes a third longer
            // (0.224 cycles a byte on a Zen 5, against 0.166 without).
#ifdef __clang__
#pragma clang loop vectorize(disable)
#endif
            for (std::size_t i = base; i < base + dimensionePezzo; i += corsie) {
                Parola c0 = CaricaParola(terzi + i);
                Parola c1 = CaricaParola(terzi + i + postiInParola);
                if (conLiberi) {
                    c0 |= liberi;
                    c1 |= liberi;
                }
                const Parola v0 = (CaricaParola(primi + i) ^ primoAtteso)
                                  | (CaricaParola(secondi + i) ^ secondoAtteso) | (c0 ^ terzoAtteso);
                const Parola v1 = (CaricaParola(primi + i + postiInParola) ^ primoAtteso)
                                  | (CaricaParola(secondi + i + postiInParola) ^ secondoAtteso)
                                  | (c1 ^ terzoAtteso);
                sinistra &= ((v0 & bassi7) + bassi7) | v0;
                destra &= ((v1 & bassi7) + bassi7) | v1;
            }
            // Bit 7 alone of each place, made 0xFF: 0x80 - 0x01 borrows from
            // no other place.
            sinistra &= alti;
            destra &= alti;
            sinistra |= sinistra - (sinistra >> 7);
            destra |= destra - (destra >> 7);
            std::memcpy(riassunti + k * corsie, &sinistra, postiInParola);
            std::memcpy(riassunti + k * corsie + postiInParola, &destra, postiInParola);
        }
    }
};

void RiassumiParole(const Filtro& filtro, std::size_t primo, std::size_t pezzi, unsigned char* riassunti)
{
    ConLiberiOSenza<Parole>(filtro, primo, pezzi, riassunti);
}

} // namespace

void DifferenzeParole(const Filtro& filtro, std::size_t primo, std::size_t quante, unsigned char* differenze)
{
    // A copy of its own: the differences are bytes, which may alias the filter.
    const Filtro copia = filtro;
    for (std::size_t r = 0; r * corsie < quante; ++r) {
        const std::size_t i = primo + r * corsie;
        const Parola sinistra = copia.Parole(i);
        const Parola destra = copia.Parole(i + postiInParola);
        std::memcpy(differenze + r * corsie, &sinistra, postiInParola);
        std::memcpy(differenze + r * corsie + postiInParola, &destra, postiInParola);
    }
}

extern const Via viaParole{postiInParola, Sempre, RiassumiParole, DifferenzeParole};

} // namespace filesTesto::interno
