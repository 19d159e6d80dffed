// What the Record Option panel decides without a window: the order of its
// pages, the enabling rules and checks of each page, the lists the encoder
// pages offer, the summaries, and the hot-key chooser's tables.  The page
// windows (app/PrefsPages*.cpp) only mirror these into their controls.
#pragma once

#include <vector>

#include "app/core/OptionPages.h"
#include "codecs/wma/WMCodec.h"
#include "platform/cstring.h"

namespace prefs {

// ---- the panel's page list

// The entries of the frame's tree: caption and parent (-1 for a top-level
// page).  Pages are added before the frame's window exists; a parent comes
// before its children.
class PageList {
public:
    struct Entry {
        CString caption;
        int parent = -1;
    };
    // False once locked (the window exists), or when the parent is not an
    // earlier entry.
    bool Add(const CString& caption, int parent);
    void Lock() { m_locked = true; }
    bool Locked() const { return m_locked; }
    int Count() const { return static_cast<int>(m_entries.size()); }
    bool IsValid(int index) const { return index >= 0 && index < Count(); }
    const Entry& At(int index) const { return m_entries[static_cast<size_t>(index)]; }

private:
    std::vector<Entry> m_entries;
    bool m_locked = false;
};

// ---- number edits of the automation pages

enum class NumberCheck { Ok, NotNumber, OutOfRange };

// Reads a typed number.  Out of range: *value is untouched (the caller
// shows the range message); the sensitivity edit clamps instead.
NumberCheck ReadNumber(const CString& text, long long lo, long long hi, long long* value);
// The class library's texts for a refused number.
CString NotNumberText();
CString RangeText(long long lo, long long hi);

// Bounds of the automation numbers.
constexpr long long kSensitivityMax = 1000;
constexpr long long kSilentTimeMax = 9000;
constexpr long long kLimitSizeMax = 1000000;
constexpr long long kLimitTimeMax = 90000000;

struct SilentDetectorEnabling {
    bool onlyHeader, stopTime, newTime;
};
SilentDetectorEnabling EnablingOf(const CRecOption_Automation_SilentDetector& s);
// The two "after n s of silence" boxes exclude each other.
void SetStopRec(CRecOption_Automation_SilentDetector& s, bool on);
void SetNewRec(CRecOption_Automation_SilentDetector& s, bool on);

struct FileLimitationEnabling {
    bool radios, sizeEdit, timeEdit;
};
FileLimitationEnabling EnablingOf(const CRecOption_Automation_FileLitmation& s);

struct AdvanceEnabling {
    bool highBox, lowBox, highPair, lowPair;
};
AdvanceEnabling EnablingOf(const CRecOption_Advance& s);

// ---- summaries

CString ChannelText(int channels);
CString ApeLevelName(int index);
CString WavSummary(const CRecOption_Encoder_WAV& s);
CString Mp3Summary(const CRecOption_Encoder_MP3& s);
CString WmaSummary(const CRecOption_Encoder_WMA& s);
CString OggSummary(const CRecOption_Encoder_OGG& s);
CString SilentDetectorSummary(const CRecOption_Automation_SilentDetector& s);
// state: "Enabled"/"Disabled"; text: the rules.
void FileLimitationSummary(const CRecOption_Automation_FileLitmation& s, CString* state, CString* text);
void FileAppendSummary(const CRecOption_Automation_FileAppend& s, CString* state, CString* text);

// ---- encoder lists

// The rates of the WAV, MP3 and OGG pages, in list order.
const std::vector<int>& PageRates();
// Entry of a rate in PageRates, -1 when absent.
int RateIndex(int sps);
CString RateText(int sps);  // "%5dHz"

// The MP3 page's bit-rate lists: both hold the table of the settings' MPEG
// version; minSel/maxSel are the selected entries (-1 none).
class Mp3Lists {
public:
    explicit Mp3Lists(CRecOption_Encoder_MP3& s) : m_s(s) {}
    // Put the settings into the lists (the page's UpdateControls).
    void Update();
    void OnRate(int entry);
    // 0 Mono, 1 Stereo, 2 Joint Stereo.
    void OnChannels(int entry);
    void OnVbr(bool on);
    void OnMinSel(int entry);
    void OnMaxSel(int entry);
    // Entry of the channel list for the settings.
    int ChannelEntry() const { return m_s.Channels == 1 ? 0 : (m_s.JointStereo ? 2 : 1); }

    std::vector<int> values;  // kbit/s of both lists
    int minSel = -1, maxSel = -1;

private:
    void Refill();
    // Reads the bit rates from the selected entries; a list without a
    // selection leaves its value as it is.
    void Read();
    CRecOption_Encoder_MP3& m_s;
};

// The OGG page's three bit-rate lists (the same entries in each).
class OggLists {
public:
    explicit OggLists(CRecOption_Encoder_OGG& s) : m_s(s) {}
    void Update();
    void OnRate(int entry);
    void OnChannels(int entry);
    void OnMinSel(int entry) { Pick(entry, &m_s.BitRateMin); }
    void OnNomSel(int entry) { Pick(entry, &m_s.BitRateNom); }
    void OnMaxSel(int entry) { Pick(entry, &m_s.BitRateMax); }

    std::vector<int> values;
    int minSel = -1, nomSel = -1, maxSel = -1;

private:
    void Refill();
    void Apply(bool reset);
    int EntryOf(int value) const;
    void Pick(int entry, int* field);
    CRecOption_Encoder_OGG& m_s;
    int m_first = 0;
};

struct OggEnabling {
    bool slider, minList, nomList, maxList;
};
// Method 1 VBR, 2 CBR, 3 ABR.
OggEnabling OggEnablingOf(int method);

// The WMA page's lists, built from the WMA library's catalogue: the rates
// (CBR or VBR table), the channel counts and the bit rates (or, with VBR,
// the qualities) of the standard WMA codec.  Each fill clears its list
// first; a selection of -1 means none.
class WmaLists {
public:
    WmaLists(CRecOption_Encoder_WMA& s, const std::vector<WMACODECINFO>& formats,
             const std::vector<WMCodecIdxInfo>& codecs)
        : m_s(s), m_formats(formats), m_codecs(codecs) {}
    // The page's UpdateControls: every list without reset.
    void Update();
    void OnRate(int entry);
    void OnChannel(int entry);
    void OnValue(int entry);
    void OnVbr(bool on);

    static const std::vector<int>& CbrRates();
    static const std::vector<int>& VbrRates();

    std::vector<int> rates, channels, values;
    int rateSel = -1, channelSel = -1, valueSel = -1;

private:
    void FillRates();
    void FillChannels(bool reset);
    void FillValues(bool reset);
    CRecOption_Encoder_WMA& m_s;
    const std::vector<WMACODECINFO>& m_formats;
    const std::vector<WMCodecIdxInfo>& m_codecs;
};

// ---- hot keys

// The modifier the page shows for a stored value: 1 Alt, 2 Ctrl, anything
// else Ctrl+Alt.  Registering uses this too, so a stored 0 never grabs the
// bare key.
UINT EffectiveModifiers(int stored);
// The chooser's lists: modifier entries "Alt", "Ctrl", "Ctrl + Alt"; keys
// F1..F12, 0..9, A..Z.
int ModifierEntry(UINT modifiers);
UINT ModifiersOfEntry(int entry);
int KeyEntry(UINT vk);
// An entry outside the list keeps vk.
UINT KeyOfEntry(int entry, UINT vk);
const std::vector<CString>& KeyNames();
// Whether (modifiers, vk) is used by none of the other three hot keys
// (id: HOTKEY_RECORD 0xA001, PLAY 0xA002, PAUSE 0xA003, STOP 0xA004).
bool IsKeyFree(const CRecOption_Hotkey& hk, int id, UINT modifiers, UINT vk);

// The monitor restart after a source change: the monitor is stopped, and
// the page's timer waits (at most 20 ticks of 250 ms) for the main
// window's heartbeat to start it again.  No message loop of its own runs.
class MonitorRestart {
public:
    static constexpr int kMaxTicks = 20;
    // Starts waiting; false when there is nothing to restart (the monitor
    // was not running).
    bool Begin(bool monitoring);
    // One tick; returns true while still waiting.
    bool Tick(bool monitoring);
    bool Waiting() const { return m_ticks >= 0; }
    int Ticks() const { return m_ticks; }

private:
    int m_ticks = -1;
};

// ---- sensitivity measurement

// The silence sensitivity (0..999) of a measured peak (1.0 = full scale).
int SensitivityOfPeak(float peak);

}  // namespace prefs
