/* See outcome_c.h. */
#include "outcome_c.h"

#include "filesTesto.h"

#include <stdio.h>

/* Translates a StoreCall value into one call on the store from code compiled as C, then hands back
   the code and sentence that this call left. A lookup's value is turned into text at once, so the
   table can compare texts, whole numbers and doubles alike as strings. */
int CallFromC(enum StoreCall call, const char* argument, char* result, const char** message)
{
    /* The calls that look nothing up leave this empty text as their result. */
    result[0] = '\0';
    switch (call) {
    case callCreaFile:
        CreaFile(argument);
        break;
    case callRiprendiFile:
        RiprendiFile(argument);
        break;
    case callApriFile:
        ApriFile(argument);
        break;
    case callRegistraInt:
        RegistraInt(argument, 7);
        break;
    case callAggiornaInt:
        AggiornaInt(argument, 7);
        break;
    case callCancellaVoce:
        CancellaVoce(argument);
        break;
    case callIniziaModifiche:
        IniziaModifiche();
        break;
    case callConcludiModifiche:
        ConcludiModifiche();
        break;
    case callAnnullaModifiche:
        AnnullaModifiche();
        break;
    case callLeggiString:
        snprintf(result, 512, "%s", LeggiString(argument));
        break;
    case callLeggiInt:
        snprintf(result, 512, "%d", (int)LeggiInt(argument));
        break;
    case callLeggiDouble:
        snprintf(result, 512, "%g", LeggiDouble(argument));
        break;
    }
    /* Read at once, as a caller must: the next call changes them. */
    *message = UltimoMessaggio();
    return UltimoEsito();
}
