// The plainest append, the benchmark's baseline for the store's: a stream
// opened for appending, the name line and the value line written and flushed
// one after the other, with no lock.
#ifndef FILESTESTO_BENCH_TWO_LINE_APPEND_H
#define FILESTESTO_BENCH_TWO_LINE_APPEND_H

#include <fstream>
#include <string>

inline void AccodaInDueRighe(const char* percorso, const char* nome, const std::string& valore)
{
    std::ofstream file(percorso, std::ios::app);
    file << nome << std::endl;
    file << valore << std::endl;
}

#endif
