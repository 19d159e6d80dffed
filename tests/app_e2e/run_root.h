// The start of an end-to-end test program: the harness's display and sound
// server must be there, and the run gets a temp folder of its own.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace e2e {

// The run's new temp folder (/tmp/<prefix>.XXXXXX); empty, with the reason
// on stderr, when the services are missing or no folder could be made.
inline std::string MakeRunRoot(const char* program, const char* prefix) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !std::getenv("PULSE_SERVER")) {
        std::fprintf(stderr,
                     "%s: DISPLAY and PULSE_SERVER must be set: run through scripts/test or "
                     "eval \"$(scripts/harness start)\" first.\n",
                     program);
        return {};
    }
    std::string tmpl = std::string("/tmp/") + prefix + ".XXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

}  // namespace e2e
