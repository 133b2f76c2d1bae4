// The listing; see elenco.h.
#include "elenco.h"

#include "misure.h"
#include "piattaforma.h"
#include "righe.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace filesTesto::comando {

namespace {

using interno::CaricaInOrdine;
using interno::ContaCapi;
using interno::FileLetto;
using interno::LucchettoCondiviso;
using interno::lunghezzaBOM;
using interno::lunghezzaNome;
using interno::lunghezzaTesto;
using interno::marcaBOM;
using interno::Memoria;
using interno::PerOgniRiga;
using interno::Primo;
using interno::Resoconto;
using interno::Ripetuta;
using interno::TestoDellaRiga;
using interno::Zeri;

// Whether the byte at i of testo lies from basso to alto.
bool Tra(std::string_view testo, std::size_t i, unsigned char basso, unsigned char alto)
{
    if (i >= testo.size()) {
        return false;
    }
    const auto b = static_cast<unsigned char>(testo[i]);
    return b >= basso && b <= alto;
}

// The length of the well-formed UTF-8 sequence of two or more bytes that
// starts at i, 0 if none does (RFC 3629: no overlong forms, no surrogates,
// nothing past U+10FFFF).
std::size_t SequenzaUtf8(std::string_view testo, std::size_t i)
{
    const auto c = static_cast<unsigned char>(testo[i]);
    if (c >= 0xC2 && c <= 0xDF) {
        return Tra(testo, i + 1, 0x80, 0xBF) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char basso = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char alto = c == 0xED ? 0x9F : 0xBF;
        return Tra(testo, i + 1, basso, alto) && Tra(testo, i + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char basso = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char alto = c == 0xF4 ? 0x8F : 0xBF;
        return Tra(testo, i + 1, basso, alto) && Tra(testo, i + 2, 0x80, 0xBF)
                       && Tra(testo, i + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

// How many bytes a sequence that starts with c would take, 1 for a byte
// that starts none.
std::size_t LunghezzaAttesa(unsigned char c)
{
    return c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
}

// A name's or a value's text, written in the listing's format as its bytes
// come, in pieces: a NUL ends it; in JSON, every byte that is not UTF-8
// becomes U+FFFD, and a sequence cut by a piece waits for the next.
class Campo {
public:
    Campo(Uscita& uscita, Formato formato) : uscita_(uscita), formato_(formato) {}

    void Inizia()
    {
        troncato_ = false;
        resto_.clear();
        if (formato_ == Formato::json) {
            uscita_.Scrivi("\"", 1);
        }
    }

    void Aggiungi(std::string_view byte)
    {
        if (troncato_) {
            return;
        }
        const std::size_t nul = byte.find('\0');
        troncato_ = nul != std::string_view::npos;
        byte = byte.substr(0, nul);
        if (formato_ != Formato::json) {
            uscita_.Scrivi(byte.data(), byte.size());
            return;
        }
        if (resto_.empty()) {
            resto_.assign(byte.substr(Json(byte, !troncato_)));
            return;
        }
        // The few bytes of a sequence that the last piece cut, then these.
        resto_.append(byte);
        resto_.erase(0, Json(resto_, !troncato_));
    }

    void Chiudi()
    {
        if (formato_ == Formato::json) {
            Json(resto_, false);
            resto_.clear();
            uscita_.Scrivi("\"", 1);
        }
    }

private:
    // Writes testo as a JSON string's bytes; where `segue`, more may come,
    // and a sequence that the end cuts is left: how many bytes were used.
    std::size_t Json(std::string_view testo, bool segue)
    {
        static const char esadecimali[] = "0123456789abcdef";
        std::string fuori;
        std::size_t i = 0;
        while (i < testo.size()) {
            const auto c = static_cast<unsigned char>(testo[i]);
            if (c == '"' || c == '\\') {
                fuori += '\\';
                fuori += static_cast<char>(c);
                ++i;
            } else if (c < 0x20) {
                fuori += "\\u00";
                fuori += esadecimali[c >> 4U];
                fuori += esadecimali[c & 0xFU];
                ++i;
            } else if (c < 0x80) {
                fuori += static_cast<char>(c);
                ++i;
            } else if (segue && i + LunghezzaAttesa(c) > testo.size()) {
                break;
            } else if (const std::size_t n = SequenzaUtf8(testo, i); n > 0) {
                fuori.append(testo.substr(i, n));
                i += n;
            } else {
                fuori += "\xEF\xBF\xBD";
                ++i;
            }
        }
        uscita_.Scrivi(fuori.data(), fuori.size());
        return i;
    }

    Uscita& uscita_;
    Formato formato_;
    bool troncato_ = false;
    std::string resto_;
};

// An entry's frame in the listing's format: before the name, between the
// name and the value, after the value.
struct Cornice {
    std::string_view prima, mezzo, dopo;
};

Cornice CorniceDi(Formato formato)
{
    switch (formato) {
    case Formato::json:
        return {"{\"name\":", ",\"value\":", "}\n"};
    case Formato::nul:
        return {"", std::string_view("\0", 1), std::string_view("\0", 1)};
    case Formato::semplice:
        break;
    }
    return {"", "=", "\n"};
}

// Every entry, as its lines come from the file a block at a time. A line
// is written as its bytes come; a CR at a block's end waits for the next
// byte, since before an LF it is no part of the line.
Resoconto ElencaTutte(FileLetto& file, Formato formato, Uscita& uscita)
{
    const Cornice cornice = CorniceDi(formato);
    Campo campo(uscita, formato);
    bool nome = true;      // the line under way is a name line
    bool iniziata = false; // its frame and field have been started
    bool cr = false;       // a CR ended the last piece
    bool primo = true;
    const auto inizia = [&] {
        if (!iniziata) {
            uscita.Scrivi(nome ? cornice.prima.data() : cornice.mezzo.data(),
                          nome ? cornice.prima.size() : cornice.mezzo.size());
            campo.Inizia();
            iniziata = true;
        }
    };
    const auto chiudi = [&] {
        campo.Chiudi();
        if (!nome) {
            uscita.Scrivi(cornice.dopo.data(), cornice.dopo.size());
        }
        nome = !nome;
        iniziata = false;
    };
    std::vector<char> area(65536);
    for (bool finito = false; !finito;) {
        std::string_view byte(area.data(), file.Leggi(area.data(), area.size(), finito));
        if (file.Errore() != 0) {
            return {Resoconto::Come::nonRiuscito, file.Errore()};
        }
        if (primo && byte.substr(0, lunghezzaBOM) == marcaBOM) {
            byte.remove_prefix(lunghezzaBOM);
        }
        primo = false;
        while (!byte.empty()) {
            const std::size_t capo = byte.find('\n');
            std::string_view tratto = byte.substr(0, capo);
            inizia();
            if (cr && capo != 0) {
                campo.Aggiungi("\r");
            }
            cr = false;
            if (capo == std::string_view::npos) {
                cr = !tratto.empty() && tratto.back() == '\r';
                campo.Aggiungi(tratto.substr(0, tratto.size() - static_cast<std::size_t>(cr)));
                break;
            }
            if (!tratto.empty() && tratto.back() == '\r') {
                tratto.remove_suffix(1);
            }
            campo.Aggiungi(tratto);
            chiudi();
            byte.remove_prefix(capo + 1);
        }
    }
    // The last line, with no LF after it: a CR at its end stays. An empty
    // one after a last LF is no entry's line, unless it is a value.
    if (cr) {
        campo.Aggiungi("\r");
    }
    if (iniziata || !nome) {
        inizia();
        chiudi();
        if (!nome) {
            inizia();
            chiudi();
        }
    }
    return {Resoconto::Come::fatto, 0};
}

// The place in testo of its first LF, or with `ancheNul` of its first LF
// or NUL; npos if there is none. Eight bytes at a time: the lines of a
// store are short, and a call of the C library's search would cost more
// than the search.
std::size_t PrimoCapo(std::string_view testo, bool ancheNul)
{
    std::size_t i = 0;
    for (; i + 8 <= testo.size(); i += 8) {
        const std::uint64_t parola = CaricaInOrdine(testo.data() + i);
        const std::uint64_t fine = Zeri(parola ^ Ripetuta('\n')) | (ancheNul ? Zeri(parola) : 0);
        if (fine != 0) {
            return i + Primo(fine) / 8;
        }
    }
    for (; i < testo.size(); ++i) {
        if (testo[i] == '\n' || (ancheNul && testo[i] == '\0')) {
            return i;
        }
    }
    return std::string_view::npos;
}

// The text of the line that starts at `inizio`, as a lookup gives it for
// a value: up to 198 characters, up to a NUL. Only its first 200 bytes are
// looked at: a line of more has 198 to give, whatever ends it.
std::string_view ValoreDa(std::string_view byte, std::size_t inizio)
{
    std::string_view riga = byte.substr(inizio, lunghezzaTesto + 2);
    // A NUL ends the text where it is; an LF ends it without the CR
    // before it.
    const std::size_t fine = PrimoCapo(riga, true);
    if (fine != std::string_view::npos) {
        riga = TestoDellaRiga(riga.substr(0, fine), riga[fine] == '\n');
    }
    return riga.substr(0, lunghezzaTesto);
}

// The value of the line that starts at `inizio` and has `lunghezza` bytes:
// the text of the line after it; empty for the last line.
std::string_view LineaDopo(std::string_view byte, std::size_t inizio, std::size_t lunghezza)
{
    const std::size_t capo = byte.find('\n', inizio + lunghezza);
    return capo == std::string_view::npos ? std::string_view() : ValoreDa(byte, capo + 1);
}

// A line's text hashed (FNV-1a, 64 bits, folded); `nul` tells whether it
// holds a NUL, found in the same pass.
std::uint64_t Hash(std::string_view riga, bool& nul)
{
    std::uint64_t h = 14695981039346656037ULL;
    unsigned char tutti = 0xFF; // 0 once a byte was 0
    for (const char c : riga) {
        const auto b = static_cast<unsigned char>(c);
        tutti = static_cast<unsigned char>(tutti & (b != 0 ? 0xFFU : 0U));
        h = (h ^ b) * 1099511628211ULL;
    }
    nul = tutti == 0;
    return h ^ (h >> 31U);
}

// A line that a lookup can match, as the table of ElencaNomi keeps it in 8
// bytes: its place in the file (bits 0 to 39: a file held in memory), its
// length (bits 40 to 46, at most 98) and whether it is an entry's name line
// (bit 47); the top 16 bits hold 16 bits of its hash.
constexpr std::uint64_t mascheraScostamento = (1ULL << 40U) - 1;
constexpr std::uint64_t nomeDiVoce = 1ULL << 47U;

std::string_view RigaDi(std::string_view byte, std::uint64_t riga)
{
    return byte.substr(static_cast<std::size_t>(riga & mascheraScostamento),
                       static_cast<std::size_t>((riga >> 40U) & 0x7FU));
}

// How many lines the bytes hold: their LFs, and one.
std::size_t ContaRighe(std::string_view byte)
{
    return ContaCapi(byte) + 1;
}

// The lines in groups by their hash, so that each group's table of texts
// fits in the processor's caches (a table of every line of a large store
// would cost a miss for nearly every line): a group for each 512 lines or
// so, from 2 to 4,096. Each group's records, in the file's order, are kept
// in bundles (fasci) of 256 that the groups take in turn from one block of
// memory with room for every line and one bundle more for each group: no group
// need be counted first, and a line is hashed once.
class Gruppi {
public:
    explicit Gruppi(std::size_t righe)
        : bits_(Bits(righe)), gruppi_(std::size_t{1} << bits_),
          memoria_(righe <= limite ? (righe / fascio + gruppi_) * fascio * sizeof(std::uint64_t) : 0),
          seguente_(righe <= limite ? righe / fascio + gruppi_ : 0, 0), ultimo_(gruppi_), pieno_(gruppi_, 0),
          usati_(gruppi_)
    {
        for (std::size_t g = 0; g < gruppi_; ++g) {
            ultimo_[g] = g;
        }
    }
    // The system's error if the memory could not be had, 0 if it was.
    int Errore() const
    {
        return seguente_.empty() ? ENOMEM : memoria_.Dati() == nullptr ? memoria_.Errore() : 0;
    }
    std::size_t Numero() const { return gruppi_; }
    // The group of a hash: its top bits.
    std::size_t Di(std::uint64_t h) const { return static_cast<std::size_t>(h >> (64U - bits_)); }
    void Metti(std::size_t g, std::uint64_t riga)
    {
        if (pieno_[g] == fascio) {
            seguente_[ultimo_[g]] = usati_;
            ultimo_[g] = usati_++;
            pieno_[g] = 0;
        }
        Fascio(ultimo_[g])[pieno_[g]++] = riga;
    }
    std::size_t Righe(std::size_t g) const
    {
        std::size_t quanti = pieno_[g];
        for (std::size_t p = g; p != ultimo_[g]; p = seguente_[p]) {
            quanti += fascio;
        }
        return quanti;
    }
    // Calls fai(riga) for each record of group g, in the file's order.
    template <typename Fai>
    void PerOgni(std::size_t g, Fai fai) const
    {
        for (std::size_t p = g;; p = seguente_[p]) {
            const std::uint64_t* const righe = Fascio(p);
            const std::size_t quante = p == ultimo_[g] ? pieno_[g] : fascio;
            for (std::size_t i = 0; i < quante; ++i) {
                fai(righe[i]);
            }
            if (p == ultimo_[g]) {
                return;
            }
        }
    }

private:
    static constexpr std::size_t fascio = 256;
    static unsigned Bits(std::size_t righe)
    {
        unsigned bits = 1;
        while (bits < 12 && (righe >> (bits + 9U)) != 0) {
            ++bits;
        }
        return bits;
    }
    // The most lines whose block's size a std::size_t holds.
    static constexpr std::size_t limite = std::numeric_limits<std::size_t>::max() / sizeof(std::uint64_t) / 2;

    std::uint64_t* Fascio(std::size_t p) const
    {
        return static_cast<std::uint64_t*>(memoria_.Dati()) + p * fascio;
    }

    unsigned bits_;
    std::size_t gruppi_;
    Memoria memoria_;
    std::vector<std::size_t> seguente_; // each bundle's next in its group
    std::vector<std::size_t> ultimo_;   // each group's last bundle; its first is the group's own number
    std::vector<std::size_t> pieno_;    // the records in each group's last bundle
    std::size_t usati_;                 // the bundles taken
};

// The stretch of the file whose marks are kept together: 65,536 bytes, so
// that a place in it is 16 bits.
constexpr std::size_t trattoDeiSegni = 65536;

// Each name once, with the value that a lookup gives: a lookup of a name
// takes the line after the first line of that text, which comes before
// the name's first entry or is its name line. Three phases, each a method
// below: every line that a lookup can match goes into the group of its
// hash, in the file's order (Colloca); each group then finds, with a small
// table, each text's first line, and marks each name's first entry among
// the marks of its 64 KiB of the file (a group's marks fall all over the
// file, and a bitmap of it would cost a miss for each), with the first
// line's place aside where that is not the entry's own name line (Segna);
// last, each stretch's marks, in a bitmap of its own, give the entries to
// write in the file's order (Scrivi). The memory is the file's, 8 bytes a
// line (and at most 2 KiB more for each group) and 2 bytes a name line,
// asked of the system (Memoria): the system's error if it cannot be had,
// and then nothing has been written.
class Nomi {
public:
    explicit Nomi(std::string_view byte)
        : byte_(byte), gruppo_(ContaRighe(byte)), tratti_(byte.size() / trattoDeiSegni + 1),
          inizioDelTratto_(tratti_ + 1, 0)
    {
    }

    // Writes the listing; 0, or the system's error of the memory.
    int Elenca(Formato formato, Uscita& uscita)
    {
        if (gruppo_.Errore() != 0) {
            return gruppo_.Errore();
        }
        Colloca();
        if (const int errore = Segna(); errore != 0) {
            return errore;
        }
        Scrivi(formato, uscita);
        return 0;
    }

private:
    // Each line that a lookup can match into its group, and the name lines
    // that start in each 64 KiB of the file counted: the room for the marks
    // of that stretch. A line that holds a NUL is no C text's line: no
    // lookup finds it. The empty last line after a final LF is no entry's
    // line.
    void Colloca()
    {
        std::size_t indice = 0;
        PerOgniRiga(byte_, [&](std::string_view riga, bool ultima) {
            const bool nome = indice % 2 == 0 && !(ultima && riga.empty());
            ++indice;
            if (riga.size() > lunghezzaNome) {
                return;
            }
            bool nul = false;
            const std::uint64_t h = Hash(riga, nul);
            if (!nul) {
                if (nome) {
                    ++inizioDelTratto_[static_cast<std::size_t>(riga.data() - byte_.data()) / trattoDeiSegni
                                       + 1];
                }
                gruppo_.Metti(gruppo_.Di(h), ((h & 0xFFFFU) << 48U) | (nome ? nomeDiVoce : 0)
                                                 | (static_cast<std::uint64_t>(riga.size()) << 40U)
                                                 | static_cast<std::uint64_t>(riga.data() - byte_.data()));
            }
        });
    }

    // The name lines to write, each stretch's together, as their places in
    // it; and for those whose text's first line is another, that line's
    // record, by the name line's place. 0, or the system's error of the
    // memory for the marks.
    int Segna()
    {
        for (std::size_t t = 0; t < tratti_; ++t) {
            inizioDelTratto_[t + 1] += inizioDelTratto_[t];
        }
        memoriaDeiSegni_.emplace(inizioDelTratto_[tratti_] * sizeof(std::uint16_t));
        if (memoriaDeiSegni_->Dati() == nullptr) {
            return memoriaDeiSegni_->Errore();
        }
        segni_ = static_cast<std::uint16_t*>(memoriaDeiSegni_->Dati());
        segnati_.assign(inizioDelTratto_.begin(), inizioDelTratto_.end() - 1);
        std::vector<std::uint32_t> tavola;
        std::vector<std::uint64_t> prime;
        for (std::size_t g = 0; g < gruppo_.Numero(); ++g) {
            SegnaIlGruppo(g, tavola, prime);
        }
        std::sort(altrove_.begin(), altrove_.end());
        return 0;
    }

    // One group: its texts' first lines, in a table of indices into the
    // group (0: empty), and the first entry of each of its names marked.
    void SegnaIlGruppo(std::size_t g, std::vector<std::uint32_t>& tavola, std::vector<std::uint64_t>& prime)
    {
        const std::size_t quanti = gruppo_.Righe(g);
        std::size_t dimensione = 16;
        while (dimensione < 2 * quanti) {
            dimensione *= 2;
        }
        tavola.assign(dimensione, 0);
        prime.assign(quanti, 0);
        std::size_t i = 0;
        gruppo_.PerOgni(g, [&](std::uint64_t riga) {
            const std::string_view testo = RigaDi(byte_, riga);
            std::size_t prima = i;
            for (std::size_t casella = static_cast<std::size_t>(riga >> 48U) & (dimensione - 1);;
                 casella = (casella + 1) & (dimensione - 1)) {
                const std::uint32_t altra = tavola[casella];
                if (altra == 0) {
                    tavola[casella] = static_cast<std::uint32_t>(i + 1);
                    prime[i] = riga & ~nomeDiVoce;
                    break;
                }
                const std::uint64_t vista = prime[altra - 1];
                // The same 16 bits of hash and the same length, then the text.
                if (((vista ^ riga) & (0xFFFFULL << 48U | 0x7FULL << 40U)) == 0
                    && RigaDi(byte_, vista) == testo) {
                    prima = altra - 1;
                    break;
                }
            }
            // In prime, the name bit says that the name has been written:
            // by its first entry.
            std::uint64_t& vista = prime[prima];
            if ((riga & nomeDiVoce) != 0 && (vista & nomeDiVoce) == 0) {
                vista |= nomeDiVoce;
                const auto inizio = static_cast<std::size_t>(riga & mascheraScostamento);
                segni_[segnati_[inizio / trattoDeiSegni]++] =
                    static_cast<std::uint16_t>(inizio % trattoDeiSegni);
                if ((vista & mascheraScostamento) != inizio) {
                    altrove_.emplace_back(inizio, vista);
                }
            }
            ++i;
        });
    }

    // The marked name lines, in the file's order, from each stretch's
    // bitmap of its bytes. Entries with nothing to escape are gathered: a
    // call to uscita for some 64 KiB of them rather than five for each. An
    // entry is at most a name, a value and its frame.
    void Scrivi(Formato formato, Uscita& uscita)
    {
        const Cornice cornice = CorniceDi(formato);
        Campo campo(uscita, formato);
        constexpr std::size_t raccolta = 65536;
        std::vector<char> raccolti(raccolta + lunghezzaNome + lunghezzaTesto + cornice.prima.size()
                                   + cornice.mezzo.size() + cornice.dopo.size());
        std::size_t raccolto = 0;
        const auto raccogli = [&raccolti, &raccolto](std::string_view testo) {
            // An empty value may have no bytes at all to point at.
            if (!testo.empty()) {
                std::memcpy(raccolti.data() + raccolto, testo.data(), testo.size());
                raccolto += testo.size();
            }
        };
        auto prossima = altrove_.cbegin();
        std::vector<std::uint64_t> scritti(trattoDeiSegni / 64);
        for (std::size_t t = 0; t < tratti_; ++t) {
            std::fill(scritti.begin(), scritti.end(), 0);
            for (std::size_t s = inizioDelTratto_[t]; s < segnati_[t]; ++s) {
                scritti[segni_[s] / 64] |= std::uint64_t{1} << (segni_[s] % 64);
            }
            for (std::size_t parola = 0; parola < scritti.size(); ++parola) {
                for (std::uint64_t bit = scritti[parola]; bit != 0; bit &= bit - 1) {
                    const std::size_t inizio =
                        t * trattoDeiSegni + parola * 64 + static_cast<std::size_t>(Primo(bit));
                    std::string_view riga;
                    const std::string_view valore = Voce(inizio, prossima, riga);
                    if (formato != Formato::json) {
                        // The name holds no NUL, or no lookup would find it.
                        raccogli(cornice.prima);
                        raccogli(riga);
                        raccogli(cornice.mezzo);
                        raccogli(valore);
                        raccogli(cornice.dopo);
                        if (raccolto >= raccolta) {
                            uscita.Scrivi(raccolti.data(), raccolto);
                            raccolto = 0;
                        }
                        continue;
                    }
                    uscita.Scrivi(cornice.prima.data(), cornice.prima.size());
                    campo.Inizia();
                    campo.Aggiungi(riga);
                    campo.Chiudi();
                    uscita.Scrivi(cornice.mezzo.data(), cornice.mezzo.size());
                    campo.Inizia();
                    campo.Aggiungi(valore);
                    campo.Chiudi();
                    uscita.Scrivi(cornice.dopo.data(), cornice.dopo.size());
                }
            }
        }
        uscita.Scrivi(raccolti.data(), raccolto);
    }

    using Altrove = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

    // The name line that starts at `inizio`, into riga, and the value that
    // a lookup gives for it: the line after its text's first line, which
    // `prossima` gives where that is another line.
    std::string_view Voce(std::size_t inizio, Altrove::const_iterator& prossima, std::string_view& riga) const
    {
        // A name that a lookup can find has at most 98 bytes, and its LF
        // (or the file's end) comes within 100.
        const std::string_view davanti = byte_.substr(inizio, lunghezzaNome + 2);
        const std::size_t capo = PrimoCapo(davanti, false);
        riga = TestoDellaRiga(davanti.substr(0, capo), capo != std::string_view::npos);
        if (prossima != altrove_.end() && prossima->first == inizio) {
            const std::string_view prima = RigaDi(byte_, prossima->second);
            ++prossima;
            return LineaDopo(byte_, static_cast<std::size_t>(prima.data() - byte_.data()), prima.size());
        }
        return capo != std::string_view::npos ? ValoreDa(byte_, inizio + capo + 1) : std::string_view();
    }

    std::string_view byte_;
    Gruppi gruppo_;
    std::size_t tratti_;
    std::vector<std::size_t> inizioDelTratto_; // where each stretch's marks start among segni_
    std::optional<Memoria> memoriaDeiSegni_;
    std::uint16_t* segni_ = nullptr;
    std::vector<std::size_t> segnati_; // where each stretch's next mark goes
    Altrove altrove_;
};

int ElencaNomi(std::string_view byte, Formato formato, Uscita& uscita)
{
    return Nomi(byte).Elenca(formato, uscita);
}

// Writes to a text.
class UscitaTesto final : public Uscita {
public:
    explicit UscitaTesto(std::string& testo) : testo_(testo) {}
    void Scrivi(const char* dati, std::size_t quanti) override { testo_.append(dati, quanti); }

private:
    std::string& testo_;
};

} // namespace

Resoconto Elenca(const char* percorso, bool tutte, Formato formato, Uscita& uscita)
{
    const LucchettoCondiviso condiviso(percorso);
    FileLetto file(percorso);
    if (!file.Aperto()) {
        return file.Apertura();
    }
    if (tutte) {
        return ElencaTutte(file, formato, uscita);
    }
    // 64 KiB at a time: few calls, little waste at the end; room for all
    // from the start, so that the file is copied again only if it grew
    // since it was opened. A size that no memory of this process could
    // hold is refused as the system would refuse it.
    constexpr std::size_t porzione = 65536;
    const auto dimensione = static_cast<unsigned long long>(file.Dimensione());
    if (dimensione > std::numeric_limits<std::size_t>::max() / 2 - porzione) {
        return {Resoconto::Come::nonRiuscito, ENOMEM};
    }
    Memoria memoria(static_cast<std::size_t>(dimensione) + porzione);
    std::size_t letti = 0;
    for (bool finito = false; !finito && memoria.Dati() != nullptr;) {
        if (memoria.Dimensione() - letti < porzione) {
            // Twice the room, unless twice would not fit in a std::size_t.
            if (memoria.Dimensione() > std::numeric_limits<std::size_t>::max() / 2) {
                return {Resoconto::Come::nonRiuscito, ENOMEM};
            }
            Memoria piu(memoria.Dimensione() * 2);
            if (piu.Dati() != nullptr) {
                std::memcpy(piu.Dati(), memoria.Dati(), letti);
            }
            memoria.Scambia(piu);
            continue;
        }
        letti += file.Leggi(static_cast<char*>(memoria.Dati()) + letti, porzione, finito);
    }
    if (memoria.Dati() == nullptr) {
        return {Resoconto::Come::nonRiuscito, memoria.Errore()};
    }
    if (file.Errore() != 0) {
        return {Resoconto::Come::nonRiuscito, file.Errore()};
    }
    if (const int errore =
            ElencaNomi(std::string_view(static_cast<const char*>(memoria.Dati()), letti), formato, uscita);
        errore != 0) {
        return {Resoconto::Come::nonRiuscito, errore};
    }
    return {Resoconto::Come::fatto, 0};
}

Resoconto Elenca(const char* percorso, bool tutte, Formato formato, std::string& testo)
{
    UscitaTesto uscita(testo);
    return Elenca(percorso, tutte, formato, uscita);
}

} // namespace filesTesto::comando
