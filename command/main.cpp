// filestesto: a store file from the shell, on top of the store's own inner
// calls, which say what became of each one, so that the command can report
// it: a status that tells the cases apart and a message that names the file
// and the system's error.
//
// The verbs are one table (verbi, below): each row has the verb's name, its
// synopsis, its line in the general help, its own help, the options it
// takes, which of them exclude each other, its operands and the function
// that does its work. The command line is split and checked against the
// row (Dividi, Controlla) before that function runs, and every usage text
// is made from the table. A new verb is a row, its function and its
// section of the man page, whose synopsis a test holds to the usage lines.
#include "cambio.h"
#include "elenco.h"
#include "filesTesto.h"
#include "messaggi.h"
#include "misure.h"
#include "numeri.h"
#include "piattaforma.h"
#include "scansione.h"
#include "verifica.h"
#include "voce.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using filesTesto::comando::Elenca;
using filesTesto::comando::Formato;
using filesTesto::comando::Problema;
using filesTesto::comando::Uscita;
using filesTesto::comando::Verifica;
using filesTesto::interno::AccodaIntera;
using filesTesto::interno::CercaValore;
using filesTesto::interno::Citato;
using filesTesto::interno::CodiceDi;
using filesTesto::interno::ConvertiDouble;
using filesTesto::interno::Frase;
using filesTesto::interno::lunghezzaNome;
using filesTesto::interno::lunghezzaNumero;
using filesTesto::interno::lunghezzaTesto;
using filesTesto::interno::Modifiche;
using filesTesto::interno::NomeTrovabile;
using filesTesto::interno::Resoconto;
using filesTesto::interno::SvuotaFile;
using filesTesto::interno::TestoDouble;
using filesTesto::interno::TestoDoubleEsatto;
using filesTesto::interno::TestoInt;
using filesTesto::interno::Voce;

// The exit statuses: the library's codes for the same outcomes.
enum CodiceDiUscita : int {
    riuscito = FILESTESTO_FATTO,
    nonTrovato = FILESTESTO_ASSENTE,
    sbagliato = FILESTESTO_RIFIUTATO,
    nonUsabile = FILESTESTO_ERRORE,
    nonNumero = FILESTESTO_NON_NUMERO,
    conflitto = FILESTESTO_CONFLITTO,
};

// What each status says, as --help lists them; the man page's EXIT STATUS
// tells each at length, and a test holds it to these statuses.
struct Significato {
    CodiceDiUscita codice;
    const char* quando;
};
constexpr Significato significati[] = {
    {riuscito, "done (for get: found)"},
    {nonTrovato, "get, unset or apply found no such name"},
    {sbagliato, "the command line or its input is wrong (nothing is written)"},
    {nonUsabile, "the file could not be read or written"},
    {nonNumero, "get --int or --double, or incr, found no such number"},
    {conflitto, "a change was refused since it would change what another name gives, or check found a name "
                "that a lookup does not find where its pair has it"},
};

// A verb's command line, split: its options (an alias by the name the
// table gives), then its operands. (A Parola is a machine word, parola.h.)
struct Argomenti {
    // In the order given, repeats included. A repeated option does no harm, since Ha only asks
    // whether it is there.
    std::vector<std::string> opzioni;
    // Pointers into argv, not copies: they last as long as the program runs.
    std::vector<const char*> operandi;
    // Set by --help or -h before a "--". Each verb looks at it before checking options or
    // operands, so "put --bogus --help" prints the help and ends with 0.
    bool aiuto = false;
};

struct Verbo {
    const char* nome;
    const char* sinossi;     // what follows the verb in its usage line
    const char* rigaDiAiuto; // its lines in the general help, each after the first indented by 10
    const char* aiuto;       // its own help, after its usage line
    const char* opzioni[4];  // the options it takes, as the table names them
    const char* esclusive[4];
    const char* operandi[3];
    // How many of the last operands may come again, as a group, any
    // number of times (set's NAME VALUE), and how many of them may be left
    // out (incr's DELTA).
    int ripetuti;
    int facoltativi;
    int (*fai)(const Argomenti&);
};

const Verbo* Cerca(const std::string& nome);

// Standard output, written 64 KiB at a time as a listing is made; the
// first error stays, and Fine says it.
class UscitaStandard final : public Uscita {
public:
    void Scrivi(const char* dati, std::size_t quanti) override
    {
        if (raccolti_.size() + quanti > capienza) {
            Svuota();
        }
        if (quanti > capienza) {
            Metti(dati, quanti);
        } else {
            raccolti_.append(dati, quanti);
        }
    }
    int Fine()
    {
        Svuota();
        if (errore_ == 0 && std::fflush(stdout) != 0) {
            errore_ = errno != 0 ? errno : EIO;
        }
        if (errore_ != 0) {
            std::fprintf(stderr, "filestesto: cannot write the output: %s\n", std::strerror(errore_));
            return nonUsabile;
        }
        return riuscito;
    }

private:
    static constexpr std::size_t capienza = 65536;

    void Metti(const char* dati, std::size_t quanti)
    {
        if (errore_ == 0 && std::fwrite(dati, 1, quanti, stdout) != quanti) {
            errore_ = errno != 0 ? errno : EIO;
        }
    }
    void Svuota()
    {
        Metti(raccolti_.data(), raccolti_.size());
        raccolti_.clear();
    }

    std::string raccolti_;
    int errore_ = 0;
};

// Writes testo to standard output, and says whether all of it went: a
// full disk or a closed pipe must not pass for success.
int Stampa(const std::string& testo)
{
    UscitaStandard uscita;
    uscita.Scrivi(testo.data(), testo.size());
    return uscita.Fine();
}

// Reports a wrong command line and returns its status, so that a verb can refuse in one return
// statement. Put relies on making these calls before it touches the file, which is what keeps
// "nothing is written" true.
int Sbaglio(const char* verbo, const std::string& perche)
{
    std::fprintf(stderr, "filestesto %s: %s\nTry 'filestesto %s --help'.\n", verbo, perche.c_str(), verbo);
    return sbagliato;
}

// The message for a file that could not be used, the library's, and its
// status.
int Resoconta(const char* come, const char* percorso, const Resoconto& resoconto,
              const std::string& perche = {})
{
    std::fprintf(stderr, "filestesto: %s\n", Frase(come, percorso, resoconto, perche).c_str());
    return CodiceDi(resoconto.come);
}

// "a", "a and b", "a, b and c".
template <typename Testi>
std::string Unisci(const Testi& testi)
{
    std::vector<std::string> presenti;
    std::copy_if(std::begin(testi), std::end(testi), std::back_inserter(presenti),
                 [](const char* testo) { return testo != nullptr; });
    std::string frase;
    for (std::size_t i = 0; i < presenti.size(); ++i) {
        frase += (i == 0 ? "" : i + 1 == presenti.size() ? " and " : ", ") + presenti[i];
    }
    return frase;
}

// Whether a word is a negative number, which is an operand where one is
// due (-5, -0.5, -.5), not an option.
bool NumeroNegativo(const std::string& argomento)
{
    const auto cifra = [&](std::size_t i) {
        return i < argomento.size() && argomento[i] >= '0' && argomento[i] <= '9';
    };
    return argomento.size() > 1 && argomento[0] == '-' && (cifra(1) || (argomento[1] == '.' && cifra(2)));
}

// Splits what follows the verb: options anywhere up to "--", operands
// after it; a lone "-" and a negative number are operands. -z is also
// spelled --null.
Argomenti Dividi(int argc, char** argv, int primo)
{
    Argomenti argomenti;
    bool opzioni = true;
    for (int i = primo; i < argc; ++i) {
        std::string argomento = argv[i];
        if (opzioni && argomento == "--") {
            opzioni = false;
        } else if (opzioni && argomento.size() > 1 && argomento[0] == '-' && !NumeroNegativo(argomento)) {
            if (argomento == "--help" || argomento == "-h") {
                argomenti.aiuto = true;
            } else {
                argomenti.opzioni.push_back(argomento == "--null" ? "-z" : argomento);
            }
        } else {
            argomenti.operandi.push_back(argv[i]);
        }
    }
    return argomenti;
}

bool Ha(const Argomenti& argomenti, const char* opzione)
{
    return std::find(argomenti.opzioni.begin(), argomenti.opzioni.end(), opzione) != argomenti.opzioni.end();
}

std::string Uso(const Verbo& verbo)
{
    return std::string("usage: filestesto ") + verbo.nome + " " + verbo.sinossi + "\n";
}

// The refusal's status where the options or the operands are not what the
// verb's row says; none where they are.
std::optional<int> Controlla(const Verbo& verbo, const Argomenti& argomenti)
{
    for (const std::string& opzione : argomenti.opzioni) {
        const auto* const fine = std::end(verbo.opzioni);
        if (std::find_if(std::begin(verbo.opzioni), fine,
                         [&](const char* o) { return o != nullptr && opzione == o; })
            == fine) {
            return Sbaglio(verbo.nome, "unknown option '" + opzione
                                           + "' (a name or value that starts with '-' goes after '--')");
        }
    }
    const auto date = std::count_if(std::begin(verbo.esclusive), std::end(verbo.esclusive),
                                    [&](const char* o) { return o != nullptr && Ha(argomenti, o); });
    if (date > 1) {
        return Sbaglio(verbo.nome, Unisci(verbo.esclusive) + " cannot go together");
    }
    const auto voluti = static_cast<std::size_t>(std::count_if(
        std::begin(verbo.operandi), std::end(verbo.operandi), [](const char* o) { return o != nullptr; }));
    const std::size_t dati = argomenti.operandi.size();
    const auto ripetuti = static_cast<std::size_t>(verbo.ripetuti);
    const bool giusti = (dati <= voluti && dati + static_cast<std::size_t>(verbo.facoltativi) >= voluti)
                        || (ripetuti > 0 && dati > voluti && (dati - voluti) % ripetuti == 0);
    if (!giusti) {
        std::string attesi = "expects " + Unisci(verbo.operandi);
        if (ripetuti > 0) {
            attesi += ", then any more "
                      + Unisci(std::vector<const char*>(verbo.operandi + voluti - ripetuti,
                                                        verbo.operandi + voluti));
        }
        return Sbaglio(verbo.nome, attesi);
    }
    return std::nullopt;
}

// Why a name is one that no lookup could find as an entry's, or empty if
// it is not. `ancheCR`: a CR is refused too, as it would split an entry
// written with it.
std::string NomeImpossibile(const char* nome, bool ancheCR)
{
    if (*nome == '\0') {
        return "the name is empty: a lookup of it finds the first empty line of the file, not an entry";
    }
    if (ancheCR && std::strpbrk(nome, "\r\n") != nullptr) {
        return "the name holds a line end (LF or CR), which would split the entry";
    }
    if (NomeTrovabile(nome)) {
        return {};
    }
    // The lookups' own rule refuses it: which of its two parts.
    if (std::strchr(nome, '\n') != nullptr) {
        return "the name holds a line feed, which no line of a store can hold";
    }
    return "the name is " + std::to_string(std::strlen(nome))
           + " characters long; lookups find names of at most " + std::to_string(lunghezzaNome);
}

// The text of a whole number from -2^31 to 2^31 - 1, written in decimal
// with an optional sign, all of it; false for anything else. put --int
// takes these, and get --int gives no other.
bool Intero(const char* testo, std::int32_t& valore)
{
    const char* p = testo;
    // Noted before p moves past the sign; the range test and the final negation both need it.
    const bool negativo = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    // Catches a lone "-" or "+" as well as the empty text.
    if (*p == '\0') {
        return false;
    }
    // Gathered without its sign in a wider type, since 2147483648, the size of the lowest value,
    // does not fit in an int32_t.
    long long modulo = 0;
    for (; *p != '\0'; ++p) {
        // Decimal digits only: "0x10" stops at the x, a space is refused, and "010" is ten, not
        // octal eight.
        if (*p < '0' || *p > '9') {
            return false;
        }
        modulo = modulo * 10 + (*p - '0');
        // Tested after each digit, so the next step reaches at most 2147483648 * 10 + 9 =
        // 21474836489 and cannot overflow, however long the text. Leading zeros are free: they
        // leave modulo at 0.
        if (modulo > 2147483648LL) {
            return false;
        }
    }
    // The two sides differ by one: "-2147483648" passes and "2147483648" is refused here.
    if (modulo > (negativo ? 2147483648LL : 2147483647LL)) {
        return false;
    }
    // Negated while still a long long, then narrowed, so the lowest value comes out right.
    // `valore` is left alone on every refusal.
    valore = static_cast<std::int32_t>(negativo ? -modulo : modulo);
    return true;
}

const char* const nonIntero = "is not a whole number from -2147483648 to 2147483647";

// A number as strtod takes it whole, and not past the largest double; why
// not, where it is not. put --double takes these, and get --double gives no
// other. This program never sets a locale: strtod reads as the C locale.
std::string Doppio(const char* testo, double& valore)
{
    char* fine = nullptr;
    errno = 0;
    valore = std::strtod(testo, &fine);
    if (fine == testo || *fine != '\0') {
        return "is not a number";
    }
    if (errno == ERANGE && std::isinf(valore)) {
        return "is past the largest double";
    }
    return {};
}

// Checks a NAME and VALUE of put or set, and makes the value's text as the
// matching Registra function writes it; the refusal's status, or none.
std::optional<int> Valore(const char* verbo, const Argomenti& argomenti, const char* nome, const char* dato,
                          std::string& valore)
{
    const std::string impossibile = NomeImpossibile(nome, true);
    if (!impossibile.empty()) {
        return Sbaglio(verbo, impossibile);
    }
    if (Ha(argomenti, "--int")) {
        std::int32_t numero = 0;
        if (!Intero(dato, numero)) {
            return Sbaglio(verbo, std::string("'") + dato + "' " + nonIntero);
        }
        valore = TestoInt(numero);
    } else if (Ha(argomenti, "--double")) {
        double numero = 0;
        const std::string perche = Doppio(dato, numero);
        if (!perche.empty()) {
            return Sbaglio(verbo, std::string("'") + dato + "' " + perche);
        }
        valore = TestoDouble(numero);
        // What never reads back: six decimals that change the number by
        // more than a millionth of it (1e-7 is stored as 0.000000).
        const double letto = std::strtod(valore.c_str(), nullptr);
        if (std::fabs(letto - numero) > 1e-6 * std::fabs(numero)) {
            return Sbaglio(verbo, std::string("'") + dato + "' would be stored with six decimals as " + valore
                                      + ", which changes it by more than a millionth");
        }
    } else {
        if (std::strpbrk(dato, "\r\n") != nullptr) {
            return Sbaglio(verbo, "the value holds a line end (LF or CR), which would split the entry");
        }
        const std::size_t lunghezza = std::strlen(dato);
        if (lunghezza > lunghezzaTesto && !Ha(argomenti, "--long")) {
            return Sbaglio(verbo, "the value is " + std::to_string(lunghezza)
                                      + " characters long; lookups give back at most "
                                      + std::to_string(lunghezzaTesto) + " (--long stores it all the same)");
        }
        valore = dato;
    }
    return std::nullopt;
}

int Get(const Argomenti& argomenti)
{
    const char* const percorso = argomenti.operandi[0];
    const char* const nome = argomenti.operandi[1];
    const std::string impossibile = NomeImpossibile(nome, false);
    if (!impossibile.empty()) {
        return Sbaglio("get", impossibile);
    }
    const bool intero = Ha(argomenti, "--int");
    const bool doppio = Ha(argomenti, "--double");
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
    std::string testo = valore;
    if (intero || doppio) {
        std::int32_t numero = 0;
        double reale = 0;
        const std::string perche = intero ? (Intero(valore, numero) ? "" : nonIntero) : Doppio(valore, reale);
        if (!perche.empty()) {
            std::fprintf(stderr, "filestesto get: the value of '%s' in '%s', '%s', %s\n", nome, percorso,
                         valore, perche.c_str());
            return nonNumero;
        }
        bool tutto = false;
        testo = intero ? TestoInt(numero) : TestoDoubleEsatto(ConvertiDouble(valore, tutto));
    }
    testo += '\n';
    return Stampa(testo);
}

int Put(const Argomenti& argomenti)
{
    std::string valore;
    if (const auto rifiuto = Valore("put", argomenti, argomenti.operandi[1], argomenti.operandi[2], valore)) {
        return *rifiuto;
    }
    const char* const percorso = argomenti.operandi[0];
    const Resoconto resoconto =
        AccodaIntera(percorso, Voce(argomenti.operandi[1], valore.data(), valore.size()));
    return resoconto.come == Resoconto::Come::fatto ? riuscito : Resoconta("append to", percorso, resoconto);
}

// What a group of changes of the file at percorso came to: its status, and
// the message of one that was not made.
int Concluso(const char* percorso, Modifiche& modifiche)
{
    std::string perche;
    const Resoconto resoconto = modifiche.Concludi(perche);
    switch (resoconto.come) {
    case Resoconto::Come::fatto:
        return modifiche.Mancanti().empty() ? riuscito : nonTrovato;
    case Resoconto::Come::assente:
        return nonTrovato;
    default:
        return Resoconta("change", percorso, resoconto, perche);
    }
}

// Why the file of a group of changes could not be opened and locked, and
// its status; none where it was.
std::optional<int> Aperto(const char* percorso, const Modifiche& modifiche)
{
    const Resoconto apertura = modifiche.Apertura();
    switch (apertura.come) {
    case Resoconto::Come::fatto:
        return std::nullopt;
    case Resoconto::Come::assente:
        return nonTrovato; // no file, and nothing to make it for
    case Resoconto::Come::nonAperto:
        return Resoconta("create", percorso, apertura);
    default:
        return Resoconta("change", percorso, apertura);
    }
}

int Set(const Argomenti& argomenti)
{
    const char* const percorso = argomenti.operandi[0];
    std::vector<std::pair<const char*, std::string>> coppie;
    for (std::size_t i = 1; i + 1 < argomenti.operandi.size(); i += 2) {
        std::string valore;
        if (const auto rifiuto =
                Valore("set", argomenti, argomenti.operandi[i], argomenti.operandi[i + 1], valore)) {
            return *rifiuto;
        }
        coppie.emplace_back(argomenti.operandi[i], std::move(valore));
    }
    Modifiche modifiche(percorso, true);
    if (const auto chiuso = Aperto(percorso, modifiche)) {
        return *chiuso;
    }
    for (const auto& [nome, valore] : coppie) {
        modifiche.Imposta(nome, valore);
    }
    return Concluso(percorso, modifiche);
}

// Names, on standard error, those of an unset of several names that were
// not there.
void Mancanti(const char* verbo, const char* percorso, const Modifiche& modifiche)
{
    for (const std::string& nome : modifiche.Mancanti()) {
        std::fprintf(stderr, "filestesto %s: no entry of %s in %s\n", verbo, Citato(nome).c_str(),
                     Citato(percorso).c_str());
    }
}

int Unset(const Argomenti& argomenti)
{
    const char* const percorso = argomenti.operandi[0];
    for (std::size_t i = 1; i < argomenti.operandi.size(); ++i) {
        const std::string impossibile = NomeImpossibile(argomenti.operandi[i], false);
        if (!impossibile.empty()) {
            return Sbaglio("unset", impossibile);
        }
    }
    Modifiche modifiche(percorso, false);
    if (const auto chiuso = Aperto(percorso, modifiche)) {
        return *chiuso;
    }
    for (std::size_t i = 1; i < argomenti.operandi.size(); ++i) {
        modifiche.Togli(argomenti.operandi[i]);
    }
    const int esito = Concluso(percorso, modifiche);
    // One name not there says so by its status alone, as get does.
    if (esito == nonTrovato && argomenti.operandi.size() > 2) {
        Mancanti("unset", percorso, modifiche);
    }
    return esito;
}

// A step of apply, read from standard input: its verb and its words.
struct Passo {
    std::string verbo;
    std::string nome;
    std::string valore;
};

// Standard input whole, as bytes; false, with errno, where it could not be
// read.
bool LeggiIngresso(std::string& dati)
{
    char tratto[65536];
    for (;;) {
        const std::size_t letti = std::fread(tratto, 1, sizeof tratto, stdin);
        dati.append(tratto, letti);
        if (letti < sizeof tratto) {
            return std::ferror(stdin) == 0;
        }
    }
}

// The words (termini) of apply's input: each ended by a line end (LF, or CR LF), or
// with -z by a NUL byte; a last one without its end counts too.
std::vector<std::string> TerminiDi(const std::string& dati, bool nul)
{
    std::vector<std::string> termini;
    const char fine = nul ? '\0' : '\n';
    for (std::size_t da = 0; da < dati.size();) {
        std::size_t a = dati.find(fine, da);
        if (a == std::string::npos) {
            a = dati.size();
        }
        std::string termine = dati.substr(da, a - da);
        if (!nul && !termine.empty() && termine.back() == '\r') {
            termine.pop_back();
        }
        termini.push_back(std::move(termine));
        da = a + 1;
    }
    return termini;
}

int Apply(const Argomenti& argomenti)
{
    const char* const percorso = argomenti.operandi[0];
    std::string dati;
    if (!LeggiIngresso(dati)) {
        std::fprintf(stderr, "filestesto apply: cannot read the standard input: %s\n", std::strerror(errno));
        return nonUsabile;
    }
    const std::vector<std::string> termini = TerminiDi(dati, Ha(argomenti, "-z"));
    // Every step is checked before any is made.
    std::vector<Passo> passi;
    bool crea = false;
    for (std::size_t i = 0; i < termini.size();) {
        const std::string numero =
            std::string("step ") + std::to_string(passi.size() + 1) + " (" + Citato(termini[i]);
        const std::string& verbo = termini[i];
        const std::size_t servono = verbo == "unset" ? 1 : verbo == "set" || verbo == "put" ? 2 : 0;
        if (servono == 0) {
            return Sbaglio("apply", numero + "): a step is set NAME VALUE, unset NAME or put NAME VALUE");
        }
        if (i + servono >= termini.size()) {
            std::string perche = numero;
            perche.append("): ").append(verbo).append(servono == 1 ? " needs a NAME"
                                                                   : " needs a NAME and a VALUE");
            return Sbaglio("apply", perche);
        }
        Passo passo{verbo, termini[i + 1], servono == 2 ? termini[i + 2] : ""};
        const std::string quale = numero + " " + Citato(passo.nome) + ")";
        const std::string impossibile = NomeImpossibile(passo.nome.c_str(), servono == 2);
        if (!impossibile.empty() || passo.nome.find('\0') != std::string::npos) {
            return Sbaglio("apply",
                           quale + ": " + (impossibile.empty() ? "the name holds a NUL byte" : impossibile));
        }
        if (servono == 2) {
            if (passo.valore.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
                return Sbaglio(
                    "apply",
                    quale + ": the value holds a line end or a NUL byte, which would split the entry");
            }
            if (passo.valore.size() > lunghezzaTesto) {
                return Sbaglio("apply", quale + ": the value is " + std::to_string(passo.valore.size())
                                            + " characters long; lookups give back at most "
                                            + std::to_string(lunghezzaTesto));
            }
            crea = true;
        }
        passi.push_back(std::move(passo));
        i += servono + 1;
    }
    if (passi.empty()) {
        return riuscito;
    }
    Modifiche modifiche(percorso, crea);
    if (const auto chiuso = Aperto(percorso, modifiche)) {
        return *chiuso;
    }
    for (const Passo& passo : passi) {
        if (passo.verbo == "set") {
            modifiche.Imposta(passo.nome, passo.valore);
        } else if (passo.verbo == "put") {
            modifiche.Aggiungi(passo.nome, passo.valore);
        } else {
            modifiche.Togli(passo.nome);
        }
    }
    const int esito = Concluso(percorso, modifiche);
    if (esito == nonTrovato) {
        Mancanti("apply", percorso, modifiche);
    }
    return esito;
}

int Incr(const Argomenti& argomenti)
{
    const char* const percorso = argomenti.operandi[0];
    const char* const nome = argomenti.operandi[1];
    const std::string impossibile = NomeImpossibile(nome, true);
    if (!impossibile.empty()) {
        return Sbaglio("incr", impossibile);
    }
    std::int32_t passo = 1;
    if (argomenti.operandi.size() > 2 && !Intero(argomenti.operandi[2], passo)) {
        return Sbaglio("incr", std::string("'") + argomenti.operandi[2] + "' " + nonIntero);
    }
    Modifiche modifiche(percorso, true);
    if (const auto chiuso = Aperto(percorso, modifiche)) {
        return *chiuso;
    }
    // Under the lock from the read to the write: no other writer comes
    // between them.
    char testo[lunghezzaNumero + 1];
    const Resoconto trovato = modifiche.Cerca(nome, testo, lunghezzaNumero);
    std::int32_t valore = 0;
    if (trovato.come == Resoconto::Come::fatto) {
        if (!Intero(testo, valore)) {
            std::fprintf(stderr, "filestesto incr: the value of '%s' in '%s', '%s', %s\n", nome, percorso,
                         testo, nonIntero);
            return nonNumero;
        }
    } else if (trovato.come != Resoconto::Come::assente) {
        return Resoconta("read", percorso, trovato);
    }
    const long long somma = static_cast<long long>(valore) + passo;
    if (somma < INT32_MIN || somma > INT32_MAX) {
        return Sbaglio("incr", std::to_string(valore) + " and " + std::to_string(passo) + " make "
                                   + std::to_string(somma) + ", which " + nonIntero);
    }
    modifiche.Imposta(nome, TestoInt(static_cast<std::int32_t>(somma)));
    const int esito = Concluso(percorso, modifiche);
    return esito != riuscito ? esito : Stampa(TestoInt(static_cast<std::int32_t>(somma)) + "\n");
}

int List(const Argomenti& argomenti)
{
    const Formato formato = Ha(argomenti, "--json") ? Formato::json
                            : Ha(argomenti, "-z")   ? Formato::nul
                                                    : Formato::semplice;
    UscitaStandard uscita;
    const Resoconto resoconto = Elenca(argomenti.operandi[0], Ha(argomenti, "--all"), formato, uscita);
    if (resoconto.come != Resoconto::Come::fatto) {
        const int esito = Resoconta("read", argomenti.operandi[0], resoconto);
        uscita.Fine();
        return esito;
    }
    return uscita.Fine();
}

int Check(const Argomenti& argomenti)
{
    const char* const percorso = argomenti.operandi[0];
    std::vector<Problema> problemi;
    const Resoconto resoconto = Verifica(percorso, problemi);
    if (resoconto.come != Resoconto::Come::fatto) {
        return Resoconta("read", percorso, resoconto);
    }
    std::string testo;
    for (const Problema& problema : problemi) {
        testo += std::string(percorso) + ":" + std::to_string(problema.riga) + ": " + problema.perche + "\n";
    }
    const int esito = Stampa(testo);
    return esito != riuscito || problemi.empty() ? esito : conflitto;
}

int Empty(const Argomenti& argomenti)
{
    const char* const percorso = argomenti.operandi[0];
    const Resoconto resoconto = SvuotaFile(percorso);
    switch (resoconto.come) {
    case Resoconto::Come::fatto:
        return riuscito;
    case Resoconto::Come::nonAperto:
        return Resoconta("create", percorso, resoconto);
    default:
        return Resoconta("empty", percorso, resoconto);
    }
}

const Verbo verbi[] = {
    {"get",
     "[--int | --double] FILE NAME",
     "print the value of the first entry named NAME",
     "Prints the value of the first line of FILE equal to NAME, as LeggiString\n"
     "gives it (up to 198 characters), and a line end. Every line counts, value\n"
     "lines too; LF and CR LF line ends and a byte-order mark read alike.\n"
     "\n"
     "  --int     the value as a whole number, which it must be wholly, as put\n"
     "            --int takes one: decimal, an optional sign, 32 bits\n"
     "  --double  the value as a number, which it must be wholly, as put --double\n"
     "            takes one, printed so that it reads back as the same double\n"
     "\n"
     "Exit status: 0 found, 1 not found (nothing is printed), 2 a NAME that no\n"
     "entry can have (empty, a line feed in it, or longer than 98 characters) or\n"
     "a FILE that is not a regular file, 3 FILE could not be read, 4 with --int\n"
     "or --double, a value that is not such a number (nothing is printed).\n",
     {"--int", "--double"},
     {"--int", "--double"},
     {"FILE", "NAME"},
     0,
     0,
     Get},
    {"put",
     "[--int | --double | --long] FILE NAME VALUE",
     "append an entry, creating FILE if it is missing: an entry of a\n"
     "          NAME that is already there changes nothing that get gives",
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
     "Refused with status 2, writing nothing: an empty NAME; a NAME or VALUE\n"
     "that holds a line feed or a carriage return; a NAME longer than 98\n"
     "characters; a text longer than 198 characters without --long; a number\n"
     "that is not one whole, or that six decimals would change by more than a\n"
     "millionth of it (1e-7, stored as 0.000000); a FILE that is a folder, a\n"
     "FIFO or a device. Status 3: FILE could not be written; nothing of the\n"
     "entry stays. A negative number is a VALUE, not an option.\n",
     {"--int", "--double", "--long"},
     {"--int", "--double", "--long"},
     {"FILE", "NAME", "VALUE"},
     0,
     0,
     Put},
    {"set",
     "[--int | --double | --long] FILE NAME VALUE [NAME VALUE]...",
     "make NAME's value VALUE: its entries go, the new one takes the\n"
     "          first one's place (or is appended); several names in one change",
     "Makes NAME's value in FILE VALUE, as AggiornaString does: every entry of\n"
     "NAME that get sees goes, and the new one takes the place of the first;\n"
     "where there was none it is appended as put appends it, creating a\n"
     "missing FILE. Every other line stays byte for byte. FILE is written anew\n"
     "beside itself, synced and renamed over the old one, under the store's\n"
     "lock: other writers wait, readers see the old value or the new one, and\n"
     "a set killed at any moment leaves the old FILE or the new one. Several\n"
     "NAME VALUE pairs are made as one change, in order, or none of them.\n"
     "\n"
     "The options, the refusals and the statuses are those of put; status 3\n"
     "also where FILE cannot be read or its folder written: FILE stays as it\n"
     "was. Status 5, and FILE byte for byte: the change would change what\n"
     "another name gives (in a, b, b, 1, written as a=b and b=1, a set of b\n"
     "would take a's value line for b's entry).\n",
     {"--int", "--double", "--long"},
     {"--int", "--double", "--long"},
     {"FILE", "NAME", "VALUE"},
     2,
     0,
     Set},
    {"unset",
     "FILE NAME [NAME]...",
     "remove every entry of each NAME, in one change",
     "Removes every entry of each NAME that get sees from FILE, as CancellaVoce\n"
     "does, leaving every other line byte for byte, the way set writes FILE.\n"
     "Several names are removed in one change, or none of them.\n"
     "\n"
     "Exit status: 0 removed, 1 FILE holds no entry of some NAME (or is\n"
     "missing; it is left as it is), the others removed all the same, each\n"
     "missing one named where several were given, 2 a NAME that no entry can\n"
     "have or a FILE that is not a regular file, 3 FILE could not be read or\n"
     "written, or its folder written: FILE stays as it was, 5 refused, as set\n"
     "is.\n",
     {},
     {},
     {"FILE", "NAME"},
     1,
     0,
     Unset},
    {"apply",
     "[-z] FILE",
     "make the steps read from standard input as one change",
     "Reads steps from standard input, each word on a line of its own (or\n"
     "ended by a NUL byte, with -z): set NAME VALUE, unset NAME, put NAME VALUE\n"
     "(so that names and values may hold spaces: printf 'set\\na\\n1\\n' | ...).\n"
     "Checks every step first, as set, unset and put check theirs (a text\n"
     "value of at most 198 characters): one that is wrong gives status 2,\n"
     "naming the step, and nothing is written. Then makes them, in order, as\n"
     "one change under the store's lock: the bytes are those of the steps\n"
     "made one after another, and a change killed at any moment leaves the\n"
     "old FILE or the new one, whole. Only puts: one append.\n"
     "\n"
     "  -z, --null  words ended by NUL bytes\n"
     "\n"
     "Exit status: as set's; 1 where an unset found no entry of its NAME (the\n"
     "other steps are made).\n",
     {"-z"},
     {},
     {"FILE"},
     0,
     0,
     Apply},
    {"incr",
     "FILE NAME [DELTA]",
     "add DELTA (1 if not given) to NAME's whole number, and print it",
     "Under the store's lock, from the read to the write, so that no other\n"
     "writer comes between them: reads NAME's value, a missing NAME counting\n"
     "as 0, adds DELTA (a whole number, negative too; 1 if not given), writes\n"
     "the sum back as set --int does, and prints it. 100 incr side by side\n"
     "add 100.\n"
     "\n"
     "Exit status: 0 done; 2 a DELTA or a sum that is not a whole number from\n"
     "-2147483648 to 2147483647, or a NAME that no entry can have; 4 a value\n"
     "that is not wholly a whole number as put --int takes one; 3 and 5 as\n"
     "set's. Refused, FILE stays as it was.\n",
     {},
     {},
     {"FILE", "NAME", "DELTA"},
     0,
     1,
     Incr},
    {"list",
     "[--all] [--json | -z] FILE",
     "print the entries",
     "Prints each name once, in the order of its first entry, with the value\n"
     "that get gives for it, as NAME=VALUE lines. Entries are the file's line\n"
     "pairs from its start. Names that get can never find (longer than 98\n"
     "characters) are left out. A NUL byte ends a name or a value.\n"
     "\n"
     "  --all       every entry as written, later ones of a name included, each\n"
     "              with its own value line, whole\n"
     "  --json      one JSON object a line: {\"name\":...,\"value\":...}; bytes that\n"
     "              are not UTF-8 become U+FFFD\n"
     "  -z, --null  the name and the value each ended by a NUL byte, for names\n"
     "              and values of any bytes\n"
     "\n"
     "A writer killed part way may leave a piece of its entry, as a line of\n"
     "its own: it then shifts the pairs after it by a line, so that list shows\n"
     "their values as names and their names as values. get is not affected,\n"
     "since it looks at every line. FILE is read under the store's lock,\n"
     "shared: writers wait while it is read.\n"
     "\n"
     "Exit status: 0 done, 2 a FILE that is not a regular file, 3 FILE could\n"
     "not be read (a missing one too).\n",
     {"--all", "--json", "-z"},
     {"--json", "-z"},
     {"FILE"},
     0,
     0,
     List},
    {"check",
     "FILE",
     "print each name that a lookup does not find where its pair has it",
     "Prints, one a line, as FILE:LINE: and why, each name line of FILE's pairs\n"
     "(its lines taken two at a time from the first) that a lookup does not\n"
     "find there: a name that is another's value (in a, b, b, 1, written as a=b\n"
     "and b=1, b is found first as a's value), lines out of pairs after a torn\n"
     "piece of a killed writer or a hand edit, a name longer than 98\n"
     "characters. set and unset refuse to change such a name, or a value that\n"
     "would make one. A later entry of a name is no problem: the first wins.\n"
     "\n"
     "Exit status: 0 none found, 5 some found, 2 a FILE that is not a regular\n"
     "file, 3 FILE could not be read (a missing one too).\n",
     {},
     {},
     {"FILE"},
     0,
     0,
     Check},
    {"empty",
     "FILE",
     "empty FILE, creating it if it is missing",
     "Empties FILE as CreaFile does, under the store's lock, so that it never\n"
     "lands in the middle of another writer's entry; creates a missing FILE.\n"
     "\n"
     "Exit status: 0 done, 2 a FILE that is not a regular file (left as it\n"
     "is), 3 FILE could not be created or emptied.\n",
     {},
     {},
     {"FILE"},
     0,
     0,
     Empty},
};

const Verbo* Cerca(const std::string& nome)
{
    const auto* const trovato = std::find_if(std::begin(verbi), std::end(verbi),
                                             [&nome](const Verbo& verbo) { return nome == verbo.nome; });
    return trovato != std::end(verbi) ? trovato : nullptr;
}

std::string UsoGenerale()
{
    std::string uso;
    for (const Verbo& verbo : verbi) {
        uso += (uso.empty() ? "usage: " : "       ") + std::string("filestesto ") + verbo.nome + " "
               + verbo.sinossi + "\n";
    }
    return uso + "       filestesto --help [VERB] | --version\n";
}

// testo in lines of at most 76 characters, broken at its spaces.
std::string Avvolgi(const std::string& testo)
{
    std::string avvolto;
    std::size_t riga = 0; // where the last line starts in avvolto
    for (std::size_t da = 0; da < testo.size();) {
        const std::size_t fine = std::min(testo.find(' ', da), testo.size());
        const std::string parola = testo.substr(da, fine - da);
        if (avvolto.size() > riga && avvolto.size() - riga + 1 + parola.size() > 76) {
            avvolto += '\n';
            riga = avvolto.size();
        } else if (avvolto.size() > riga) {
            avvolto += ' ';
        }
        avvolto += parola;
        da = fine + 1;
    }
    return avvolto + "\n";
}

std::string AiutoGenerale()
{
    std::string aiuto = UsoGenerale()
                        + "\n"
                          "Reads and writes a filesTesto store: a text file of entries, each a name\n"
                          "line and a value line, which lookups scan from the start for the first\n"
                          "line equal to a name, so the first entry of a name wins. Writers work\n"
                          "whole, under the store's lock, beside other writers.\n"
                          "\n";
    for (const Verbo& verbo : verbi) {
        std::string nome = verbo.nome;
        nome.resize(8, ' ');
        aiuto += "  " + nome + verbo.rigaDiAiuto + "\n";
    }
    std::string uscita = "Exit status:";
    for (const Significato& significato : significati) {
        uscita += (significato.codice == riuscito ? " " : ", ") + std::to_string(significato.codice) + " "
                  + significato.quando;
    }
    return aiuto + "\n"
           + Avvolgi(
               uscita
               + ". Give a NAME or VALUE that starts with '-' after '--' (a negative number needs none).")
           + "'filestesto VERB --help' tells more; so does man filestesto.\n";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string primo = argc > 1 ? argv[1] : "";
    if (primo == "--help" || primo == "-h") {
        const Verbo* const verbo = argc > 2 ? Cerca(argv[2]) : nullptr;
        return Stampa(verbo != nullptr ? Uso(*verbo) + "\n" + verbo->aiuto : AiutoGenerale());
    }
    if (primo == "--version") {
        return Stampa("filestesto " + std::to_string(FILESTESTO_VERSION_MAJOR) + "."
                      + std::to_string(FILESTESTO_VERSION_MINOR) + "."
                      + std::to_string(FILESTESTO_VERSION_PATCH) + "\n");
    }
    if (const Verbo* const verbo = Cerca(primo)) {
        const Argomenti argomenti = Dividi(argc, argv, 2);
        if (argomenti.aiuto) {
            return Stampa(Uso(*verbo) + "\n" + verbo->aiuto);
        }
        if (const auto rifiuto = Controlla(*verbo, argomenti)) {
            return *rifiuto;
        }
        return verbo->fai(argomenti);
    }
    if (!primo.empty()) {
        std::fprintf(stderr, "filestesto: '%s' is not a verb\n", primo.c_str());
    }
    std::fprintf(stderr, "%sTry 'filestesto --help'.\n", UsoGenerale().c_str());
    return sbagliato;
}
