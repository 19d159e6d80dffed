/*
 * Drives a slider from one of two volume sources: a mixer line's fader control set up by Init, or
 * the default playback endpoint's master volume set up by InitEndpoint. Both sources report
 * outside changes as window messages, mapped in the constructor, which re-read the value and move
 * the slider. The owner forwards scroll codes to OnScrollReflect, which writes the slider position
 * back to the active source. faderlogic does every conversion between slider position, level,
 * channel values and volume, using the slider's orientation, m_nMode and m_fBalance.
 */
#include "app/MixerFader.h"

#include "app/core/FaderLogic.h"

CMixerFader::CMixerFader() {
    MapMessage(MM_MIXM_CONTROL_CHANGE, [this](WPARAM w, LPARAM l) { return OnMixerControlChange(w, l); });
    MapMessage(WM_ENDPOINT_VOLUME_NOTIFY, [this](WPARAM w, LPARAM l) { return OnEndpointVolumeNotify(w, l); });
}

CMixerFader::~CMixerFader() {
    m_values.clear();
    if (m_hMixer) mixerClose(m_hMixer);
    if (m_bEndpoint) ReleaseEndpoint();
}

BOOL CMixerFader::Init(DWORD dwComponentType, DWORD dwControlType, int nMode, UINT uMixerId) {
    // Disabled first, so any failure below leaves the slider disabled; only a complete setup here
    // enables it again.
    EnableWindow(FALSE);
    if ((dwControlType & MIXERCONTROL_CT_CLASS_MASK) != MIXERCONTROL_CT_CLASS_FADER || nMode > 3 || nMode < 0)
        return FALSE;
    m_nMode = nMode;
    if (mixerGetNumDevs() == 0) return FALSE;
    // A handle from an earlier Init is closed, so Init can be repeated on the same slider.
    if (m_hMixer) {
        mixerClose(m_hMixer);
        m_hMixer = nullptr;
    }
    // CALLBACK_WINDOW makes the mixer send MM_MIXM_CONTROL_CHANGE to this window, which the
    // constructor maps to OnMixerControlChange.
    if (mixerOpen(&m_hMixer, uMixerId, reinterpret_cast<DWORD_PTR>(GetSafeHwnd()), 0, CALLBACK_WINDOW) !=
        MMSYSERR_NOERROR) {
        m_hMixer = nullptr;
        return FALSE;
    }
    MIXERLINEW line;
    line.dwComponentType = dwComponentType;
    if (mixerGetLineInfo(reinterpret_cast<HMIXEROBJ>(m_hMixer), &line,
                         MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR ||
        line.cControls == 0)
        return FALSE;
    m_nChannels = static_cast<int>(line.cChannels);
    if (m_nChannels < 1) return FALSE;
    // A mono line is accepted only in mode 2; every other mode needs at least two channels.
    if (m_nChannels == 1 && nMode != 2) return FALSE;
    MIXERCONTROLW ctrl;
    MIXERLINECONTROLSW lc;
    lc.dwLineID = line.dwLineID;
    lc.dwControlType = dwControlType;
    lc.cControls = 1;
    lc.pamxctrl = &ctrl;
    if (mixerGetLineControls(reinterpret_cast<HMIXEROBJ>(m_hMixer), &lc,
                             MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) != MMSYSERR_NOERROR)
        return FALSE;
    // One DWORD per channel; m_details points into this buffer for every read and write.
    m_values.assign(static_cast<size_t>(m_nChannels), 0);
    m_details.dwControlID = ctrl.dwControlID;
    m_details.cChannels = static_cast<DWORD>(m_nChannels);
    m_details.cMultipleItems = 0;
    m_details.cbDetails = sizeof(DWORD);
    m_details.paDetails = m_values.data();
    if (mixerGetControlDetails(reinterpret_cast<HMIXEROBJ>(m_hMixer), &m_details,
                               MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR) {
        m_values.clear();
        return FALSE;
    }
    EnableWindow(TRUE);
    // Position range 0–255, with a tick every 25.
    SetRange(0, 255);
    SetTicFreq(25);
    UpdateFromMixer();
    return TRUE;
}

BOOL CMixerFader::InitEndpoint() {
    // Set before anything can fail, so the destructor's ReleaseEndpoint still pairs the
    // CoInitializeEx below with CoUninitialize.
    m_bEndpoint = TRUE;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IMMDeviceEnumerator* en = nullptr;
    IMMDevice* dev = nullptr;
    // Releases whatever has been obtained so far and yields FALSE for the caller to return.
    auto fail = [&]() {
        if (m_pEndpointVolume) {
            m_pEndpointVolume->Release();
            m_pEndpointVolume = nullptr;
        }
        if (dev) dev->Release();
        if (en) en->Release();
        return FALSE;
    };
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                reinterpret_cast<void**>(&en))))
        return fail();
    if (FAILED(en->GetDefaultAudioEndpoint(eRender, eMultimedia, &dev))) return fail();
    if (FAILED(dev->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr,
                             reinterpret_cast<void**>(&m_pEndpointVolume))))
        return fail();
    UINT ch = 0;
    if (FAILED(m_pEndpointVolume->GetChannelCount(&ch))) return fail();
    m_nChannels = static_cast<int>(ch);
    if (FAILED(CoCreateGuid(&m_guidContext))) return fail();
    dev->Release();
    en->Release();
    dev = nullptr;
    en = nullptr;

    // The endpoint path always uses mode 2.
    m_nMode = 2;
    SetRange(0, 255);
    SetTicFreq(25);
    float v = 0;
    // If the volume cannot be read, the slider starts at volume 0.
    m_fVolume = SUCCEEDED(m_pEndpointVolume->GetMasterVolumeLevelScalar(&v)) ? v : 0.0f;
    UpdateFromEndpoint();
    if (FAILED(m_pEndpointVolume->RegisterControlChangeNotify(&m_volumeCallback))) {
        m_pEndpointVolume->Release();
        m_pEndpointVolume = nullptr;
        return FALSE;
    }
    // The callback gets the same GUID that ApplyToEndpoint passes with each volume change.
    m_volumeCallback.SetNotifyWindow(m_guidContext, GetSafeHwnd());
    return TRUE;
}

void CMixerFader::ReleaseEndpoint() {
    if (!m_bEndpoint) return;
    // The notify window is cleared first, so no further notifications are posted to this slider
    // while it is being released.
    m_volumeCallback.SetNotifyWindow(GUID_NULL, nullptr);
    if (m_pEndpointVolume) {
        m_pEndpointVolume->UnregisterControlChangeNotify(&m_volumeCallback);
        m_pEndpointVolume->Release();
        m_pEndpointVolume = nullptr;
    }
    CoUninitialize();
    m_bEndpoint = FALSE;
}

// Level and position convert through faderlogic, which is given the orientation because the
// mapping depends on it.
UINT CMixerFader::GetLevel() const { return faderlogic::LevelOfPos(GetPos(), Vertical()); }

void CMixerFader::SetLevel(int nLevel) {
    SetPos(faderlogic::PosOfLevel(nLevel, Vertical()));
    Invalidate(TRUE);
}

void CMixerFader::UpdateFromMixer() {
    if (m_values.empty()) return;
    const int level = faderlogic::LevelFromValues(m_nMode, m_nChannels, m_values.data(), m_fBalance);
    // A negative level from LevelFromValues leaves the slider where it is.
    if (level >= 0) SetLevel(level);
}

void CMixerFader::UpdateFromEndpoint() { SetLevel(faderlogic::LevelOfVolume(m_fVolume)); }

void CMixerFader::ApplyToMixer() {
    if (m_values.empty() || !m_hMixer) return;
    // The channel values are rebuilt from the slider's level and m_fBalance, then written back in
    // one call.
    faderlogic::ValuesFromLevel(m_nMode, m_nChannels, GetLevel(), m_fBalance, m_values.data());
    m_details.paDetails = m_values.data();
    mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(m_hMixer), &m_details,
                           MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
}

HRESULT CMixerFader::ApplyToEndpoint() {
    if (!m_pEndpointVolume) return E_FAIL;
    m_fVolume = faderlogic::VolumeOfPos(GetPos(), Vertical());
    return m_pEndpointVolume->SetMasterVolumeLevelScalar(m_fVolume, &m_guidContext);
}

LRESULT CMixerFader::OnMixerControlChange(WPARAM wParam, LPARAM lParam) {
    // Handled only on the mixer path, and only for this mixer handle (wParam) and this control id
    // (lParam). The values are re-read before the slider moves.
    if (!m_bEndpoint && m_hMixer && reinterpret_cast<HMIXER>(wParam) == m_hMixer &&
        static_cast<DWORD>(lParam) == m_details.dwControlID && !m_values.empty()) {
        m_details.paDetails = m_values.data();
        if (mixerGetControlDetails(reinterpret_cast<HMIXEROBJ>(m_hMixer), &m_details,
                                   MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR)
            UpdateFromMixer();
    }
    return 0;
}

LRESULT CMixerFader::OnEndpointVolumeNotify(WPARAM, LPARAM lParam) {
    // The new volume is decoded from lParam.
    m_fVolume = faderlogic::VolumeOfNotify(lParam);
    UpdateFromEndpoint();
    return 0;
}

void CMixerFader::OnScrollReflect(UINT nSBCode) {
    // Only page moves, thumb drags and the end of a track write the volume; other codes, such as
    // TB_LINEUP, are ignored.
    if (nSBCode != TB_PAGEUP && nSBCode != TB_PAGEDOWN && nSBCode != TB_THUMBTRACK && nSBCode != TB_ENDTRACK) return;
    if (m_bEndpoint)
        ApplyToEndpoint();
    else if (!m_values.empty())
        ApplyToMixer();
}
