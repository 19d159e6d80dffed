/*
 * Holds the one resource finder in an atomic pointer, read afresh at each lookup; without one,
 * every lookup answers null.
 */
#include "platform/wx/programres.h"

#include <atomic>

namespace vrwx {

namespace {

std::atomic<ProgramResourceFinder> g_finder{nullptr};

}  // namespace

void SetProgramResourceFinder(ProgramResourceFinder finder) { g_finder.store(finder); }

const ProgramResource* FindRegisteredResource(const wchar_t* type, const wchar_t* name) {
    const ProgramResourceFinder finder = g_finder.load();
    return finder ? finder(type, name) : nullptr;
}

}  // namespace vrwx
