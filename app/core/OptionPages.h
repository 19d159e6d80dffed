// The settings of the Record Option panel's pages.
//
// Every page keeps its settings as plain fields named after their keys in
// config.ini; the main window holds one object of every page by value and
// reads and writes these fields directly (COptionsFile loads and saves
// them).  These classes carry only the settings, their defaults and the
// tables the pages choose from; the page windows build on them.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/wintypes.h"

// [RecordSource]
class CRecOption_RecSource {
public:
    // Vista: 0 capture device, 1 loopback of the playback device;
    // otherwise the entry of the page's mixer device tables.
    int MixerControlIdx = 1;
    // Capture endpoint (Vista) or source line of the open mixer; -1 none.
    int RecordDeviceIdx = -1;
    int AutosettingVolume = 0;
    // A recording destination that records several source lines at once:
    // the ticked lines by the sound server's own names of their sources
    // (two sources may share a description, never a name), after
    // "sources:" and separated by '|' ("sources:" alone when none is
    // ticked), each name with every byte of its UTF-8 form other than a
    // letter, a digit, '.', '_' and '-' written as "%XX" (see
    // LineChecksText), so that any name survives the settings file; empty
    // until the user ticks (the mixer's own marks stand).  Names, not
    // places: the server's sources come and go between runs.  The form of
    // earlier versions, the ticked lines' descriptions each after a '|' (a
    // '|' or '\\' in one behind a '\\'), is read still.
    CString RecordLineChecks;

    // The volume the "Autosetting" box sets (of 65535).
    static constexpr int kAutoVolume = 14000;

    // One line of the list of lines to tick.
    struct MixLine {
        CString source;       // the server's name of its source; empty when it has none
        CString description;  // the name the list shows
        bool operator==(const MixLine&) const = default;
    };

    // RecordLineChecks for the lines of the list and their ticks.  A ticked
    // line without a source name cannot be stored: its description goes
    // into *unstored (when given).
    static CString LineChecksText(const std::vector<MixLine>& lines, const std::vector<int>& ticks,
                                  std::vector<CString>* unstored = nullptr);
    // The ticks a stored RecordLineChecks gives the lines of the list (a
    // line is ticked when its source's name is stored, or, in the earlier
    // form, its description); false when nothing is stored.
    static bool LineChecksOf(const CString& text, const std::vector<MixLine>& lines, std::vector<int>& ticks);
    // The ticks of the list once its lines changed while it showed them (a
    // server source came or went): a line the list showed before keeps the
    // mixer's mark (the marks stay with their source); a line new to the
    // list is ticked when text holds it.
    static std::vector<int> LineChecksAfterChange(const CString& text, const std::vector<MixLine>& before,
                                                  const std::vector<MixLine>& now, const std::vector<int>& marks);
    // Whether two lines stand for the same source: by the source's name,
    // by the description where a line has none.
    static bool SameLine(const MixLine& a, const MixLine& b);
    // What the user is told when ticks cannot be stored (the descriptions
    // of those lines).
    static CString UnstoredTicksText(const std::vector<CString>& descriptions);
};

// The read-only summary of the four encoder pages.
class CRecOption_Encoder {};

// [EncodeWAV]: the PCM format of WAV, APE and FLAC files.
class CRecOption_Encoder_WAV {
public:
    int Channels = 2;
    int BPS = 16;
    int SPS = 44100;
    int CompressionLevelIndex = 1;  // APE: 0 Fast, 1 Normal, 2 High, 3 Extra High
    int CompressionLevelFlac = 4;   // 0..8
};

// [EncodeMP3]
class CRecOption_Encoder_MP3 {
public:
    int Quality = 0;  // VBR quality, 0 best .. 9
    int BitRateMin = 128;
    int BitRateMax = 320;
    int Channels = 2;
    int SPS = 44100;
    int MPEG = 1;  // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
    int JointStereo = 0;
    int VBR = 0;
    int Copyright = 1;
    int Original = 0;
    int Private = 0;
    BYTE UnicodeTag = 0;

    // MPEG version of a sample rate: 3 up to 12000 Hz, 2 below 32000 Hz, else 1.
    static int MpegOfRate(int sps);
    // The bit rates (kbit/s) offered for an MPEG version; *count receives
    // their number.  MPEG values other than 2 and 3 give the MPEG-1 table.
    static const int* BitRateTable(int mpeg, int* count);
    // Default constant-bit-rate entry of that table for a rate and channel
    // count; -1 for a rate the page does not offer.
    static int DefaultBitRateIndex(int sps, int channels);
};

// [EncodeWMA]
class CRecOption_Encoder_WMA {
public:
    int VBR = 0;
    int SPS = 44100;
    int Channel = 2;
    int BitRate = 128;
    int Quality = 90;
    int Bits = 16;  // fixed, not stored
    int CodecIdx = 0;
};

// [EncodeOGG]
class CRecOption_Encoder_OGG {
public:
    int EncodeMethod = 1;  // 1 VBR by quality, 2 CBR, 3 ABR
    int Channels = 2;
    int SPS = 44100;
    int Quality = 4;  // tenths, -1..10
    int MPEG = 1;     // stored only
    int BitRateMin = 0;
    int BitRateMax = 0;
    int BitRateNom = 0;

    struct RateDefaults {
        int first;  // slice of the bit-rate table allowed for the rate
        int last;
        int min, nom, max;  // default bit rates, kbit/s
    };
    // The 17 bit rates of the lists, kbit/s.
    static const int* BitRateTable(int* count);
    // The slice and defaults for a rate and channel count; false for a rate
    // outside the table.
    static bool RateInfo(int sps, int channels, RateDefaults* out);
    // Nominal bit rate shown for a quality -1..10 (44.1 kHz 16 bit stereo);
    // 0 outside that range.
    static int NominalOfQuality(int quality);
};

// The read-only summary of the three automation pages.
class CRecOption_Automation {};

// [AutoSilentDetector]
class CRecOption_Automation_SilentDetector {
public:
    int AutoSkipsilent = 0;
    int AutoSkipOnlyHeader = 1;
    int AutoStopRec = 0;
    int AutoNewRec = 0;
    UINT AutoStopRecTime = 10;  // compared with the silent time in 200 ms units
    UINT AutoNewRecTime = 10;
    int Sensitivity = 400;  // 0..1000
};

// [AutoFileLitmation] (the section's spelling is the stored one)
class CRecOption_Automation_FileLitmation {
public:
    int EnableLimitation = 0;
    int TypeSize = 1;
    int TypeTime = 0;
    int StopRec = 0;
    int NewRec = 1;
    UINT LimitaionSize = 10000;  // KB
    UINT LimitaionTime = 600;    // s
};

// [AutoFileAppend]: how automatically added files are named.
class CRecOption_Automation_FileAppend {
public:
    int EnableFileAppend = 0;
    int AppendMode = 0;  // 0 date and time, 1 sequence number
    int FileType = 1;    // MediaFormat of new files
    CString Location;    // folder of new files
    CString MainName = L"TOQ";
    // Where the folder chooser starts when Location is not usable.
    CString m_strLastFolder;

    // What the page does as it starts: a Location shorter than 2 characters
    // becomes the My Music folder, or, when that is empty, the documents folder.
    void FillEmptyLocation(const CString& myMusic, const CString& documents) {
        if (Location.GetLength() < 2) Location = myMusic;
        if (Location.IsEmpty()) Location = documents;
    }
};

// [HotKey]
class CRecOption_Hotkey {
public:
    int EnableHotKey = 1;
    int ModKeyPlay = 3;  // 1 Alt, 2 Ctrl, 3 both
    int ModKeyRecord = 3;
    int ModKeyPauCon = 3;
    int ModKeyStop = 3;
    int VirKeyPlay = 80;    // 'P'
    int VirKeyRecord = 82;  // 'R'
    int VirKeyPauCon = 85;  // 'U'
    int VirKeyStop = 83;    // 'S'

    // "Ctrl", "Alt", or "Ctrl+Alt" / "Ctrl + Alt" for a modifier; for a key
    // code its letter or digit, "F1".."F12", else "".
    static CString GetKeyName(UINT code, BOOL bModifier, BOOL bCompact);
    static CString FormatHotKey(UINT modifiers, UINT vk, BOOL bCompact);
};

// [Advance]
class CRecOption_Advance {
public:
    UINT FilterHighPassNum = 800;
    UINT FilterLowPassNum = 19500;
    BYTE FilterAutoSettings = 0;
    BYTE FilterHighPass = 0;
    BYTE FilterLowPass = 0;
    BYTE NoPrompt = 0;
    BYTE EnablePreRec = 1;
    BYTE EnableAdTagEditor = 0;
    BYTE EncodeHighSpeedMode = 1;

    // One step of a frequency's up-down control (delta usually +1 or -1):
    // 100 Hz per unit, wrapping between 100 and 48000.
    static UINT StepFrequency(UINT freq, int delta);
};

// The twelve pages as the main window holds them, in the order of the
// panel's tree.
struct RecordOptionPages {
    CRecOption_RecSource recSource;
    CRecOption_Encoder encoder;
    CRecOption_Encoder_WAV encoderWav;
    CRecOption_Encoder_MP3 encoderMp3;
    CRecOption_Encoder_WMA encoderWma;
    CRecOption_Encoder_OGG encoderOgg;
    CRecOption_Automation automation;
    CRecOption_Automation_SilentDetector silentDetector;
    CRecOption_Automation_FileLitmation fileLimitation;
    CRecOption_Automation_FileAppend fileAppend;
    CRecOption_Hotkey hotkey;
    CRecOption_Advance advance;
};
