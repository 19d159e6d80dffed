// The record wizard without its windows: the page list and its steps, the
// way Previous and Next move through them, the buttons each step enables,
// and what the wizard's own copies of the option pages hand back to the
// main window when it closes.
//
// The steps: 0 source, 1 file, 2 the encoder page of the file's format, 3
// tag, 4 end.  The four encoder pages share step 2; only the one enabled
// for the chosen file's format is ever shown.  It is chosen each time the
// user leaves the file step with Next; before that the WAV/APE/FLAC page is
// the enabled one.
#pragma once

#include <vector>

#include "app/core/OptionPages.h"
#include "platform/tagrecord.h"
#include "platform/cstring.h"

namespace wizard {

// The entries in page order.
enum Entry {
    ENTRY_SOURCE = 0,
    ENTRY_FILE,
    ENTRY_WAV,
    ENTRY_MP3,
    ENTRY_WMA,
    ENTRY_OGG,
    ENTRY_TAG,
    ENTRY_END,
    ENTRY_COUNT
};

enum Step { STEP_SOURCE = 0, STEP_FILE, STEP_ENCODER, STEP_TAG, STEP_END };

struct PageEntry {
    int step = 0;
    CString caption;
    CString description;
    bool enabled = false;
};

// What Previous or Next did.
enum class GoResult {
    Moved,     // the current step changed
    NeedFile,  // Next on the file step without a file: a message, no move
    NoPage,    // no enabled page for the step: no move
};

struct ButtonStates {
    bool previous = false;
    bool next = false;
    bool finish = false;
    bool cancel = true;
};

class CWizardSteps {
public:
    // The eight entries of the wizard, WAV/APE/FLAC enabled for step 2.
    CWizardSteps();

    // Appends an entry; an enabled one opens the next step, a disabled one
    // shares the step of the entry before it.
    void AddPage(const CString& caption, const CString& description, bool bDisabled);

    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    const PageEntry& At(int entry) const { return m_entries[static_cast<size_t>(entry)]; }
    int GetStepCount() const { return m_nSteps; }
    int GetCurrentStep() const { return m_nCurStep; }
    int GetCurrentEntry() const { return m_nCurEntry; }

    // The first enabled entry of a step; -1 when there is none.
    int FindEntry(int step) const;
    // Makes the step's entry the current one; false (nothing changes) when
    // the step has no enabled entry.
    bool ShowStep(int step);
    // Enables the encoder page of a format code (MediaFormat) and disables
    // the three others: WAV/APE/FLAC for WAV, APE, FLAC and every unknown
    // code.
    void EnableEncoderPage(int format);
    // Previous (bNext false) or Next with the file step's path.  Next on the
    // file step first picks the encoder page of the path's format.
    GoResult Go(bool bNext, const CString& filePath);
    ButtonStates GetButtons() const;

private:
    std::vector<PageEntry> m_entries;
    int m_nSteps = 0;
    int m_nCurEntry = -1;
    int m_nCurStep = -1;
};

// The settings the wizard edits: its own copies of the main window's record
// source and encoder pages.
struct WizardSettings {
    CRecOption_RecSource recSource;
    CRecOption_Encoder_WAV wav;
    CRecOption_Encoder_MP3 mp3;
    CRecOption_Encoder_WMA wma;
    CRecOption_Encoder_OGG ogg;
};

// The tag page's nine texts.
struct WizardTag {
    CString title;
    CString artist;
    CString track;
    CString album;
    CString year;
    CString genre;
    CString comment;
    CString copyright;
    CString encodedBy = L"Veltrisco Recorder";
};

// Fills the wizard's copies from the main window's pages.
void CopySettingsIn(const RecordOptionPages& main, WizardSettings& w);

// What the main window does with a closed wizard.
struct HandBack {
    bool sourceChanged = false;   // the record-source page takes new values
    bool controlChanged = false;  // the Record Control entry changed: the monitor restarts
    bool encodersTaken = false;   // the four encoder pages take new values
    bool record = false;          // a recording starts into the chosen file
};

// Whatever the result, a changed record source goes back to the main
// window's page; after Finish (bFinished) the encoder values go back as
// well and the recording is to start.  After Cancel nothing else changes.
HandBack TakeBack(const WizardSettings& w, bool bFinished, RecordOptionPages& main);

// The tag the recording gets: the nine texts; Composer, Original Artist,
// Copyright URL and Lyrics empty.
TagRecord MakeTag(const WizardTag& t);

}  // namespace wizard
