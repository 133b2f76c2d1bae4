// The scan's probe policy: which three places of the framed name the scan
// probes, and when and where it moves them.
//
// Three places of the framed name are probed, at first the name's first
// character and its last two. A place of the window is a candidate if the
// three bytes at those distances from it are the name's bytes there. A
// candidate that differs is a false candidate. From the 17th of a window
// on, unless a try failed lately, the policy counts at which places they
// differed and which bytes they held there. At the 48th it weighs moving
// the probes to the places that told them apart, tries the moves on the
// span of the window where those candidates were, through the counts
// of candidates that the search gives it, and makes the best one if it
// halves the candidates there. After a try that did not help, the next
// waits twice as many windows as the last, up to 64.
#ifndef FILESTESTO_SONDE_H
#define FILESTESTO_SONDE_H

#include "misure.h"

#include <cstddef>

namespace filesTesto::interno {

// 16 and 32: the false candidates of a window that are counted for a move
// are the 17th to the 48th. A window with fewer costs no counting. The 48th
// calls for a try at once, rather than at the window's end: probes that let
// every line through cost thousands of candidates a window. More counted
// candidates tell the moves apart no better, and make every try later.
constexpr unsigned falsiIgnorati = 16;
constexpr unsigned falsiContati = 32;

// Three indices into the framed name (a probe at index i of a match that
// starts at window place p reads place p + i), and the bytes the name holds
// there. The third
// may be the closing line end, which a CR LF line holds as a CR: then
// `liberi` is the bits in which LF and CR differ, which the probe sets in
// the byte it reads before it compares, and byte[2] has them set too; it
// takes both then (and the bytes 0x08 to 0x0F, which a full comparison
// tells apart). Otherwise 0.
struct Sonde {
    std::size_t indice[3];
    unsigned char byte[3];
    unsigned char liberi;
};

// The probes at `indici` of the framed name of m bytes. Only the third probe
// takes both line ends, so a probe of the closing line end goes there; a
// second one would add nothing, and probes the opening line end instead.
Sonde SondeA(const char* incorniciato, std::size_t m, const std::size_t (&indici)[3]);

// How many candidates probes would let through on a span of the window,
// for the policy's tries: the search counts them over its summaries.
class Conteggio {
public:
    // How many lanes of `pezzi` whole pieces of the window from the piece
    // `primo` hold a candidate for `sonde`. Counting may stop once it
    // reaches `limite`, past which the count makes no difference.
    virtual std::size_t Candidati(const Sonde& sonde, std::size_t primo, std::size_t pezzi,
                                  std::size_t limite) const = 0;

protected:
    Conteggio() = default;
    Conteggio(const Conteggio&) = default;
    Conteggio& operator=(const Conteggio&) = default;
    ~Conteggio() = default;
};

// One lookup's probes, for its framed name.
class Politica {
public:
    // incorniciato: the framed name, m bytes (2 to 100), kept by pointer.
    Politica(const char* incorniciato, std::size_t m);

    const Sonde& Attuali() const { return sonde_; }
    // A false candidate at `falso`, m bytes of the window, in its piece
    // `pezzo`: counted from the 17th of the window to the 48th, unless the
    // policy is waiting and will not look at them.
    void Falso(const char* falso, std::size_t pezzo)
    {
        ++quanti_;
        if (finestreDaAttendere_ == 0 && quanti_ > falsiIgnorati && quanti_ <= falsiIgnorati + falsiContati) {
            Conta(falso, pezzo);
        }
    }
    // Whether the false candidates counted call for a try now.
    bool VuoleProvare() const { return quanti_ >= falsiIgnorati + falsiContati && finestreDaAttendere_ == 0; }
    // Tries the moves on the window, which holds `pezzi` whole pieces (see
    // above); whether the probes moved. Counting starts again.
    bool Prova(const Conteggio& conteggio, std::size_t pezzi);
    // The window has been searched; the next one starts counting afresh.
    void FineFinestra();
    // The windows still to wait before a try may come.
    unsigned FinestreDaAttendere() const { return finestreDaAttendere_; }

private:
    void Conta(const char* falso, std::size_t pezzo);
    unsigned Punteggio(std::size_t indice) const;
    template <std::size_t quanti>
    void Migliori(std::size_t da, std::size_t a, std::size_t (&indici)[quanti]) const;
    void ProvaFallita();

    const char* incorniciato_;
    std::size_t m_;
    Sonde sonde_;
    // What the counted false candidates of the current window told. The
    // arrays are filled when counting starts, not before: most lookups
    // never count, and should not pay for 4 KiB of zeros.
    unsigned quanti_ = 0;                   // false candidates in this window, counted or not
    std::size_t primoPezzo_ = 0;            // the piece of the first one counted
    unsigned scarti_[postiMassimi];         // how many counted differed at each place
    unsigned char visti_[postiMassimi][32]; // the bytes they held there, one bit each
    unsigned diversi_[postiMassimi];        // how many different bytes that is
    // When a try may come: the windows waited after the last try that
    // failed (1 before any: the next wait is twice it, up to 64), and the
    // windows still to wait.
    unsigned ultimaAttesa_ = 1;
    unsigned finestreDaAttendere_ = 0;
};

} // namespace filesTesto::interno

#endif
