// The program's built-in resources (skins, pictures, cursors) as the window
// layer reaches them: through one finder that the application registers
// at start (the resources themselves live above this layer, in res/).
// Without a finder the window layer finds no resource.
//
// Threads: register before the first window opens; lookups run on the
// user-interface thread.
#pragma once

#include <cstddef>

struct ProgramResource {
    const wchar_t* type;
    const wchar_t* name;
    const unsigned char* data;
    std::size_t size;
};

// The resource of a type and name, compared without regard to case; null
// when there is none.
using ProgramResourceFinder = const ProgramResource* (*)(const wchar_t* type, const wchar_t* name);

namespace vrwx {

void SetProgramResourceFinder(ProgramResourceFinder finder);
// The registered finder's answer; null without one.
const ProgramResource* FindRegisteredResource(const wchar_t* type, const wchar_t* name);

}  // namespace vrwx
