// The scan's probe policy; see sonde.h.
#include "sonde.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace filesTesto::interno {

namespace {

// 64 pieces (16 KiB): the span of pieces on which a move is tried first; it
// doubles while it holds fewer than 8 candidates.
constexpr std::size_t pezziDiProva = 64;
// 8: candidates that the probes must have let through on that span for a
// try to tell anything; fewer say more about chance than about the probes.
constexpr std::size_t provaMinima = 8;
// 8: different bytes at a place that make it as good as can be (see
// Punteggio).
constexpr unsigned diversiBastano = 8;
// 64 windows (16 MiB with the real window): the longest wait between tries
// that did not help, so that a file on which no probes do well costs one
// try in 64 windows.
constexpr unsigned pausaMassima = 64;
// The bits in which LF and CR differ.
constexpr unsigned char bitDelCR = '\n' ^ '\r';

unsigned char Byte(const char* testo, std::size_t indice)
{
    return static_cast<unsigned char>(testo[indice]);
}

// The first probes: the name's first character and its last two, the bytes
// in which names are most likely to differ. A name shorter than three
// characters takes the line ends around it too.
Sonde PrimeSonde(const char* incorniciato, std::size_t m)
{
    const bool lungo = m >= 5;
    return SondeA(incorniciato, m, {lungo ? 1U : 0U, lungo ? m - 3 : 1U, lungo ? m - 2 : m - 1});
}

} // namespace

Sonde SondeA(const char* incorniciato, std::size_t m, const std::size_t (&indici)[3])
{
    const std::size_t chiusura = m - 1;
    std::size_t p[3] = {indici[0], indici[1], indici[2]};
    for (std::size_t k = 0; k < 2; ++k) {
        if (p[k] == chiusura) {
            if (p[2] == chiusura) {
                p[k] = 0;
            } else {
                std::swap(p[k], p[2]);
            }
        }
    }
    Sonde sonde{};
    for (std::size_t k = 0; k < 3; ++k) {
        sonde.indice[k] = p[k];
        sonde.byte[k] = Byte(incorniciato, p[k]);
    }
    if (p[2] == chiusura) {
        sonde.liberi = bitDelCR;
        sonde.byte[2] = static_cast<unsigned char>(sonde.byte[2] | bitDelCR);
    }
    return sonde;
}

// scarti_, visti_ and diversi_ are filled when counting starts.
// cppcheck-suppress uninitMemberVar
Politica::Politica(const char* incorniciato, std::size_t m) // NOLINT(cppcoreguidelines-pro-type-member-init)
    : incorniciato_(incorniciato), m_(m), sonde_(PrimeSonde(incorniciato, m))
{
}

void Politica::Conta(const char* falso, std::size_t pezzo)
{
    if (quanti_ == falsiIgnorati + 1) {
        primoPezzo_ = pezzo;
        std::fill(std::begin(scarti_), std::end(scarti_), 0U);
        std::memset(visti_, 0, sizeof visti_);
        std::fill(std::begin(diversi_), std::end(diversi_), 0U);
    }
    for (std::size_t i = 0; i < m_; ++i) {
        const unsigned char byte = Byte(falso, i);
        scarti_[i] += static_cast<unsigned>(byte != Byte(incorniciato_, i));
        unsigned char& gruppo = visti_[i][byte / 8U];
        const auto bit = static_cast<unsigned char>(1U << (byte % 8U));
        diversi_[i] += static_cast<unsigned>((gruppo & bit) == 0);
        gruppo = static_cast<unsigned char>(gruppo | bit);
    }
}

// How well a probe at `indice` would tell this file's lines from the framed
// name: how many counted false candidates differed there, weighed by how
// many different bytes they held there, up to 8. A place where they all
// held the same other byte is likely one that changes slowly through the
// file (a high digit of numbered names): it tells them apart here, and
// fails a little further on.
unsigned Politica::Punteggio(std::size_t indice) const
{
    return scarti_[indice] * std::min(diversi_[indice], diversiBastano);
}

// The `quanti` best places from `da` to `a` (not included), best first,
// ties to the earlier place: each place once, whatever its score. If there
// are fewer places, the rest of `indici` is left as it is.
template <std::size_t quanti>
void Politica::Migliori(std::size_t da, std::size_t a, std::size_t (&indici)[quanti]) const
{
    std::size_t tutti[postiMassimi];
    std::size_t n = 0;
    for (std::size_t i = da; i < a; ++i) {
        tutti[n++] = i;
    }
    const std::size_t presi = std::min(quanti, n);
    std::partial_sort(tutti, tutti + presi, tutti + n, [this](std::size_t x, std::size_t y) {
        const unsigned px = Punteggio(x);
        const unsigned py = Punteggio(y);
        return px != py ? px > py : x < y;
    });
    std::copy_n(tutti, presi, indici);
}

void Politica::ProvaFallita()
{
    ultimaAttesa_ = std::min(2 * ultimaAttesa_, pausaMassima);
    finestreDaAttendere_ = ultimaAttesa_;
}

// The probes may move to the places that told the counted false candidates
// apart from the framed name best. A move may let in lines that the old
// places kept out, so each is tried first on the span of the window
// where the counted candidates were, still at hand, and the best is made
// only if it halves the candidates there. The five moves: to the three best
// places of the framed name; to the two best places of the name's own with
// the closing line end, which ties the probes to lines of the name's
// length; and each probe alone to the best place.
bool Politica::Prova(const Conteggio& conteggio, std::size_t pezzi)
{
    quanti_ = 0;
    const std::size_t primo = std::min(primoPezzo_, pezzi);
    std::size_t provati = std::min(pezzi - primo, pezziDiProva);
    const std::size_t tutte = static_cast<std::size_t>(-1);
    std::size_t candidati = conteggio.Candidati(sonde_, primo, provati, tutte);
    // Too few candidates on the span to tell anything: it doubles until
    // it holds enough, or reaches the window's end.
    while (candidati < provaMinima && provati < pezzi - primo) {
        const std::size_t altri = std::min(pezzi - primo - provati, provati);
        candidati += conteggio.Candidati(sonde_, primo + provati, altri, tutte);
        provati += altri;
    }
    if (candidati < provaMinima) {
        ProvaFallita();
        return false;
    }
    // Where there are fewer places than asked for, the rest stay as given
    // here: the empty name's framed text has two places, and a
    // one-character name has one of its own, and takes the opening line end
    // as its second.
    std::size_t migliori[3] = {0, 1, m_ - 1};
    Migliori(0, m_, migliori);
    std::size_t propri[2] = {1, 0};
    Migliori(1, m_ - 1, propri);
    const std::size_t nome[3] = {propri[0], propri[1], m_ - 1};
    Sonde mosse[5] = {SondeA(incorniciato_, m_, migliori), SondeA(incorniciato_, m_, nome), sonde_, sonde_,
                      sonde_};
    for (std::size_t k = 0; k < 3; ++k) {
        std::size_t indici[3] = {sonde_.indice[0], sonde_.indice[1], sonde_.indice[2]};
        indici[k] = migliori[0];
        mosse[2 + k] = SondeA(incorniciato_, m_, indici);
    }
    // A move must leave fewer than half of the candidates, and fewer than
    // the best move so far.
    std::size_t meglio = 0;
    std::size_t minimoDopo = candidati;
    for (std::size_t k = 0; k < 5; ++k) {
        const std::size_t dopo =
            conteggio.Candidati(mosse[k], primo, provati, std::min(minimoDopo, (candidati + 1) / 2));
        if (dopo < minimoDopo) {
            minimoDopo = dopo;
            meglio = k;
        }
    }
    if (2 * minimoDopo >= candidati) {
        ProvaFallita();
        return false;
    }
    sonde_ = mosse[meglio];
    ultimaAttesa_ = 1;
    return true;
}

void Politica::FineFinestra()
{
    quanti_ = 0;
    finestreDaAttendere_ -= static_cast<unsigned>(finestreDaAttendere_ > 0);
}

} // namespace filesTesto::interno
