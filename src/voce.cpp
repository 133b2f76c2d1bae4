// An entry's bytes; see voce.h.
#include "voce.h"

#include <algorithm>
#include <cstring>

namespace filesTesto::interno {

namespace {

// Adds testo and a line end to voce, with every line feed in it written as
// the platform's line end.
void AggiungiRiga(std::string& voce, const char* testo, std::size_t lunghezza)
{
    const char* const fine = testo + lunghezza;
    for (const char* capo; (capo = std::find(testo, fine, '\n')) != fine; testo = capo + 1) {
        voce.append(testo, capo);
        voce += capoDelSistema;
    }
    voce.append(testo, fine);
    voce += capoDelSistema;
}

} // namespace

std::string Voce(const char* nome, const char* valore, std::size_t lunghezza)
{
    const std::size_t caratteriNome = std::strlen(nome);
    std::string voce;
    voce.reserve(caratteriNome + lunghezza + 3 * (sizeof capoDelSistema - 1));
    voce += capoDelSistema;
    AggiungiRiga(voce, nome, caratteriNome);
    AggiungiRiga(voce, valore, lunghezza);
    return voce;
}

std::size_t InizioDellaVoce(long long dimensione, bool leggibile, char ultimo)
{
    return dimensione > 0 && (!leggibile || ultimo != '\n') ? 0 : sizeof capoDelSistema - 1;
}

} // namespace filesTesto::interno
