/*
 * Keeps the wizard's page entries and current step, and moves settings between the wizard's copies
 * and the main window's option pages. AddPage numbers the steps while the constructor builds the
 * entries. FindEntry and ShowStep turn a step into its enabled entry. Go moves one step on or
 * back; when it leaves the file step forward it calls EnableEncoderPage, so that step 2 resolves
 * to the encoder page of the file's format. CopySettingsIn fills the copies, and TakeBack returns
 * them.
 */
#include "app/core/WizardLogic.h"

#include "codecs/registry/FormatRegistry.h"

namespace wizard {

// Traced through AddPage, the eight entries get steps 0, 1, 2, 2, 2, 2, 3, 4 and m_nSteps ends at
// 5; the three disabled encoder entries share step 2 with the WAV/APE/FLAC entry.
CWizardSteps::CWizardSteps() {
    AddPage(L"Record Source",
            L"Welcome to the Recording Wizard.\r\nPlease select the record source which you want to record throught.",
            false);
    AddPage(L"Add a File", L"Please specify a file, which would be recorded to.", false);
    AddPage(L"Encoder - WAV/APE/FLAC", L"Please set the parameter of WAV/APE/FLAC encoder.", false);
    AddPage(L"Encoder - MP3", L"Please set the parameter of MP3 encoder.", true);
    AddPage(L"Encoder - WMA", L"Please set the parameter of WMA encoder.", true);
    AddPage(L"Encoder - OGG", L"Please set the parameter of OGG encoder.", true);
    AddPage(L"Tag Option", L"Please set the Tag of audio file", false);
    AddPage(L"Congratulations!", L"The wizard is completed.", false);
}

void CWizardSteps::AddPage(const CString& caption, const CString& description, bool bDisabled) {
    PageEntry e;
    e.caption = caption;
    e.description = description;
    e.enabled = !bDisabled;
    if (!bDisabled) ++m_nSteps;
    e.step = m_nSteps - 1;
    m_entries.push_back(e);
}

// A linear scan for the first match; because EnableEncoderPage leaves just one of the four encoder
// entries enabled, step 2 finds that one.
int CWizardSteps::FindEntry(int step) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].enabled && m_entries[i].step == step) return static_cast<int>(i);
    return -1;
}

bool CWizardSteps::ShowStep(int step) {
    const int entry = FindEntry(step);
    if (entry < 0) return false;
    m_nCurEntry = entry;
    m_nCurStep = step;
    return true;
}

void CWizardSteps::EnableEncoderPage(int format) {
    // The encoder entries stand in EncoderPage order; a code without a row
    // (none is) would take the WAV/APE/FLAC page.
    static_assert(ENTRY_MP3 - ENTRY_WAV == static_cast<int>(EncoderPage::Mp3) &&
                  ENTRY_WMA - ENTRY_WAV == static_cast<int>(EncoderPage::Wma) &&
                  ENTRY_OGG - ENTRY_WAV == static_cast<int>(EncoderPage::Ogg));
    const CodecEntry* row = FindCodec(format);
    // The encoder page value is an offset from ENTRY_WAV: a row with EncoderPage::Wma gives
    // ENTRY_WAV + 2, which the static_assert ties to ENTRY_WMA; the loop then switches the other
    // three off, whatever an earlier file had enabled.
    const int entry = ENTRY_WAV + static_cast<int>(row ? row->encoderPage : EncoderPage::WavApeFlac);
    for (int i = ENTRY_WAV; i <= ENTRY_OGG; ++i) m_entries[static_cast<size_t>(i)].enabled = i == entry;
}

GoResult CWizardSteps::Go(bool bNext, const CString& filePath) {
    if (m_nCurStep == STEP_FILE && bNext) {
        if (filePath.IsEmpty()) return GoResult::NeedFile;
        EnableEncoderPage(FormatOfPath(filePath));
    }
    // From the constructed step -1, Next shows step 0; Next on step 4 or Previous on step 0 asks
    // for step 5 or -1, which has no entry, so the result is NoPage and the step stays.
    return ShowStep(m_nCurStep + (bNext ? 1 : -1)) ? GoResult::Moved : GoResult::NoPage;
}

ButtonStates CWizardSteps::GetButtons() const {
    ButtonStates b;
    // With five steps: step 0 enables Next only, steps 1 to 3 enable Previous and Next, and step 4
    // enables Previous and Finish; at the constructed step -1 only Cancel is on.
    b.previous = m_nCurStep > 0 && m_nCurStep < m_nSteps;
    b.next = m_nCurStep >= 0 && m_nCurStep < m_nSteps - 1;
    b.finish = m_nCurStep == m_nSteps - 1;
    b.cancel = true;
    return b;
}

namespace {

// Each Copy helper moves only the listed members; any other member of these option classes keeps
// its value in the target.
void CopySource(const CRecOption_RecSource& from, CRecOption_RecSource& to) {
    to.MixerControlIdx = from.MixerControlIdx;
    to.RecordDeviceIdx = from.RecordDeviceIdx;
    to.AutosettingVolume = from.AutosettingVolume;
    to.RecordLineChecks = from.RecordLineChecks;
}

void CopyWav(const CRecOption_Encoder_WAV& from, CRecOption_Encoder_WAV& to) {
    to.Channels = from.Channels;
    to.BPS = from.BPS;
    to.SPS = from.SPS;
    to.CompressionLevelIndex = from.CompressionLevelIndex;
    to.CompressionLevelFlac = from.CompressionLevelFlac;
}

// MPEG is not carried over: it follows the rate.
void CopyMp3(const CRecOption_Encoder_MP3& from, CRecOption_Encoder_MP3& to) {
    to.Quality = from.Quality;
    to.BitRateMin = from.BitRateMin;
    to.BitRateMax = from.BitRateMax;
    to.Channels = from.Channels;
    to.SPS = from.SPS;
    to.JointStereo = from.JointStereo;
    to.VBR = from.VBR;
    to.Copyright = from.Copyright;
    to.Original = from.Original;
    to.Private = from.Private;
    to.UnicodeTag = from.UnicodeTag;
    to.MPEG = CRecOption_Encoder_MP3::MpegOfRate(to.SPS);
}

void CopyWma(const CRecOption_Encoder_WMA& from, CRecOption_Encoder_WMA& to) {
    to.VBR = from.VBR;
    to.SPS = from.SPS;
    to.Channel = from.Channel;
    to.BitRate = from.BitRate;
    to.Quality = from.Quality;
    to.CodecIdx = from.CodecIdx;
}

void CopyOgg(const CRecOption_Encoder_OGG& from, CRecOption_Encoder_OGG& to) {
    to.BitRateMax = from.BitRateMax;
    to.BitRateMin = from.BitRateMin;
    to.BitRateNom = from.BitRateNom;
    to.Channels = from.Channels;
    to.EncodeMethod = from.EncodeMethod;
    to.Quality = from.Quality;
    to.SPS = from.SPS;
}

}  // namespace

void CopySettingsIn(const RecordOptionPages& main, WizardSettings& w) {
    CopySource(main.recSource, w.recSource);
    CopyWav(main.encoderWav, w.wav);
    CopyMp3(main.encoderMp3, w.mp3);
    CopyWma(main.encoderWma, w.wma);
    CopyOgg(main.encoderOgg, w.ogg);
}

HandBack TakeBack(const WizardSettings& w, bool bFinished, RecordOptionPages& main) {
    HandBack h;
    const CRecOption_RecSource& s = w.recSource;
    CRecOption_RecSource& m = main.recSource;
    // The source is compared member by member and written back only when one differs, so an
    // unchanged source leaves sourceChanged false even after Finish.
    if (s.MixerControlIdx != m.MixerControlIdx || s.RecordDeviceIdx != m.RecordDeviceIdx ||
        s.AutosettingVolume != m.AutosettingVolume || s.RecordLineChecks != m.RecordLineChecks) {
        h.sourceChanged = true;
        h.controlChanged = s.MixerControlIdx != m.MixerControlIdx;
        CopySource(s, m);
    }
    if (!bFinished) return h;
    // All four encoder pages are copied back without comparison, not only the one the chosen
    // format used.
    CopyWav(w.wav, main.encoderWav);
    CopyMp3(w.mp3, main.encoderMp3);
    CopyWma(w.wma, main.encoderWma);
    CopyOgg(w.ogg, main.encoderOgg);
    h.encodersTaken = true;
    h.record = true;
    return h;
}

TagRecord MakeTag(const WizardTag& t) {
    TagRecord r;
    r.strTitle = t.title.c_str();
    r.strArtist = t.artist.c_str();
    r.strAlbum = t.album.c_str();
    r.strYear = t.year.c_str();
    r.strGenre = t.genre.c_str();
    r.strComment = t.comment.c_str();
    r.strTrack = t.track.c_str();
    r.strCopyright = t.copyright.c_str();
    r.strEncodedBy = t.encodedBy.c_str();
    return r;
}

}  // namespace wizard
