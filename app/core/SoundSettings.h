// The desktop's sound settings, started for the Tools menu's three sound
// commands: pavucontrol on the matching tab when installed, else the sound
// page of the desktop's control centre.  Programs start from an argument
// list found on PATH, never through a shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum class SoundPanel {
    Properties,  // "Adjust Audio Properties"
    Recording,   // "Open Record Device Control"
    Playback,    // "Open Playback Device Control"
};

// The argument list to run (program first); empty when none is installed.
// isInstalled tells whether a program name is found on PATH.
std::vector<std::string> SoundSettingsCommand(SoundPanel panel,
                                              const std::function<bool(const std::string&)>& isInstalled);

// Whether a program is found on PATH.
bool IsProgramInstalled(const std::string& name);
// Starts argv without waiting for it; false when it could not start.
bool StartProgram(const std::vector<std::string>& argv);

// What the user is told when no sound settings program is installed.
extern const wchar_t* const kNoSoundSettingsText;
