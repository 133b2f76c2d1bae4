// Fuzz target: checks the store against a small model of its rules.
//
// The first input byte picks a mode. Even: the rest is a name, a NUL, and
// the bytes of a store file; the three lookups of that name must give what
// the model gives. With bit 1 set as well, two more bytes first put filler
// before the file's bytes, so that they start just before a place where
// the scan's reads meet. Odd: the rest is a sequence of writes and lookups
// on one file, whose bytes must always be what the model wrote.
//
// Built with -fsanitize=fuzzer it is a libFuzzer target; built with
// FILESTESTO_FUZZ_REPLAY it is a program that replays the files and folders
// named on its command line.
#include "block_edges.h"
#include "file_bytes.h"
#include "filesTesto.h"
#include "found_area.h"
#include "riassunti.h"
#include "scansione.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// --- The model ---------------------------------------------------------------

struct Esito {
    bool trovato;
    std::string valore;
};

// The first line equal to the name wins, where a line is what lies between
// LFs (so a final LF leaves an empty last line), less one CR right before
// its LF, the first line starts after a UTF-8 byte-order mark, and a line
// of more than 98 characters never matches. The next line, cut at
// `massimo` characters (198 for a text, 317 for a number), is the value;
// none at the end of the file means empty. The caller sees the value as a
// C text, so it ends at a NUL.
Esito CercaNelModello(const std::string& file, const std::string& nome, std::size_t massimo)
{
    std::vector<std::string> righe;
    std::size_t inizio = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (std::size_t fine; (fine = file.find('\n', inizio)) != std::string::npos; inizio = fine + 1) {
        const bool conCR = fine > inizio && file[fine - 1] == '\r';
        righe.push_back(file.substr(inizio, fine - inizio - (conCR ? 1 : 0)));
    }
    righe.push_back(file.substr(inizio));
    for (std::size_t i = 0; i < righe.size(); ++i) {
        if (righe[i].size() <= 98 && righe[i] == nome) {
            std::string valore = i + 1 < righe.size() ? righe[i + 1].substr(0, massimo) : "";
            return {true, valore.substr(0, valore.find('\0'))};
        }
    }
    return {false, ""};
}

std::int32_t IntDelModello(const std::string& valore)
{
    const long numero = std::strtol(valore.c_str(), nullptr, 0);
    if (numero > INT32_MAX) {
        return INT32_MAX;
    }
    return numero < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(numero);
}

std::string Riga(const std::string& testo)
{
    return testo + "\n";
}

std::string TestoInt(std::int32_t valore)
{
    char testo[16];
    std::snprintf(testo, sizeof testo, "%d", static_cast<int>(valore));
    return testo;
}

std::string TestoDouble(double valore)
{
    char testo[400];
    std::snprintf(testo, sizeof testo, "%f", valore);
    return testo;
}

// --- Checking ------------------------------------------------------------

[[noreturn]] void Discordanza(const char* cosa, const std::string& nome, const std::string& atteso,
                              const std::string& ottenuto)
{
    std::fprintf(stderr, "model mismatch in %s for name \"%s\": expected \"%s\", got \"%s\"\n", cosa,
                 nome.c_str(), atteso.c_str(), ottenuto.c_str());
    std::abort();
}

bool StessoDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    }
    return a == b && std::signbit(a) == std::signbit(b);
}

// Where LeggiString keeps each text it finds, learnt before the first
// input, and the last text found there.
const char* areaTrovata = nullptr;
std::string ultimoTrovato;

// Runs the three lookups of nome on the selected read file, whose bytes are
// file, and compares them with the model.
void VerificaConLarghezza(const std::string& file, const std::string& nome)
{
    const Esito atteso = CercaNelModello(file, nome, 198);
    const Esito numero = CercaNelModello(file, nome, 317);
    const char* const testo = LeggiString(nome.c_str());
    if (testo == nullptr) {
        Discordanza("LeggiString", nome, atteso.valore, "(null)");
    }
    if (atteso.trovato) {
        if (testo != areaTrovata) {
            Discordanza("LeggiString area", nome, "the found texts' area", "another one");
        }
        ultimoTrovato = atteso.valore;
    } else if (testo == areaTrovata) {
        Discordanza("LeggiString not found", nome, "a separate empty text", "the found text's area");
    }
    if (testo != atteso.valore) {
        Discordanza("LeggiString", nome, atteso.valore, testo);
    }
    const std::int32_t intero = LeggiInt(nome.c_str());
    const std::int32_t interoAtteso = numero.trovato ? IntDelModello(numero.valore) : 0;
    if (intero != interoAtteso) {
        Discordanza("LeggiInt", nome, std::to_string(interoAtteso), std::to_string(intero));
    }
    const double reale = LeggiDouble(nome.c_str());
    const double realeAtteso = numero.trovato ? std::strtod(numero.valore.c_str(), nullptr) : 0.0;
    if (!StessoDouble(reale, realeAtteso)) {
        Discordanza("LeggiDouble", nome, TestoDouble(realeAtteso), TestoDouble(reale));
    }
    if (ultimoTrovato != areaTrovata) {
        Discordanza("buffer", nome, ultimoTrovato, areaTrovata);
    }
}

// The same, with each way of the summaries that this build and processor
// have: the plain loop's 8-byte words, 16-byte vectors, and on x86-64 32 and
// 64 bytes where it has them.
void VerificaLookup(const std::string& file, const std::string& nome)
{
    const std::size_t massima = filesTesto::interno::LarghezzaMassima();
    for (std::size_t larghezza = 8; larghezza <= massima; larghezza *= 2) {
        filesTesto::interno::ImponiLarghezza(larghezza);
        VerificaConLarghezza(file, nome);
    }
}

// --- Files ---------------------------------------------------------------

const std::string& PercorsoStore()
{
    static const std::string percorso = [] {
        std::random_device seme;
        return (std::filesystem::temp_directory_path()
                / ("filesTesto-fuzz-" + std::to_string(seme()) + ".txt"))
            .string();
    }();
    return percorso;
}

// The store's own file could not be written or read: a fault of the
// machine, not of the lookup, said as such before the run stops.
[[noreturn]] void FileInaccessibile(const std::string& percorso)
{
    std::fprintf(stderr, "cannot write or read %s\n", percorso.c_str());
    std::abort();
}

// --- Input decoding ----------------------------------------------------------

class Lettore {
public:
    Lettore(const std::uint8_t* dati, std::size_t dimensione) : p_(dati), fine_(dati + dimensione) {}

    bool finito() const { return p_ == fine_; }

    std::uint8_t byte() { return finito() ? 0 : *p_++; }

    // A text up to the next NUL or the end of the input.
    std::string testo()
    {
        std::string risultato;
        while (!finito() && *p_ != 0) {
            risultato += static_cast<char>(*p_++);
        }
        if (!finito()) {
            ++p_;
        }
        return risultato;
    }

    template <typename T>
    T numero()
    {
        unsigned char grezzi[sizeof(T)];
        std::generate(std::begin(grezzi), std::end(grezzi), [this] { return byte(); });
        T valore;
        std::memcpy(&valore, grezzi, sizeof valore);
        return valore;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* fine_;
};

void ModoLookup(Lettore& lettore, bool aCavallo)
{
    std::string file;
    if (aCavallo) {
        const std::size_t bordo = kBlockEdges[lettore.byte() % std::size(kBlockEdges)];
        file = Filler(bordo - lettore.byte() % 128);
    }
    const std::string nome = lettore.testo();
    while (!lettore.finito()) {
        file += static_cast<char>(lettore.byte());
    }
    if (!PutBytes(PercorsoStore(), file)) {
        FileInaccessibile(PercorsoStore());
    }
    ApriFile(PercorsoStore().c_str());
    VerificaLookup(file, nome);
}

void ModoSequenza(Lettore& lettore)
{
    const std::string& percorso = PercorsoStore();
    CreaFile(percorso.c_str());
    ApriFile(percorso.c_str());
    std::string modello;
    while (!lettore.finito()) {
        const std::uint8_t operazione = lettore.byte() % 5;
        const std::string nome = lettore.testo();
        switch (operazione) {
        case 0:
            CreaFile(percorso.c_str());
            modello.clear();
            break;
        case 1: {
            const auto valore = lettore.numero<std::int32_t>();
            RegistraInt(nome.c_str(), valore);
            modello += Riga(nome) + Riga(TestoInt(valore));
            break;
        }
        case 2: {
            const auto valore = lettore.numero<double>();
            RegistraDouble(nome.c_str(), valore);
            modello += Riga(nome) + Riga(TestoDouble(valore));
            break;
        }
        case 3: {
            const std::string valore = lettore.testo();
            RegistraString(nome.c_str(), valore.c_str());
            modello += Riga(nome) + Riga(valore);
            break;
        }
        default:
            VerificaLookup(modello, nome);
            break;
        }
        std::string file;
        if (!GetBytes(percorso, file)) {
            FileInaccessibile(percorso);
        }
        if (file != modello) {
            Discordanza("file bytes", nome, modello, file);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t dimensione)
{
    if (areaTrovata == nullptr) {
        const std::string percorso = PercorsoStore() + ".area";
        areaTrovata = FoundAreaHolding("v", percorso);
        std::remove(percorso.c_str());
        if (areaTrovata == nullptr) {
            std::fprintf(stderr, "the found texts' area could not be learnt in %s\n", percorso.c_str());
            std::abort();
        }
        ultimoTrovato = "v";
    }
    Lettore lettore(dati, dimensione);
    const std::uint8_t modo = lettore.byte();
    if (modo % 2 == 0) {
        ModoLookup(lettore, (modo & 2) != 0);
    } else {
        ModoSequenza(lettore);
    }
    std::remove(PercorsoStore().c_str());
    return 0;
}

#ifdef FILESTESTO_FUZZ_REPLAY
int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> ingressi;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path percorso(argv[i]);
        if (std::filesystem::is_directory(percorso)) {
            ingressi.insert(ingressi.end(), std::filesystem::directory_iterator(percorso),
                            std::filesystem::directory_iterator());
        } else {
            ingressi.push_back(percorso);
        }
    }
    if (ingressi.empty()) {
        std::fprintf(stderr, "usage: %s file-or-folder...: no inputs found\n", argv[0]);
        return 1;
    }
    for (const auto& percorso : ingressi) {
        std::fprintf(stderr, "replaying %s\n", percorso.string().c_str());
        std::string byte;
        if (!GetBytes(percorso, byte)) {
            std::fprintf(stderr, "cannot read %s\n", percorso.string().c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(byte.data()), byte.size());
    }
    std::fprintf(stderr, "%zu inputs replayed\n", ingressi.size());
    return 0;
}
#endif
