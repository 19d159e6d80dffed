// Resources built into the program (skins and the like): each one is found
// by its type and name, compared without regard to case.  The application
// hands FindProgramResource to the window layer
// (vrwx::SetProgramResourceFinder).
#pragma once

#include "platform/wx/programres.h"

// Null when the program holds no such resource.
const ProgramResource* FindProgramResource(const wchar_t* type, const wchar_t* name);
