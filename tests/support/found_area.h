// Whether a lookup found its name, told from where its text lives: the
// store puts each text that LeggiString finds in one area of its own, and
// gives a not-found one from elsewhere. No GoogleTest: the fuzz target
// uses it too, and the reader test's readers, each in a process of its own.
#ifndef FILESTESTO_TESTS_FOUND_AREA_H
#define FILESTESTO_TESTS_FOUND_AREA_H

#include "file_bytes.h"

#include "filesTesto.h"

#include <string>

// The store's area for found texts, holding `text` (one line, not empty,
// since an empty text cannot tell found from not found): found in
// `file`, written with that one entry and then the selected read file, so
// that the caller selects its own after. nullptr if the file could not be
// written or the text did not come back.
inline const char* FoundAreaHolding(const std::string& text, const std::string& file = "area.txt")
{
    if (!PutBytes(file, "x\n" + text + "\n")) {
        return nullptr;
    }
    ApriFile(file.c_str());
    const char* const area = LeggiString("x");
    return text == area ? area : nullptr;
}

#endif
