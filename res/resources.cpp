/*
 * Finds a built-in resource by walking kEntries in order and returning the first entry whose type
 * and name both match SameNoCase, so of two entries with the same type and name only the earlier
 * is ever found.
 */
#include "res/resources.h"

#include <cwctype>

namespace vrres {
extern const ProgramResource kEntries[];
extern const std::size_t kEntryCount;
}  // namespace vrres

namespace {

// Compares after towupper, one character at a time; a null on either side never matches, and a
// prefix does not match because both strings must end together.
bool SameNoCase(const wchar_t* a, const wchar_t* b) {
    if (!a || !b) return false;
    while (*a && *b) {
        if (std::towupper(static_cast<wint_t>(*a)) != std::towupper(static_cast<wint_t>(*b))) return false;
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

const ProgramResource* FindProgramResource(const wchar_t* type, const wchar_t* name) {
    for (std::size_t i = 0; i < vrres::kEntryCount; ++i) {
        const ProgramResource& e = vrres::kEntries[i];
        if (SameNoCase(e.type, type) && SameNoCase(e.name, name)) return &e;
    }
    return nullptr;
}
