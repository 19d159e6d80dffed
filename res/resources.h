// Resources built into the program (skins and the like): each one is found
// by its type and name, compared without regard to case.
#pragma once

#include <cstddef>

struct ProgramResource {
    const wchar_t* type;
    const wchar_t* name;
    const unsigned char* data;
    std::size_t size;
};

// Null when the program holds no such resource.
const ProgramResource* FindProgramResource(const wchar_t* type, const wchar_t* name);
