// The changes of a store: appends, new values and removals of names, one
// or several, made as one change under the writers' lock.
#ifndef FILESTESTO_CAMBIO_H
#define FILESTESTO_CAMBIO_H

#include "resoconto.h"
#include "sostituzione.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace filesTesto::interno {

// A group of changes of the store at percorso, made as one: the steps are
// kept, and Concludi makes them all, in order, with one new file put in
// place of the store (or one append, where the group only appends), or
// none of them. From its making to its end the object holds the store open
// under the writers' lock (Sostituzione), so that no other writer comes
// between a read of the group and its changes; a group that ends without
// Concludi, or a process that dies in one, writes nothing.
//
// The steps, each as the store's writers and changes make it alone:
// Aggiungi appends an entry (Voce's, nothing checked); Imposta makes the
// value of a name `valore` (a text without line feeds): every entry of the
// name that lookups see goes, and the pair of the name and the value takes
// the place of the first, its two lines ended as that entry's name line is
// (the platform's line end where it had none), or is appended as Aggiungi
// appends where there was none; Togli removes every entry of the name.
// Every other line stays byte for byte, in its order, the byte-order mark
// and a last line without a line end included.
//
// The store's pairs are its lines (after a byte-order mark at its start)
// taken two at a time from the first; a sound name is the name line of a
// pair that a lookup of it finds first. The group is judged whole, the store
// before it against the store after it, and refused, writing nothing,
// where it would change what another name gives or not give a name what
// the group made it: an entry of a name that Imposta or Togli changes that
// starts on a pair's value line (the value of another name, or lines out
// of pairs after a torn piece or a hand edit); a new value that is the name
// of a later sound pair, or of a name the group changes, which a lookup
// would then find in the new value line first; a removal that would bring
// a line that starts with a byte-order mark's bytes to the file's start; a
// removal of the empty name that a lookup would still find, in the empty
// line after the file's last line end.
class Modifiche {
public:
    // `crea`: a missing store is created, empty; otherwise the group holds
    // nothing to change, and Apertura tells assente.
    Modifiche(const char* percorso, bool crea);
    Modifiche(const Modifiche&) = delete;
    Modifiche& operator=(const Modifiche&) = delete;
    // fatto when the store is open and locked; otherwise why not, as
    // Sostituzione says. Only where it is fatto may the rest be used.
    Resoconto Apertura() const { return sostituzione_.Apertura(); }
    // The store's own path, through any symbolic link.
    const std::string& Vero() const { return sostituzione_.Vero(); }

    void Aggiungi(const std::string& nome, const std::string& valore);
    void Imposta(const std::string& nome, const std::string& valore);
    void Togli(const std::string& nome);

    // A lookup of nome as CercaValore makes it, in the store as the group
    // will leave it: a name that a step changed gives what the group made
    // it, any other what the locked store gives, or else the entries the
    // group appends.
    Resoconto Cerca(const char* nome, char* valore, std::size_t massimo);

    // Makes the steps, or none: reports fatto when the store changed or
    // was already so; assente when the group only removed, and found
    // nothing to remove; conflitto when refused, with `perche` saying why
    // and where, naming the other name and the line; otherwise as
    // Sostituzione::Concludi. Once only.
    Resoconto Concludi(std::string& perche);
    // After Concludi: the names of the Togli steps that found no entry to
    // remove, in their order.
    const std::vector<std::string>& Mancanti() const { return mancanti_; }

    // An entry of the store: where its name line starts, its line's
    // number, counted from 1, and where the line after its value line
    // starts (the file's end, where there is none).
    struct Posto {
        long long inizio;
        long long riga;
        long long dopo;
    };

private:
    enum class Sorte { intatte, impostate, tolte }; // what became of a name's entries in the store
    struct Destino {
        Sorte sorte = Sorte::intatte;
        std::size_t passo = 0;         // its last Imposta or Togli: the step's number, from 1
        std::string valore;            // the last Imposta's
        std::vector<std::size_t> coda; // its appended entries still standing, by their place in coda_
        std::vector<Posto> voci;       // its entries in the store, found by Concludi
    };
    // An entry that the group appends.
    struct InCoda {
        std::string nome;
        std::string valore;
        bool seManca;      // an Imposta's, appended only where the store has no entry of the name
        bool viva;         // a later Imposta or Togli of the name has not taken it away
        std::size_t passo; // the step that wrote it
    };
    // A Togli step: the name, and whether it is known to have found an
    // entry (an appended one, or a new value of this group), or found one
    // where the store has one.
    struct Tolto {
        std::string nome;
        bool certo;
        bool seNelloStore;
    };

    // The entries appended, in their order: where the store has none of the
    // name of an Imposta's, its.
    bool Scritta(const InCoda& voce) const;

    // Concludi's phases, over what each finds (cambio.cpp). TrovaLeVoci:
    // the entries of the names whose entries change, and their lines;
    // false where a read failed. Taglia: the bytes of the store that change,
    // and the new value lines among them. Accoda: what is appended, and its
    // lines. Rifiuto: why the group may not be made, or nothing; its parts
    // tell of the new values, the appended lines, the file's start and the
    // empty name. Scrivi: the new file, or the append, or nothing.
    struct Esame;
    bool TrovaLeVoci(Esame& esame);
    void Taglia(Esame& esame) const;
    void Accoda(Esame& esame) const;
    std::string Rifiuto(Esame& esame) const;
    std::string RifiutoDeiValori(Esame& esame) const;
    std::string RifiutoInCoda(const Esame& esame) const;
    std::string RifiutoDellInizio(Esame& esame) const;
    std::string RifiutoDelVuoto(Esame& esame) const;
    Resoconto Scrivi(Esame& esame);
    // Where a lookup of a name whose entries change must find it after the
    // group: its place in the store, or the store's size and the index of
    // the entry appended; -1 where it must find none.
    long long Atteso(const Esame& esame, const std::string& nome) const;
    // The last byte of the new file before what is appended: the store's
    // own, or a new pair's line end, or the byte before a removal at the
    // end; `niente` where nothing of the store stays.
    static char UltimoByte(Esame& esame, bool& niente);

    Sostituzione sostituzione_;
    std::map<std::string, Destino> nomi_;
    std::vector<InCoda> coda_;
    std::vector<Tolto> tolti_;
    std::vector<std::string> mancanti_;
    std::size_t passi_ = 0;
};

// A change of one name as a group of one step: Imposta where valore is
// given, Togli where it is nullptr. A name that no lookup can find (an LF
// in it, or longer than 98 characters) has no entries, and changes nothing
// (assente).
Resoconto CambiaVoce(const char* percorso, const char* nome, const std::string* valore, std::string& perche);

} // namespace filesTesto::interno

#endif
