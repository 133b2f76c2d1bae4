// The scan's window: the read file's bytes in memory, a stretch at a time,
// with a line end put before the file's first line and one after its last,
// so that every line of the file is framed by line ends.
#ifndef FILESTESTO_FINESTRA_H
#define FILESTESTO_FINESTRA_H

#include "misure.h"

#include <cstddef>

namespace filesTesto::interno {

// 64: the boundary on which the search puts its loads of the first probe's
// bytes, the width of its widest vectors and of a cache line, so that no
// load straddles two lines.
constexpr std::size_t allineamento = 64;
// The window's memory: up to 63 bytes before the window (so that it may
// start where its caller's loads fall on 64-byte boundaries), up to 100
// bytes kept from the previous stretch (a match may start in them, and be
// told from a longer line only by the byte after a CR), one block, the
// line end that closes the file's last line, and room for the loads of the
// last row, which may run 15 places past the last place where a match may
// start.
constexpr std::size_t dimensioneArea = allineamento - 1 + postiMassimi + dimensioneBlocco + 1 + corsie;

// Where the window's bytes come from: the read file, or a test's bytes.
class Sorgente {
public:
    // Reads on into dove until `voluti` bytes are there or the source ends,
    // and says how many came; `finito` tells whether it ended.
    virtual std::size_t Leggi(char* dove, std::size_t voluti, bool& finito) = 0;
    // The bytes read so far.
    virtual long long Letti() const = 0;

protected:
    Sorgente() = default;
    Sorgente(const Sorgente&) = default;
    Sorgente& operator=(const Sorgente&) = default;
    ~Sorgente() = default;
};

// One lookup's window over a source, in one process-wide area: not for use
// from two threads at once. A place in the window is a pointer into it.
//
// The first read is short on purpose, 8 KiB, so that an entry near the
// start of a large file costs little; a smaller file is read whole by it.
// Each later read takes the rest of the current block, so that reads end
// at multiples of dimensioneBlocco in the file.
class Finestra {
public:
    // `dallInizio`: the source starts at the file's start, where a
    // byte-order mark is not part of the first line; otherwise it starts at
    // a line's start further on, where those bytes are data.
    explicit Finestra(Sorgente& sorgente, bool dallInizio = true)
        : sorgente_(sorgente), dallInizio_(dallInizio)
    {
    }

    // The file's first stretch, from `inizio` (below 64) in the area, after
    // the line end put before the file. A UTF-8 byte-order mark at the
    // file's start is dropped: the line end then stands after it.
    void Inizia(std::size_t inizio);
    // The next stretch, after the last `tenuti` bytes of this window, which
    // stay (at most 100), with the window now from `inizio` in the area.
    void Avanza(std::size_t tenuti, std::size_t inizio);
    // The next stretch alone, from the window's first byte: for a value
    // line that goes on past this window.
    void Prosegui();

    const char* Dati() const { return dati_; }
    std::size_t Lunghezza() const { return lunghezza_; }
    // Whether the source has ended: then the window's last byte is the line
    // end put after the file's last line.
    bool Finita() const { return finita_; }
    // The place in the file of the window's byte at p: -1 for the line end
    // put before the file, and after a byte-order mark, 2.
    long long Scostamento(const char* p) const { return base_ + (p - dati_); }
    // Whether p is the line end put before the file, not one it holds.
    bool CapoMessoPrima(const char* p) const { return Scostamento(p) == capoMessoPrima_; }
    // Whether capo is the line end put after the file's last line.
    bool CapoMessoDopo(const char* capo) const { return finita_ && capo == dati_ + lunghezza_ - 1; }

private:
    void Leggi(std::size_t da);

    Sorgente& sorgente_;
    bool dallInizio_;
    char* dati_ = nullptr;
    std::size_t lunghezza_ = 0;
    bool finita_ = false;
    long long base_ = -1;
    long long capoMessoPrima_ = -1;
};

} // namespace filesTesto::interno

#endif
