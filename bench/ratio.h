// The lookup of a name over the bare read() loop of the same file, in
// paired rounds in one process. Shared by store_bench and by store_scan,
// which builds with any compiler and standard library.
#ifndef FILESTESTO_BENCH_RATIO_H
#define FILESTESTO_BENCH_RATIO_H

#include "filesTesto.h"
#include "read_loop.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <vector>

// Prints the median ratio, its quartiles, and the medians of the lookup and
// of the read() loop, ms. Rounds alternate which comes first.
inline int Rapporto(const char* percorso, const char* nome, int giri)
{
    using Orologio = std::chrono::steady_clock;
    // Kept, so that the work cannot be optimised away.
    static volatile long pozzo = 0;
    ApriFile(percorso);
    const auto cerca = [nome] {
        const auto t = Orologio::now();
        pozzo = pozzo + *LeggiString(nome);
        return std::chrono::duration<double, std::milli>(Orologio::now() - t).count();
    };
    const auto leggi = [percorso] {
        const auto t = Orologio::now();
        pozzo = pozzo + LeggiTutto(percorso);
        return std::chrono::duration<double, std::milli>(Orologio::now() - t).count();
    };
    cerca();
    leggi();
    std::vector<double> rapporti;
    std::vector<double> ricerche;
    std::vector<double> letture;
    for (int g = 0; g < giri; ++g) {
        double ricerca = 0;
        double lettura = 0;
        if (g % 2 == 0) {
            ricerca = cerca();
            lettura = leggi();
        } else {
            lettura = leggi();
            ricerca = cerca();
        }
        rapporti.push_back(ricerca / lettura);
        ricerche.push_back(ricerca);
        letture.push_back(lettura);
    }
    const auto quantile = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
    };
    std::printf("%.4f %.4f %.4f %.4f %.4f\n", quantile(rapporti, 0.5), quantile(rapporti, 0.25),
                quantile(rapporti, 0.75), quantile(ricerche, 0.5), quantile(letture, 0.5));
    return 0;
}

#endif
