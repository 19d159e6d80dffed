/*
 * Scans the arguments for a switch that suppresses the splash. The first match decides, and no
 * match means the splash shows.
 */
#include "app/core/SplashSwitch.h"

#include <algorithm>
#include <cctype>

bool ShowSplashFromCommandLine(const std::vector<std::string>& args) {
    static const char* const kQuiet[] = {"embedding", "automation", "dde",      "p",       "pt",
                                         "register",  "regserver",  "unregister", "unregserver"};
    for (const std::string& a : args) {
        // Skips plain arguments and a lone "-" or "/". "/Embedding" becomes "embedding" and hides
        // the splash; "-pt" matches exactly, while "-print" matches nothing.
        if (a.size() < 2 || (a[0] != '-' && a[0] != '/')) continue;
        std::string name = a.substr(1);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const char* q : kQuiet)
            if (name == q) return false;
    }
    return true;
}
