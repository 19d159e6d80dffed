// What went wrong below the windows, handed up instead of shown there.
//
// The engine, the sound layer and the codecs return or queue one of these
// when an operation fails in a way the user is told about; the window
// layer turns it into its message (app/core/ErrorTexts.h) and decides
// whether and how to show it.  A plain value: copied freely between
// threads.
#pragma once

#include <string>

enum class ErrorKind {
    None,
    // Capture start (audio client).
    NoRecordingDevice,       // no device to record from (none at start, or lost)
    NoCaptureEndpoint,       // the chosen capture endpoint cannot be had
    CaptureConnectFailed,    // the endpoint is gone (invalidated)
    CaptureExclusiveInUse,   // another program holds the endpoint exclusively
    // Playback open (wave API); systemError is the device's code and the
    // format the one that was refused.
    PlaybackBusy,
    PlaybackOpenFailed,
    PlaybackResampleFailed,
    // A playback device call that failed while playing; systemError is
    // the device's code, call says which one.
    PlaybackDeviceCall,
    // The MP3 encoder library cannot be loaded (file: its name).
    Mp3EncoderInit,
    // A recording's file (file: its path) was deleted while it was
    // written: made again there with everything recorded (Recreated), or
    // not (Lost; systemError says why).
    TakeFileRecreated,
    TakeFileLost,
    // Another program cut a recording's file (file: its path) short while
    // it was written: what it held is gone, and it started over.
    TakeFileCut,
    // A recording's path led elsewhere at its end (the file was moved or
    // replaced): nothing was written there.
    TakeFileMoved,
    // The format's encoder is in use by another recording or conversion
    // (its library has one for the whole program), so the file (file: its
    // path) was not made.
    EncoderBusy,
};

// The playback device call of a PlaybackDeviceCall report.
enum class DeviceCall { None, Pause, Continue, Stop, Queue, Return };

struct ErrorReport {
    ErrorReport() = default;
    explicit ErrorReport(ErrorKind k) : kind(k) {}

    ErrorKind kind = ErrorKind::None;
    // The file concerned, when there is one.
    std::wstring file;
    // The system's (or the device's) error number; 0 when none.
    unsigned long systemError = 0;
    // The sound format concerned: samples per second, bits, channels.
    long rate = 0;
    long bits = 0;
    long channels = 0;
    DeviceCall call = DeviceCall::None;

    explicit operator bool() const { return kind != ErrorKind::None; }
};
