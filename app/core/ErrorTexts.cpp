/*
 * Maps each ErrorKind of an ErrorReport to the message the windows show. Where a message names
 * them, it is filled in with the report's file, its system error code or its audio format.
 * Device-call errors combine the sound layer's own text for the code with the name of the playback
 * operation that failed. The reason a lost take could not be made again comes from
 * mainlogic::ErrorText.
 */
#include "app/core/ErrorTexts.h"

#include "app/core/MainLogic.h"
#include "platform/audio/mmsystem.h"

namespace errortexts {

namespace {

// Names the playback operation a device call failed in; DeviceCall::None and any value not listed
// give an empty place.
const wchar_t* CallPlace(DeviceCall call) {
    switch (call) {
        case DeviceCall::Pause: return L"in pause()";
        case DeviceCall::Continue: return L"in continue()";
        case DeviceCall::Stop: return L"in stop()";
        case DeviceCall::Queue: return L"in AddOutputBufferToQueue()";
        case DeviceCall::Return: return L"in OnWOM_DONE()";
        case DeviceCall::None: break;
    }
    return L"";
}

CString DeviceCallText(const ErrorReport& r) {
    // The buffer holds 101 zeroed characters while the call is given 100, so the last character
    // stays a terminator even when the text fills the space.
    WCHAR system[101] = {};
    waveOutGetErrorText(static_cast<MMRESULT>(r.systemError), system, 100);
    // The code is shown in lowercase hex without padding (11 shows as "b"), then the system's
    // text, then the place, such as "in stop()".
    return CString::FormatNew(L"WAVEOUT:%x:%s %s", static_cast<unsigned>(r.systemError), system, CallPlace(r.call));
}

}  // namespace

CString Text(const ErrorReport& r) {
    switch (r.kind) {
        // None gives an empty message, as the header promises; a kind not listed here also ends
        // empty, after the switch.
        case ErrorKind::None: return CString();
        case ErrorKind::NoRecordingDevice:
            return CString(
                L"No active recording device found!\r\nPlease check your audio device or update your audio driver.");
        case ErrorKind::NoCaptureEndpoint: return CString(L"No active or unplugged recording device item found!");
        case ErrorKind::CaptureConnectFailed:
            return CString(
                L"Conntected to audio device failed!\r\nPlease check the port(Microphone or Line In, etc.) you wanted "
                L"recorded from.");
        case ErrorKind::CaptureExclusiveInUse:
            return CString(
                L"The endpoint device is already in use with exclusive mode!\r\nPlease close some program and then "
                L"try.\r\nIf you have opened Recording Devices Control window of system, please also close it and "
                L"then try.");
        case ErrorKind::PlaybackBusy: return CString(L"Audio device is busy, maybe another aplication is playing audio!");
        case ErrorKind::PlaybackOpenFailed:
            // The code is padded to 8 hex digits, and the rate, bits and channels are written in
            // decimal.
            return CString::FormatNew(L"Open audio device failed!\r\nError ID: 0x%08x AudioFormat:%ldHz-%ldBit-%ldCh",
                                      static_cast<unsigned>(r.systemError), r.rate, r.bits, r.channels);
        case ErrorKind::PlaybackResampleFailed:
            return CString::FormatNew(
                L"Try to resample for playing , but failed!\r\nError ID: 0x%08x AudioFormat:%ldHz-%ldBit-%ldCh",
                static_cast<unsigned>(r.systemError), r.rate, r.bits, r.channels);
        case ErrorKind::PlaybackDeviceCall: return DeviceCallText(r);
        case ErrorKind::Mp3EncoderInit: return CString(L"MP3 Encoder - Init Failed!");
        case ErrorKind::TakeFileRecreated:
            return CString::FormatNew(L"The file \"%s\" was deleted while it was recorded.\r\nIt was made again at the "
                                      L"same place with everything recorded, and the recording went on into it.",
                                      r.file.c_str());
        case ErrorKind::TakeFileLost:
            // The system error code is turned into its reason text by mainlogic::ErrorText.
            return CString::FormatNew(L"The file \"%s\" was deleted while it was recorded and could not be made "
                                      L"again: %s\r\nThe recording is lost.",
                                      r.file.c_str(), mainlogic::ErrorText(static_cast<int>(r.systemError)).c_str());
        case ErrorKind::TakeFileCut:
            return CString::FormatNew(L"The file \"%s\" was cut short by another program while it was recorded.\r\n"
                                      L"What it held until then is lost; the file was started again, and the "
                                      L"recording went on into it.",
                                      r.file.c_str());
        case ErrorKind::TakeFileMoved:
            return CString::FormatNew(L"The file \"%s\" was moved or replaced while it was recorded.\r\nThe "
                                      L"recording went on into the moved file; nothing was written to what is at that "
                                      L"place now.",
                                      r.file.c_str());
        case ErrorKind::EncoderBusy:
            return CString::FormatNew(L"The file \"%s\" was not made: its encoder is in use by another recording or "
                                      L"conversion.\r\nTry again once that has finished.",
                                      r.file.c_str());
    }
    // Reached only for kind values outside the switch, which get an empty message.
    return CString();
}

}  // namespace errortexts
