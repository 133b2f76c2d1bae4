// filestesto: a store file from the shell. get, put, set, unset, list and
// empty on top
// of the store's own inner calls, which say what became of each one, so
// that the command can report it: a status that tells the cases apart and
// a message that names the file and the system's error.
#include "cambio.h"
#include "elenco.h"
#include "filesTesto.h"
#include "misure.h"
#include "numeri.h"
#include "piattaforma.h"
#include "scansione.h"
#include "voce.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using filesTesto::comando::Elenca;
using filesTesto::comando::Formato;
using filesTesto::interno::AccodaIntera;
using filesTesto::interno::CambiaVoce;
using filesTesto::interno::CercaValore;
using filesTesto::interno::ConvertiDouble;
using filesTesto::interno::ConvertiInt;
using filesTesto::interno::lunghezzaNome;
using filesTesto::interno::lunghezzaNumero;
using filesTesto::interno::lunghezzaTesto;
using filesTesto::interno::Resoconto;
using filesTesto::interno::SvuotaFile;
using filesTesto::interno::TestoDouble;
using filesTesto::interno::TestoDoubleEsatto;
using filesTesto::interno::TestoInt;
using filesTesto::interno::Voce;

// The exit statuses, which the man page lists.
enum Uscita : int {
    riuscito = 0,   // done; for get, the name was found
    nonTrovato = 1, // get or unset found no entry of that name
    sbagliato = 2,  // the command line or its input is wrong: nothing was written
    nonUsabile = 3, // the file could not be read or written
};

const char* const uso = "usage: filestesto get [--int | --double] FILE NAME\n"
                        "       filestesto put [--int | --double | --long] FILE NAME VALUE\n"
                        "       filestesto set [--int | --double | --long] FILE NAME VALUE\n"
                        "       filestesto unset FILE NAME\n"
                        "       filestesto list [--all] [--json | -z] FILE\n"
                        "       filestesto empty FILE\n"
                        "       filestesto --help | --version\n";

const char* const aiuto = "\n"
                          "Reads and writes a filesTesto store: a text file of entries, each a name\n"
                          "line and a value line, which lookups scan from the start for the first\n"
                          "line equal to a name, so the first entry of a name wins. Writers work\n"
                          "whole, under the store's lock, beside other writers.\n"
                          "\n"
                          "  get     print the value of the first entry named NAME\n"
                          "  put     append an entry, creating FILE if it is missing: an entry of a\n"
                          "          NAME that is already there changes nothing that get gives\n"
                          "  set     make NAME's value VALUE: its entries go, the new one takes the\n"
                          "          first one's place (or is appended)\n"
                          "  unset   remove every entry of NAME\n"
                          "  list    print the entries\n"
                          "  empty   empty FILE, creating it if it is missing\n"
                          "\n"
                          "Exit status: 0 done (for get: found), 1 get or unset found no such name, 2 the\n"
                          "command line or its input is wrong (nothing is written), 3 the file could\n"
                          "not be read or written. Give a NAME or VALUE that starts with '-' after\n"
                          "'--'. 'filestesto VERB --help' tells more; so does man filestesto.\n";

const char* const aiutoGet = "usage: filestesto get [--int | --double] FILE NAME\n"
                             "\n"
                             "Prints the value of the first line of FILE equal to NAME, as LeggiString\n"
                             "gives it (up to 198 characters), and a line end. Every line counts, value\n"
                             "lines too; LF and CR LF line ends and a byte-order mark read alike.\n"
                             "\n"
                             "  --int     the value as LeggiInt reads it (as strtol with base 0 does,\n"
                             "            clamped to 32 bits)\n"
                             "  --double  the value as LeggiDouble reads it, printed so that it reads\n"
                             "            back as the same double\n"
                             "\n"
                             "Exit status: 0 found, 1 not found (nothing is printed), 2 a NAME that no\n"
                             "entry can have (a line feed in it, or longer than 98 characters) or a\n"
                             "FILE that is not a regular file, 3 FILE could not be read.\n";

const char* const aiutoPut = "usage: filestesto put [--int | --double | --long] FILE NAME VALUE\n"
                             "\n"
                             "Appends the entry NAME, VALUE to FILE as RegistraString does, creating\n"
                             "a missing FILE: whole, at the end, under the store's lock, beside other\n"
                             "writers. A writer killed part way loses only its own entry. Lookups find\n"
                             "the first entry of a name: to change a value that is there, use set.\n"
                             "\n"
                             "  --int     VALUE is a whole number from -2147483648 to 2147483647,\n"
                             "            written as RegistraInt writes it\n"
                             "  --double  VALUE is a number as strtod reads it, written as\n"
                             "            RegistraDouble writes it (%f: six decimals)\n"
                             "  --long    store a text longer than 198 characters, of which lookups\n"
                             "            give back only the first 198\n"
                             "\n"
                             "Refused with status 2, writing nothing: a NAME or VALUE that holds a line\n"
                             "feed or a carriage return, a NAME longer than 98 characters, a text\n"
                             "longer than 198 characters without --long, a number that is not one\n"
                             "whole, a FILE that is a folder, a FIFO or a device. Status 3: FILE could\n"
                             "not be written; nothing of the entry stays.\n";

const char* const aiutoSet = "usage: filestesto set [--int | --double | --long] FILE NAME VALUE\n"
                             "\n"
                             "Makes NAME's value in FILE VALUE, as AggiornaString does: every entry of\n"
                             "NAME that get sees goes, and the new one takes the place of the first;\n"
                             "where there was none it is appended as put appends it, creating a\n"
                             "missing FILE. Every other line stays byte for byte. FILE is written anew\n"
                             "beside itself, synced and renamed over the old one, under the store's\n"
                             "lock: other writers wait, readers see the old value or the new one, and\n"
                             "a set killed at any moment leaves the old FILE or the new one.\n"
                             "\n"
                             "The options, the refusals and the statuses are those of put; status 3\n"
                             "also where FILE cannot be read or its folder written: FILE stays as it\n"
                             "was.\n";

const char* const aiutoUnset = "usage: filestesto unset FILE NAME\n"
                               "\n"
                               "Removes every entry of NAME that get sees from FILE, as CancellaVoce\n"
                               "does, leaving every other line byte for byte, the way set writes FILE.\n"
                               "\n"
                               "Exit status: 0 removed, 1 FILE holds no entry of NAME (or is missing;\n"
                               "it is left as it is), 2 a NAME that no entry can have or a FILE that is\n"
                               "not a regular file, 3 FILE could not be read or written, or its folder\n"
                               "written: FILE stays as it was.\n";

const char* const aiutoList = "usage: filestesto list [--all] [--json | -z] FILE\n"
                              "\n"
                              "Prints each name once, in the order of its first entry, with the value\n"
                              "that get gives for it, as NAME=VALUE lines. Entries are the file's line\n"
                              "pairs from its start. Names that get can never find (longer than 98\n"
                              "characters) are left out. A NUL byte ends a name or a value.\n"
                              "\n"
                              "  --all    every entry as written, later ones of a name included, each\n"
                              "           with its own value line, whole\n"
                              "  --json   one JSON object a line: {\"name\":...,\"value\":...}; bytes that\n"
                              "           are not UTF-8 become U+FFFD\n"
                              "  -z       the name and the value each ended by a NUL byte, for names and\n"
                              "           values of any bytes\n"
                              "\n"
                              "A writer killed part way may leave a piece of its entry, as a line of\n"
                              "its own: it then shifts the pairs after it by a line, so that list shows\n"
                              "their values as names and their names as values. get is not affected,\n"
                              "since it looks at every line. FILE is read under the store's lock,\n"
                              "shared: writers wait while it is read.\n"
                              "\n"
                              "Exit status: 0 done, 2 a FILE that is not a regular file, 3 FILE could\n"
                              "not be read (a missing one too).\n";

const char* const aiutoEmpty = "usage: filestesto empty FILE\n"
                               "\n"
                               "Empties FILE as CreaFile does, under the store's lock, so that it never\n"
                               "lands in the middle of another writer's entry; creates a missing FILE.\n"
                               "\n"
                               "Exit status: 0 done, 2 a FILE that is not a regular file (left as it\n"
                               "is), 3 FILE could not be created or emptied.\n";

// A verb's command line: its options, then its operands.
struct Riga {
    std::vector<std::string> opzioni;
    std::vector<const char*> operandi;
    bool aiuto = false;
};

// Splits what follows the verb: options anywhere up to "--", operands
// after it; a lone "-" is an operand.
Riga Dividi(int argc, char** argv)
{
    Riga riga;
    bool opzioni = true;
    for (int i = 2; i < argc; ++i) {
        const std::string parola = argv[i];
        if (opzioni && parola == "--") {
            opzioni = false;
        } else if (opzioni && parola.size() > 1 && parola[0] == '-') {
            if (parola == "--help" || parola == "-h") {
                riga.aiuto = true;
            } else {
                riga.opzioni.push_back(parola);
            }
        } else {
            riga.operandi.push_back(argv[i]);
        }
    }
    return riga;
}

int Sbaglio(const char* verbo, const std::string& perche)
{
    std::fprintf(stderr, "filestesto %s: %s\nTry 'filestesto %s --help'.\n", verbo, perche.c_str(), verbo);
    return sbagliato;
}

// The message for a file that could not be used, and its status.
int Resoconta(const char* come, const char* percorso, const Resoconto& resoconto)
{
    if (resoconto.come == Resoconto::Come::nonRegolare) {
        std::fprintf(stderr, "filestesto: '%s' is not a regular file; it was left as it is\n", percorso);
        return sbagliato;
    }
    std::fprintf(stderr, "filestesto: cannot %s '%s': %s\n", come, percorso, std::strerror(resoconto.errore));
    return nonUsabile;
}

// Writes what was made for standard output, and says whether all of it
// went: a full disk or a closed pipe must not pass for success.
int Stampa(const std::string& testo)
{
    if (std::fwrite(testo.data(), 1, testo.size(), stdout) != testo.size() || std::fflush(stdout) != 0) {
        const int errore = errno;
        std::fprintf(stderr, "filestesto: cannot write the output: %s\n", std::strerror(errore));
        return nonUsabile;
    }
    return riuscito;
}

// Whether every option is one of `ammesse`; if not, the refusal's status
// goes to `errore`.
bool Opzioni(const char* verbo, const Riga& riga, std::initializer_list<const char*> ammesse, int& errore)
{
    for (const std::string& opzione : riga.opzioni) {
        bool ammessa = false;
        for (const char* a : ammesse) {
            ammessa = ammessa || opzione == a;
        }
        if (!ammessa) {
            errore = Sbaglio(verbo, "unknown option '" + opzione
                                        + "' (a name or value that starts with '-' goes after '--')");
            return false;
        }
    }
    return true;
}

bool Ha(const Riga& riga, const char* opzione)
{
    return std::find(riga.opzioni.begin(), riga.opzioni.end(), opzione) != riga.opzioni.end();
}

// Why a name is one that no lookup could find, or empty if it is not.
std::string NomeImpossibile(const char* nome)
{
    if (std::strchr(nome, '\n') != nullptr) {
        return "the name holds a line feed, which no line of a store can hold";
    }
    const std::size_t lunghezza = std::strlen(nome);
    if (lunghezza > lunghezzaNome) {
        return "the name is " + std::to_string(lunghezza) + " characters long; lookups find names of at most "
               + std::to_string(lunghezzaNome);
    }
    return {};
}

int Get(int argc, char** argv)
{
    const Riga riga = Dividi(argc, argv);
    if (riga.aiuto) {
        return Stampa(aiutoGet);
    }
    int errore = 0;
    if (!Opzioni("get", riga, {"--int", "--double"}, errore)) {
        return errore;
    }
    const bool intero = Ha(riga, "--int");
    const bool doppio = Ha(riga, "--double");
    if (intero && doppio) {
        return Sbaglio("get", "--int and --double cannot go together");
    }
    if (riga.operandi.size() != 2) {
        return Sbaglio("get", "expects FILE and NAME");
    }
    const char* const percorso = riga.operandi[0];
    const char* const nome = riga.operandi[1];
    const std::string impossibile = NomeImpossibile(nome);
    if (!impossibile.empty()) {
        return Sbaglio("get", impossibile);
    }
    // As much of the value line as the library's lookup of that kind reads.
    char valore[lunghezzaNumero + 1];
    const Resoconto resoconto =
        CercaValore(percorso, nome, valore, intero || doppio ? lunghezzaNumero : lunghezzaTesto);
    if (resoconto.come == Resoconto::Come::assente) {
        return nonTrovato;
    }
    if (resoconto.come != Resoconto::Come::fatto) {
        return Resoconta("read", percorso, resoconto);
    }
    std::string testo = intero   ? TestoInt(ConvertiInt(valore))
                        : doppio ? TestoDoubleEsatto(ConvertiDouble(valore))
                                 : std::string(valore);
    testo += '\n';
    return Stampa(testo);
}

// The text of a whole number from -2^31 to 2^31 - 1, written in decimal
// with an optional sign, all of it; false for anything else.
bool Intero(const char* testo, std::int32_t& valore)
{
    const char* p = testo;
    const bool negativo = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    if (*p == '\0') {
        return false;
    }
    long long modulo = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        modulo = modulo * 10 + (*p - '0');
        if (modulo > 2147483648LL) {
            return false;
        }
    }
    if (modulo > (negativo ? 2147483648LL : 2147483647LL)) {
        return false;
    }
    valore = static_cast<std::int32_t>(negativo ? -modulo : modulo);
    return true;
}

// The FILE, NAME and VALUE of put or set, checked, and the value's text as
// the matching Registra function writes it. A status where the command line
// is refused or its help was asked for; none where the verb goes on.
std::optional<int> Scrittura(const char* verbo, const char* aiutoVerbo, int argc, char** argv,
                             const char*& percorso, const char*& nome, std::string& valore)
{
    const Riga riga = Dividi(argc, argv);
    if (riga.aiuto) {
        return Stampa(aiutoVerbo);
    }
    int errore = 0;
    if (!Opzioni(verbo, riga, {"--int", "--double", "--long"}, errore)) {
        return errore;
    }
    const bool intero = Ha(riga, "--int");
    const bool doppio = Ha(riga, "--double");
    const bool lungo = Ha(riga, "--long");
    if (static_cast<int>(intero) + static_cast<int>(doppio) + static_cast<int>(lungo) > 1) {
        return Sbaglio(verbo, "--int, --double and --long cannot go together");
    }
    if (riga.operandi.size() != 3) {
        return Sbaglio(verbo, "expects FILE, NAME and VALUE");
    }
    percorso = riga.operandi[0];
    nome = riga.operandi[1];
    const char* const dato = riga.operandi[2];
    if (std::strpbrk(nome, "\r\n") != nullptr) {
        return Sbaglio(verbo, "the name holds a line end (LF or CR), which would split the entry");
    }
    const std::string impossibile = NomeImpossibile(nome);
    if (!impossibile.empty()) {
        return Sbaglio(verbo, impossibile);
    }
    if (intero) {
        std::int32_t numero = 0;
        if (!Intero(dato, numero)) {
            return Sbaglio(verbo, std::string("'") + dato
                                      + "' is not a whole number from -2147483648 to 2147483647");
        }
        valore = TestoInt(numero);
    } else if (doppio) {
        // This program never sets a locale: strtod reads as the C locale.
        char* fine = nullptr;
        errno = 0;
        const double numero = std::strtod(dato, &fine);
        if (fine == dato || *fine != '\0') {
            return Sbaglio(verbo, std::string("'") + dato + "' is not a number");
        }
        if (errno == ERANGE && std::isinf(numero)) {
            return Sbaglio(verbo, std::string("'") + dato + "' is past the largest double");
        }
        valore = TestoDouble(numero);
    } else {
        if (std::strpbrk(dato, "\r\n") != nullptr) {
            return Sbaglio(verbo, "the value holds a line end (LF or CR), which would split the entry");
        }
        const std::size_t lunghezza = std::strlen(dato);
        if (lunghezza > lunghezzaTesto && !lungo) {
            return Sbaglio(verbo, "the value is " + std::to_string(lunghezza)
                                      + " characters long; lookups give back at most "
                                      + std::to_string(lunghezzaTesto) + " (--long stores it all the same)");
        }
        valore = dato;
    }
    return std::nullopt;
}

int Put(int argc, char** argv)
{
    const char* percorso = nullptr;
    const char* nome = nullptr;
    std::string valore;
    if (const auto fine = Scrittura("put", aiutoPut, argc, argv, percorso, nome, valore)) {
        return *fine;
    }
    const Resoconto resoconto = AccodaIntera(percorso, Voce(nome, valore.data(), valore.size()));
    return resoconto.come == Resoconto::Come::fatto ? riuscito : Resoconta("append to", percorso, resoconto);
}

int Set(int argc, char** argv)
{
    const char* percorso = nullptr;
    const char* nome = nullptr;
    std::string valore;
    if (const auto fine = Scrittura("set", aiutoSet, argc, argv, percorso, nome, valore)) {
        return *fine;
    }
    const std::string voce = Voce(nome, valore.data(), valore.size());
    const Resoconto resoconto = CambiaVoce(percorso, nome, &voce);
    switch (resoconto.come) {
    case Resoconto::Come::fatto:
        return riuscito;
    case Resoconto::Come::nonAperto:
        return Resoconta("create", percorso, resoconto);
    default:
        return Resoconta("change", percorso, resoconto);
    }
}

int Unset(int argc, char** argv)
{
    const Riga riga = Dividi(argc, argv);
    if (riga.aiuto) {
        return Stampa(aiutoUnset);
    }
    int errore = 0;
    if (!Opzioni("unset", riga, {}, errore)) {
        return errore;
    }
    if (riga.operandi.size() != 2) {
        return Sbaglio("unset", "expects FILE and NAME");
    }
    const char* const percorso = riga.operandi[0];
    const char* const nome = riga.operandi[1];
    const std::string impossibile = NomeImpossibile(nome);
    if (!impossibile.empty()) {
        return Sbaglio("unset", impossibile);
    }
    const Resoconto resoconto = CambiaVoce(percorso, nome, nullptr);
    switch (resoconto.come) {
    case Resoconto::Come::fatto:
        return riuscito;
    case Resoconto::Come::assente:
        return nonTrovato;
    default:
        return Resoconta("change", percorso, resoconto);
    }
}

int List(int argc, char** argv)
{
    const Riga riga = Dividi(argc, argv);
    if (riga.aiuto) {
        return Stampa(aiutoList);
    }
    int errore = 0;
    if (!Opzioni("list", riga, {"--all", "--json", "-z"}, errore)) {
        return errore;
    }
    if (Ha(riga, "--json") && Ha(riga, "-z")) {
        return Sbaglio("list", "--json and -z cannot go together");
    }
    if (riga.operandi.size() != 1) {
        return Sbaglio("list", "expects FILE");
    }
    const Formato formato = Ha(riga, "--json") ? Formato::json
                            : Ha(riga, "-z")   ? Formato::nul
                                               : Formato::testo;
    std::string uscita;
    const Resoconto resoconto = Elenca(riga.operandi[0], Ha(riga, "--all"), formato, uscita);
    if (resoconto.come != Resoconto::Come::fatto) {
        return Resoconta("read", riga.operandi[0], resoconto);
    }
    return Stampa(uscita);
}

int Empty(int argc, char** argv)
{
    const Riga riga = Dividi(argc, argv);
    if (riga.aiuto) {
        return Stampa(aiutoEmpty);
    }
    int errore = 0;
    if (!Opzioni("empty", riga, {}, errore)) {
        return errore;
    }
    if (riga.operandi.size() != 1) {
        return Sbaglio("empty", "expects FILE");
    }
    const Resoconto resoconto = SvuotaFile(riga.operandi[0]);
    switch (resoconto.come) {
    case Resoconto::Come::fatto:
        return riuscito;
    case Resoconto::Come::nonAperto:
        return Resoconta("create", riga.operandi[0], resoconto);
    default:
        return Resoconta("empty", riga.operandi[0], resoconto);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string verbo = argc > 1 ? argv[1] : "";
    if (verbo == "get") {
        return Get(argc, argv);
    }
    if (verbo == "put") {
        return Put(argc, argv);
    }
    if (verbo == "set") {
        return Set(argc, argv);
    }
    if (verbo == "unset") {
        return Unset(argc, argv);
    }
    if (verbo == "list") {
        return List(argc, argv);
    }
    if (verbo == "empty") {
        return Empty(argc, argv);
    }
    if (verbo == "--help" || verbo == "-h") {
        return Stampa(std::string(uso) + aiuto);
    }
    if (verbo == "--version") {
        return Stampa("filestesto " + std::to_string(FILESTESTO_VERSION_MAJOR) + "."
                      + std::to_string(FILESTESTO_VERSION_MINOR) + "."
                      + std::to_string(FILESTESTO_VERSION_PATCH) + "\n");
    }
    if (!verbo.empty()) {
        std::fprintf(stderr, "filestesto: '%s' is not a verb\n", verbo.c_str());
    }
    std::fprintf(stderr, "%sTry 'filestesto --help'.\n", uso);
    return sbagliato;
}
