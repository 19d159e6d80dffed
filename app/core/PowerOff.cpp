/*
 * Asks logind on the system bus to power the computer off, and reports any failure on stderr.
 * GetPowerOff and SetPowerOff share one function-local slot. It holds a CLogindPowerOff from its
 * first use, and SetPowerOff can swap in another implementation.
 */
#include "app/core/PowerOff.h"

#include <gio/gio.h>

#include <cstdio>

bool CLogindPowerOff::RequestPowerOff() {
    GError* err = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &err);
    if (!bus) {
        std::fprintf(stderr, "Veltrisco Recorder: no system bus for the power-off: %s\n", err ? err->message : "");
        if (err) g_error_free(err);
        return false;
    }
    // The call blocks until logind answers or 10000 ms pass; the timeout then counts as a failed
    // request.
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", "PowerOff",
                                              g_variant_new("(b)", FALSE), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
                                              nullptr, &err);
    // Success is judged only by getting a reply. An error is printed and freed separately.
    const bool ok = r != nullptr;
    if (r) g_variant_unref(r);
    if (err) {
        std::fprintf(stderr, "Veltrisco Recorder: power-off refused: %s\n", err->message);
        g_error_free(err);
    }
    g_object_unref(bus);
    return ok;
}

// A function-local static, so the default object is made on first use whichever of the two
// functions comes first.
static std::unique_ptr<IPowerOff>& Slot() {
    static std::unique_ptr<IPowerOff> p = std::make_unique<CLogindPowerOff>();
    return p;
}

IPowerOff& GetPowerOff() { return *Slot(); }

std::unique_ptr<IPowerOff> SetPowerOff(std::unique_ptr<IPowerOff> p) {
    // The old object is moved out before the new one goes in, and is handed back for the caller to
    // restore.
    std::unique_ptr<IPowerOff> old = std::move(Slot());
    Slot() = std::move(p);
    return old;
}
