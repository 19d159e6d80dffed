// Whether the command line lets the splash show: the class library's
// standard parse clears its show-splash flag for the switches that start a
// program for another program (embedding, automation, dde, printing,
// registration).  A switch is an argument that begins with '-' or '/'
// followed by the name, in any case.
#pragma once

#include <string>
#include <vector>

bool ShowSplashFromCommandLine(const std::vector<std::string>& args);
