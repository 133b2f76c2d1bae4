// The store's calls made from a C unit, as a C program makes them, for the
// outcomes' table: it must see the same codes and messages as C++ does.
#ifndef FILESTESTO_TESTS_OUTCOME_C_H
#define FILESTESTO_TESTS_OUTCOME_C_H

#ifdef __cplusplus
extern "C" {
#endif

enum StoreCall {
    callCreaFile,
    callRiprendiFile,
    callApriFile,
    callRegistraInt,
    callAggiornaInt,
    callCancellaVoce,
    callLeggiString,
    callLeggiInt,
    callLeggiDouble,
    callIniziaModifiche,
    callConcludiModifiche,
    callAnnullaModifiche
};

// Makes `call` with `argument` (the file's or the entry's name; an entry's
// number is 7; the group's calls take none), puts what a lookup gave, as text ("%d", "%g" or the text
// itself), into `result` (room for 512), and gives UltimoEsito as C sees
// it; `message` is then UltimoMessaggio.
int CallFromC(enum StoreCall call, const char* argument, char* result, const char** message);

#ifdef __cplusplus
}
#endif

#endif
