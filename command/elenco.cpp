// The listing; see elenco.h.
#include "elenco.h"

#include "misure.h"
#include "piattaforma.h"
#include "righe.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace filesTesto::comando {

namespace {

using interno::FileLetto;
using interno::LucchettoCondiviso;
using interno::lunghezzaBOM;
using interno::lunghezzaNome;
using interno::lunghezzaTesto;
using interno::marcaBOM;
using interno::PerOgniRiga;
using interno::Resoconto;
using interno::TestoDellaRiga;

// A text as the store's C texts hold it: up to its first NUL byte.
std::string_view TestoC(std::string_view riga)
{
    return riga.substr(0, riga.find('\0'));
}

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

// The text of the line after the one that starts at `inizio` and has
// `lunghezza` bytes: its value in a lookup, up to 198 characters, up to a
// NUL. Empty for the last line.
std::string_view LineaDopo(std::string_view byte, std::size_t inizio, std::size_t lunghezza)
{
    std::size_t capo = byte.find('\n', inizio + lunghezza);
    if (capo == std::string_view::npos) {
        return {};
    }
    const std::size_t dopo = capo + 1;
    capo = byte.find('\n', dopo);
    std::string_view riga =
        byte.substr(dopo, capo == std::string_view::npos ? std::string_view::npos : capo - dopo);
    if (capo != std::string_view::npos && !riga.empty() && riga.back() == '\r') {
        riga.remove_suffix(1);
    }
    return TestoC(riga.substr(0, lunghezzaTesto));
}

// A line's text hashed (FNV-1a, 64 bits, folded).
std::uint64_t Hash(std::string_view riga)
{
    const std::uint64_t h =
        std::accumulate(riga.begin(), riga.end(), 14695981039346656037ULL, [](std::uint64_t a, char c) {
            return (a ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        });
    return h ^ (h >> 31U);
}

// A line that a lookup can match, as the table of ElencaNomi keeps it in 8
// bytes: its place in the file (bits 0 to 39: a file held in memory), its
// length (bits 40 to 46, at most 98) and whether it is an entry's name line
// (bit 47); the top 16 bits hold 16 bits of its hash.
constexpr std::uint64_t luogo = (1ULL << 40U) - 1;
constexpr std::uint64_t nomeDiVoce = 1ULL << 47U;

// The place of the lowest bit set in a word that is not 0.
unsigned Primo(std::uint64_t parola)
{
#ifdef __GNUC__
    return static_cast<unsigned>(__builtin_ctzll(parola));
#else
    unsigned indice = 0;
    for (; (parola & 0xFFU) == 0; parola >>= 8U) {
        indice += 8;
    }
    for (; (parola & 1U) == 0; parola >>= 1U) {
        ++indice;
    }
    return indice;
#endif
}

std::string_view RigaDi(std::string_view byte, std::uint64_t riga)
{
    return byte.substr(static_cast<std::size_t>(riga & luogo),
                       static_cast<std::size_t>((riga >> 40U) & 0x7FU));
}

// 4096 groups of lines by their hash, so that each group's table of texts
// fits in the processor's caches: a table of every line of a large store
// would cost a miss for nearly every line.
constexpr unsigned bitsDeiGruppi = 12;

std::size_t Gruppo(std::uint64_t h)
{
    return static_cast<std::size_t>(h >> (64U - bitsDeiGruppi));
}

// Each name once, with the value that a lookup gives: a lookup of a name
// takes the line after the first line of that text, which comes before
// the name's first entry or is its name line. Every line that a lookup can
// match goes into the group of its hash, in the file's order; each group
// then finds, with a small table, each text's first line, and marks each
// name's first entry in a bitmap of the file's bytes, with the first
// line's place aside where that is not the entry's own name line. Last, the
// lines in the file's order are written where they are marked. The memory
// is the file's, 8 bytes a line that a lookup can match and a bit a byte.
void ElencaNomi(std::string_view byte, Formato formato, Uscita& uscita)
{
    constexpr std::size_t gruppi = std::size_t{1} << bitsDeiGruppi;
    // A line that holds a NUL is no C text's line: no lookup finds it. The
    // empty last line after a final LF is no entry's line.
    const auto perOgniTrovabile = [&byte](auto fai) {
        std::size_t indice = 0;
        PerOgniRiga(byte, [&](std::string_view riga, bool ultima) {
            const bool nome = indice % 2 == 0 && !(ultima && riga.empty());
            ++indice;
            if (riga.size() <= lunghezzaNome && riga.find('\0') == std::string_view::npos) {
                fai(riga, nome);
            }
        });
    };
    std::vector<std::size_t> inizi(gruppi + 1, 0);
    perOgniTrovabile([&](std::string_view riga, bool) { ++inizi[Gruppo(Hash(riga)) + 1]; });
    for (std::size_t g = 0; g < gruppi; ++g) {
        inizi[g + 1] += inizi[g];
    }
    std::vector<std::uint64_t> righe(inizi[gruppi]);
    {
        std::vector<std::size_t> posti(inizi.begin(), inizi.end() - 1);
        perOgniTrovabile([&](std::string_view riga, bool nome) {
            const std::uint64_t h = Hash(riga);
            righe[posti[Gruppo(h)]++] = ((h & 0xFFFFU) << 48U) | (nome ? nomeDiVoce : 0)
                                        | (static_cast<std::uint64_t>(riga.size()) << 40U)
                                        | static_cast<std::uint64_t>(riga.data() - byte.data());
        });
    }
    // The name lines to write, by the place where they start; and for
    // those whose text's first line is another, that line's record, by the
    // name line's place.
    std::vector<std::uint64_t> scritti(byte.size() / 64 + 1, 0);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> altrove;
    // Each group: its texts' first lines, in a table of indices into the
    // group (0: empty).
    std::vector<std::uint32_t> tavola;
    std::vector<std::uint64_t> prime;
    for (std::size_t g = 0; g < gruppi; ++g) {
        const std::size_t da = inizi[g];
        const std::size_t quanti = inizi[g + 1] - da;
        std::size_t dimensione = 16;
        while (dimensione < 2 * quanti) {
            dimensione *= 2;
        }
        tavola.assign(dimensione, 0);
        prime.assign(quanti, 0);
        for (std::size_t i = 0; i < quanti; ++i) {
            const std::uint64_t riga = righe[da + i];
            const std::string_view testo = RigaDi(byte, riga);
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
                    && RigaDi(byte, vista) == testo) {
                    prima = altra - 1;
                    break;
                }
            }
            // In prime, the name bit says that the name has been written:
            // by its first entry.
            std::uint64_t& vista = prime[prima];
            if ((riga & nomeDiVoce) != 0 && (vista & nomeDiVoce) == 0) {
                vista |= nomeDiVoce;
                const auto inizio = static_cast<std::size_t>(riga & luogo);
                scritti[inizio / 64] |= std::uint64_t{1} << (inizio % 64);
                if ((vista & luogo) != inizio) {
                    altrove.emplace_back(inizio, vista);
                }
            }
        }
    }
    std::sort(altrove.begin(), altrove.end());
    // The marked name lines, in the file's order, from the bitmap's words.
    const Cornice cornice = CorniceDi(formato);
    Campo campo(uscita, formato);
    auto prossima = altrove.begin();
    for (std::size_t parola = 0; parola < scritti.size(); ++parola) {
        for (std::uint64_t bit = scritti[parola]; bit != 0; bit &= bit - 1) {
            const std::size_t inizio = parola * 64 + static_cast<std::size_t>(Primo(bit));
            const std::size_t capo = byte.find('\n', inizio);
            const std::string_view riga =
                TestoDellaRiga(byte.substr(inizio, capo == std::string_view::npos ? capo : capo - inizio),
                               capo != std::string_view::npos);
            std::string_view prima = riga;
            if (prossima != altrove.end() && prossima->first == inizio) {
                prima = RigaDi(byte, prossima->second);
                ++prossima;
            }
            uscita.Scrivi(cornice.prima.data(), cornice.prima.size());
            campo.Inizia();
            campo.Aggiungi(riga);
            campo.Chiudi();
            uscita.Scrivi(cornice.mezzo.data(), cornice.mezzo.size());
            campo.Inizia();
            campo.Aggiungi(
                LineaDopo(byte, static_cast<std::size_t>(prima.data() - byte.data()), prima.size()));
            campo.Chiudi();
            uscita.Scrivi(cornice.dopo.data(), cornice.dopo.size());
        }
    }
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
    // from the start, so that the text never grows by copying itself.
    constexpr std::size_t porzione = 65536;
    std::string byte;
    byte.reserve(static_cast<std::size_t>(file.Dimensione()) + porzione);
    for (bool finito = false; !finito;) {
        const std::size_t prima = byte.size();
        byte.resize(prima + porzione);
        byte.resize(prima + file.Leggi(&byte[prima], porzione, finito));
    }
    if (file.Errore() != 0) {
        return {Resoconto::Come::nonRiuscito, file.Errore()};
    }
    ElencaNomi(byte, formato, uscita);
    return {Resoconto::Come::fatto, 0};
}

Resoconto Elenca(const char* percorso, bool tutte, Formato formato, std::string& testo)
{
    UscitaTesto uscita(testo);
    return Elenca(percorso, tutte, formato, uscita);
}

} // namespace filesTesto::comando
