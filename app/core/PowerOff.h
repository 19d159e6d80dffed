// Powering the computer off at exit, after a scheduled recording: logind's
// PowerOff over the system bus.  Tests put a recorder in its place.
#pragma once

#include <memory>

class IPowerOff {
public:
    virtual ~IPowerOff() = default;
    // Asks for the power-off without forcing it; false when the request failed.
    virtual bool RequestPowerOff() = 0;
};

// logind's org.freedesktop.login1.Manager.PowerOff(false) on the system bus.
class CLogindPowerOff : public IPowerOff {
public:
    bool RequestPowerOff() override;
};

// The power-off the program uses; tests replace it (returns the previous one).
IPowerOff& GetPowerOff();
std::unique_ptr<IPowerOff> SetPowerOff(std::unique_ptr<IPowerOff> p);
