#include "elenco.h"

#include "misure.h"
#include "piattaforma.h"
#include "righe.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace filesTesto::comando {

namespace {

using interno::FileLetto;
using interno::LucchettoCondiviso;
using interno::lunghezzaNome;
using interno::lunghezzaTesto;
using interno::PerOgniRiga;
using interno::Resoconto;

// The file's bytes, read under the writers' lock, shared: no writer of the
// store is in the middle of an entry meanwhile, and no emptying comes.
Resoconto LeggiTutto(const char* percorso, std::string& byte)
{
    const LucchettoCondiviso condiviso(percorso);
    FileLetto file(percorso);
    if (!file.Aperto()) {
        return file.Apertura();
    }
    // 64 KiB at a time: few calls, little waste at the end.
    constexpr std::size_t pezzo = 65536;
    for (bool finito = false; !finito;) {
        const std::size_t prima = byte.size();
        byte.resize(prima + pezzo);
        byte.resize(prima + file.Leggi(&byte[prima], pezzo, finito));
    }
    if (file.Errore() != 0) {
        return {Resoconto::Come::nonRiuscito, file.Errore()};
    }
    return {Resoconto::Come::fatto, 0};
}

// A text as the store's C texts hold it: up to its first NUL byte.
std::string_view Testo(std::string_view riga)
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

// Adds testo as a JSON string. Bytes that are not UTF-8 become U+FFFD:
// the NUL format keeps every byte.
void AggiungiJson(std::string& uscita, std::string_view testo)
{
    static const char esadecimali[] = "0123456789abcdef";
    uscita += '"';
    for (std::size_t i = 0; i < testo.size();) {
        const auto c = static_cast<unsigned char>(testo[i]);
        if (c == '"' || c == '\\') {
            uscita += '\\';
            uscita += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            uscita += "\\u00";
            uscita += esadecimali[c >> 4U];
            uscita += esadecimali[c & 0xFU];
            ++i;
        } else if (c < 0x80) {
            uscita += static_cast<char>(c);
            ++i;
        } else if (const std::size_t n = SequenzaUtf8(testo, i); n > 0) {
            uscita.append(testo.substr(i, n));
            i += n;
        } else {
            uscita += "\xEF\xBF\xBD";
            ++i;
        }
    }
    uscita += '"';
}

void Scrivi(std::string& uscita, Formato formato, std::string_view nome, std::string_view valore)
{
    switch (formato) {
    case Formato::testo:
        uscita.append(nome);
        uscita += '=';
        uscita.append(valore);
        uscita += '\n';
        break;
    case Formato::json:
        uscita += "{\"name\":";
        AggiungiJson(uscita, nome);
        uscita += ",\"value\":";
        AggiungiJson(uscita, valore);
        uscita += "}\n";
        break;
    case Formato::nul:
        uscita.append(nome);
        uscita += '\0';
        uscita.append(valore);
        uscita += '\0';
        break;
    }
}

} // namespace

Resoconto Elenca(const char* percorso, bool tutte, Formato formato, std::string& uscita)
{
    std::string byte;
    const Resoconto letto = LeggiTutto(percorso, byte);
    if (letto.come != Resoconto::Come::fatto) {
        return letto;
    }

    // What a lookup of each line gives: the line after the first line of
    // that text. And the names written out so far.
    std::unordered_map<std::string_view, std::string_view> primi;
    std::unordered_set<std::string_view> scritti;
    std::string_view* inAttesa = nullptr; // the line before, the first of its text: its value is this line
    std::size_t indice = 0;
    std::string_view nome;
    const auto coppia = [&](std::string_view valore) {
        if (tutte) {
            Scrivi(uscita, formato, Testo(nome), Testo(valore));
            return;
        }
        const auto trovato = primi.find(nome);
        if (trovato != primi.end() && scritti.insert(nome).second) {
            Scrivi(uscita, formato, nome, Testo(trovato->second.substr(0, lunghezzaTesto)));
        }
    };
    PerOgniRiga(byte, [&](std::string_view riga, bool ultima) {
        if (inAttesa != nullptr) {
            *inAttesa = riga;
        }
        inAttesa = nullptr;
        // A line that holds a NUL is no C text's line: no lookup finds it.
        if (!tutte && riga.size() <= lunghezzaNome && riga.find('\0') == std::string_view::npos) {
            const auto inserito = primi.try_emplace(riga);
            if (inserito.second) {
                inAttesa = &inserito.first->second;
            }
        }
        // The empty last line after a final LF is no entry's line.
        if (ultima && riga.empty() && indice % 2 == 0) {
            return;
        }
        if (indice % 2 == 0) {
            nome = riga;
            if (ultima) {
                coppia({});
            }
        } else {
            coppia(riga);
        }
        ++indice;
    });
    return letto;
}

} // namespace filesTesto::comando
