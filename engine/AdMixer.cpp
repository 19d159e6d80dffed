/*
 * Holds the recording-source model in two modes, each with its own state. In mixer mode,
 * EnumMixerDevices lists the mixers and OpenMixer opens one with a window callback.
 * EnumRecordLines then takes the first wave-in destination and its source lines. After that,
 * selection and volume calls work on m_hMixer and m_arrRecLines, so they need OpenMixer and then
 * EnumRecordLines first. Selection goes either through each line's MUTE control or through the
 * destination's MUX, as IsMuteSelect decides. In endpoint mode, capture endpoints come from the
 * device enumerator, and the collection plus one activated volume interface are kept by index;
 * CAudioEndpointVolumeCallback forwards volume changes to a window.
 */
#include "engine/AdMixer.h"

#include <algorithm>

#include "platform/audio/mixerline.h"
#include "platform/debugout.h"
#include "platform/text.h"

namespace {
// Lets an open HMIXER be passed where the mixer functions take an object handle together with
// MIXER_OBJECTF_HMIXER.
HMIXEROBJ Obj(HMIXER h) { return reinterpret_cast<HMIXEROBJ>(h); }
}  // namespace

CAdMixer::CAdMixer() = default;

// Closes any open mixer, then drops the kept endpoint collection and volume interface.
CAdMixer::~CAdMixer() {
    CloseMixer();
    SafeRelease(&m_pEndpoints);
    SafeRelease(&m_pEndpointVolume);
}

// ---------------------------------------------------------------------
// Mixer mode

BOOL CAdMixer::EnumMixerDevices() {
    m_nMixerDevs = static_cast<int>(mixerGetNumDevs());
    // With no devices it returns before the clear, so m_arrMixerDevs keeps the list from an
    // earlier call.
    if (m_nMixerDevs == 0) return FALSE;
    m_arrMixerDevs.clear();
    for (int i = 0; i < m_nMixerDevs; ++i) {
        MIXERCAPSW caps;
        // A device whose caps cannot be read is skipped, so list positions can differ from
        // uMixerId, which keeps the device index.
        if (mixerGetDevCaps(static_cast<UINT_PTR>(i), &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        MixerDevInfo info;
        info.strName.Format(L"%s", caps.szPname);
        info.uMixerId = static_cast<UINT>(i);
        MIXERLINEW line;
        line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        if (mixerGetLineInfo(MixerIdObj(static_cast<UINT>(i)), &line,
                             MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) == MMSYSERR_NOERROR) {
            info.strWaveInName.Format(L"%s", line.szName);
            info.dwWaveInLineId = line.dwLineID;
            info.bHasWaveIn = 1;
        }
        // Reset so the speaker query starts from an empty struct rather than from what the wave-in
        // query filled in.
        line = MIXERLINEW{};
        line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
        if (mixerGetLineInfo(MixerIdObj(static_cast<UINT>(i)), &line,
                             MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) == MMSYSERR_NOERROR) {
            info.strSpeakerName.Format(L"%s", line.szName);
            info.dwSpeakerLineId = line.dwLineID;
            info.bHasSpeaker = 1;
        }
        m_arrMixerDevs.push_back(info);
    }
    return TRUE;
}

BOOL CAdMixer::OpenMixer(HWND hWndCallback, UINT uMixerId) {
    // Reopening first drops any handle already held; the window passed here receives the mixer's
    // change messages (CALLBACK_WINDOW).
    CloseMixer();
    m_hWndCallback = hWndCallback;
    m_nMixerDevs = static_cast<int>(mixerGetNumDevs());
    if (m_nMixerDevs == 0 || uMixerId >= static_cast<UINT>(m_nMixerDevs)) return FALSE;
    if (mixerOpen(&m_hMixer, uMixerId, reinterpret_cast<DWORD_PTR>(hWndCallback), 0, CALLBACK_WINDOW) !=
        MMSYSERR_NOERROR) {
        m_hMixer = nullptr;
        return FALSE;
    }
    UINT id = 0;
    // The id is read back from the handle; if that fails the id becomes -1 and the call returns
    // FALSE even though m_hMixer stays open.
    m_uMixerId = mixerGetID(Obj(m_hMixer), &id, MIXER_OBJECTF_HMIXER) == MMSYSERR_NOERROR ? id : static_cast<UINT>(-1);
    return m_uMixerId != static_cast<UINT>(-1);
}

BOOL CAdMixer::CloseMixer() {
    // m_hMixer is cleared even when mixerClose fails, so the same handle is never closed twice;
    // with nothing open the result is TRUE.
    if (m_hMixer) {
        MMRESULT r = mixerClose(m_hMixer);
        m_hMixer = nullptr;
        if (r != MMSYSERR_NOERROR) return FALSE;
    }
    return TRUE;
}

BOOL CAdMixer::GetMixerCaps(MIXERCAPSW* pCaps) {
    if (!pCaps) return FALSE;
    return mixerGetDevCaps(m_uMixerId, pCaps, sizeof *pCaps) == MMSYSERR_NOERROR;
}

BOOL CAdMixer::EnumRecordLines() {
    m_arrRecLines.clear();
    MIXERCAPSW caps;
    if (!GetMixerCaps(&caps)) return FALSE;
    // Destinations are walked in index order; non-wave-in ones are passed over.
    for (DWORD d = 0; d < caps.cDestinations; ++d) {
        MIXERLINEW dest;
        dest.dwDestination = d;
        if (mixerGetLineInfo(Obj(m_hMixer), &dest, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) !=
            MMSYSERR_NOERROR)
            continue;
        if (dest.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN) continue;
        // The first wave-in destination is the one; a later one is never used.
        m_dwDestLineId = dest.dwLineID;
        m_nDestChannels = static_cast<int>(dest.cChannels);
        m_strDestName.Format(L"%s", dest.szName);
        m_bDestSelected = FALSE;
        m_bDestHasVolume = HasVolumeControl(dest.dwLineID);
        m_bDestHasMute = HasMuteControl(dest.dwLineID);
        // Source lines go into m_arrRecLines in source index order; a source whose info fails is
        // skipped, which shortens the list and breaks the one-to-one match ReadSelectionByMux
        // requires.
        for (DWORD s = 0; s < dest.cConnections; ++s) {
            MIXERLINEW src;
            src.dwDestination = d;
            src.dwSource = s;
            if (mixerGetLineInfo(Obj(m_hMixer), &src, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) !=
                MMSYSERR_NOERROR)
                continue;
            RecLineInfo info;
            info.strName.Format(L"%s", src.szName);
            info.dwLineId = src.dwLineID;
            info.nChannels = static_cast<int>(src.cChannels);
            info.bSelected = FALSE;
            info.bHasVolume = HasVolumeControl(src.dwLineID);
            info.bHasMute = HasMuteControl(src.dwLineID);
            std::wstring source;
            if (vraudio::GetMixerLineSourceName(Obj(m_hMixer), src.dwLineID, MIXER_OBJECTF_HMIXER, &source) ==
                MMSYSERR_NOERROR)
                info.strSourceName = source;
            m_arrRecLines.push_back(info);
        }
        break;
    }
    // Runs even when no wave-in destination was found; ReadSelection then returns FALSE because
    // the list is empty.
    ReadSelection();
    return !m_arrRecLines.empty();
}

BOOL CAdMixer::IsMuteSelect() {
    if (!m_arrRecLines.empty()) return m_arrRecLines[0].bHasMute;
    return m_bDestHasMute;
}

BOOL CAdMixer::ReadSelection() {
    if (m_arrRecLines.empty()) return FALSE;
    return IsMuteSelect() ? ReadSelectionByMute() : ReadSelectionByMux();
}

// Fetches just the one control of the given type on the line (ONEBYTYPE); a FALSE result doubles
// as "the line has no such control" for HasVolumeControl and HasMuteControl.
BOOL CAdMixer::GetLineControl(DWORD dwLineId, DWORD dwControlType, MIXERCONTROLW* pControl) {
    MIXERLINECONTROLSW mlc;
    mlc.dwLineID = dwLineId;
    mlc.dwControlType = dwControlType;
    mlc.cControls = 1;
    mlc.cbmxctrl = sizeof(MIXERCONTROLW);
    mlc.pamxctrl = pControl;
    return mixerGetLineControls(Obj(m_hMixer), &mlc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
           MMSYSERR_NOERROR;
}

BOOL CAdMixer::ReadBool(const MIXERCONTROLW& ctrl, BOOL* pValue) {
    MIXERCONTROLDETAILS_BOOLEAN value;
    MIXERCONTROLDETAILS mcd;
    mcd.dwControlID = ctrl.dwControlID;
    // One channel here means a single uniform value for the whole control.
    mcd.cChannels = 1;
    mcd.cMultipleItems = 0;
    mcd.cbDetails = sizeof value;
    mcd.paDetails = &value;
    if (mixerGetControlDetails(Obj(m_hMixer), &mcd, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) !=
        MMSYSERR_NOERROR)
        return FALSE;
    *pValue = value.fValue ? TRUE : FALSE;
    return TRUE;
}

BOOL CAdMixer::WriteBool(const MIXERCONTROLW& ctrl, BOOL bValue) {
    MIXERCONTROLDETAILS_BOOLEAN value;
    value.fValue = bValue ? 1 : 0;
    MIXERCONTROLDETAILS mcd;
    mcd.dwControlID = ctrl.dwControlID;
    mcd.cChannels = 1;
    mcd.cMultipleItems = 0;
    mcd.cbDetails = sizeof value;
    mcd.paDetails = &value;
    return mixerSetControlDetails(Obj(m_hMixer), &mcd, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}

// Selected means not muted; if the destination's state cannot be read it stays TRUE.
BOOL CAdMixer::ReadSelectionByMute() {
    BOOL result = TRUE;
    m_bDestSelected = TRUE;
    MIXERCONTROLW ctrl;
    BOOL muted = FALSE;
    if (GetLineControl(m_dwDestLineId, MIXERCONTROL_CONTROLTYPE_MUTE, &ctrl) && ReadBool(ctrl, &muted))
        m_bDestSelected = !muted;
    else
        result = FALSE;  // the walk goes on
    // A line that fails stops the walk at once: earlier lines hold new flags, later ones keep old
    // ones.
    for (auto& line : m_arrRecLines) {
        if (!GetLineControl(line.dwLineId, MIXERCONTROL_CONTROLTYPE_MUTE, &ctrl) || !ReadBool(ctrl, &muted))
            return FALSE;
        line.bSelected = !muted;
    }
    return result;
}

BOOL CAdMixer::ReadSelectionByMux() {
    const int n = static_cast<int>(m_arrRecLines.size());
    if (n == 0) return FALSE;
    MIXERCONTROLW ctrl;
    if (!GetLineControl(m_dwDestLineId, MIXERCONTROL_CONTROLTYPE_MUX, &ctrl)) return FALSE;
    // The MUX must have exactly one item per source line; otherwise no flag is changed.
    if (static_cast<int>(ctrl.cMultipleItems) != n) return FALSE;
    std::vector<MIXERCONTROLDETAILS_BOOLEAN> items(static_cast<size_t>(n));
    MIXERCONTROLDETAILS mcd;
    mcd.dwControlID = ctrl.dwControlID;
    mcd.cChannels = 1;
    mcd.cMultipleItems = static_cast<DWORD>(n);
    mcd.cbDetails = sizeof(MIXERCONTROLDETAILS_BOOLEAN);
    mcd.paDetails = items.data();
    if (mixerGetControlDetails(Obj(m_hMixer), &mcd, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) !=
        MMSYSERR_NOERROR)
        return FALSE;
    // The MUX lists its items in the reverse order of the source lines.
    for (int i = 0; i < n; ++i) m_arrRecLines[static_cast<size_t>(i)].bSelected = items[static_cast<size_t>(n - 1 - i)].fValue ? TRUE : FALSE;
    return TRUE;
}

BOOL CAdMixer::SelectSourcesByMute(const int* pSelected, int nCount, bool bUnmuteDestination) {
    // A null list only unmutes the destination, and only when asked.
    if (!pSelected) {
        if (!bUnmuteDestination) return FALSE;
        SetDestinationMute(FALSE);
        return TRUE;
    }
    if (bUnmuteDestination) SetDestinationMute(FALSE);
    // Lines past nCount keep their mute state; entries past the line count are ignored.
    const int n = std::min(nCount, static_cast<int>(m_arrRecLines.size()));
    for (int i = 0; i < n; ++i) {
        RecLineInfo& line = m_arrRecLines[static_cast<size_t>(i)];
        // The cached flag is set before the control is looked up, so a line that then fails keeps
        // the new flag.
        line.bSelected = pSelected[i] ? TRUE : FALSE;
        MIXERCONTROLW ctrl;
        if (!GetLineControl(line.dwLineId, MIXERCONTROL_CONTROLTYPE_MUTE, &ctrl)) return FALSE;
        // MUTE is written as the inverse of selection: a selected line is unmuted.
        if (!WriteBool(ctrl, pSelected[i] ? FALSE : TRUE)) return FALSE;
    }
    return TRUE;
}

BOOL CAdMixer::SelectSourceByMux(int nLine) {
    const int lines = static_cast<int>(m_arrRecLines.size());
    if (lines == 0) return FALSE;
    if (nLine < 0 || nLine >= lines) nLine = 0;
    if (m_bDestHasMute) SetDestinationMute(FALSE);
    MIXERCONTROLW ctrl;
    if (!GetLineControl(m_dwDestLineId, MIXERCONTROL_CONTROLTYPE_MUX, &ctrl)) return FALSE;
    const int n = static_cast<int>(ctrl.cMultipleItems);
    // Mirrors the reverse item order, e.g. 4 items and nLine 1 give item 2.
    const int item = n - 1 - nLine;
    if (item < 0 || item >= n) return FALSE;  // a MUX with fewer items than lines has no item for this line
    // The vector starts all zero, so exactly one item is set: the MUX records one source at a
    // time.
    std::vector<MIXERCONTROLDETAILS_BOOLEAN> items(static_cast<size_t>(n));
    items[static_cast<size_t>(item)].fValue = 1;
    MIXERCONTROLDETAILS mcd;
    mcd.dwControlID = ctrl.dwControlID;
    mcd.cChannels = 1;
    mcd.cMultipleItems = static_cast<DWORD>(n);
    mcd.cbDetails = sizeof(MIXERCONTROLDETAILS_BOOLEAN);
    mcd.paDetails = items.data();
    return mixerSetControlDetails(Obj(m_hMixer), &mcd, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}

BOOL CAdMixer::SetDestinationMute(BOOL bMute) {
    // Without a MUTE control there is nothing to do and the call counts as a success.
    if (!m_bDestHasMute) return TRUE;
    // The cached flag changes before the write, whether or not the write then succeeds.
    m_bDestSelected = !bMute;
    MIXERCONTROLW ctrl;
    if (!GetLineControl(m_dwDestLineId, MIXERCONTROL_CONTROLTYPE_MUTE, &ctrl)) return FALSE;
    return WriteBool(ctrl, bMute);
}

BOOL CAdMixer::VolumeLine(BOOL bDestination, int nLine, DWORD* pdwLineId, int* pnChannels) {
    // The destination is returned even when no source lines were found.
    if (bDestination) {
        *pdwLineId = m_dwDestLineId;
        *pnChannels = m_nDestChannels;
        return TRUE;
    }
    if (m_arrRecLines.empty()) return FALSE;
    if (nLine < 0 || nLine >= static_cast<int>(m_arrRecLines.size())) nLine = 0;
    *pdwLineId = m_arrRecLines[static_cast<size_t>(nLine)].dwLineId;
    *pnChannels = m_arrRecLines[static_cast<size_t>(nLine)].nChannels;
    return TRUE;
}

BOOL CAdMixer::ReadLineVolume(BOOL bDestination, int nLine, std::vector<MIXERCONTROLDETAILS_UNSIGNED>* pValues,
                              MIXERCONTROLDETAILS* pDetails) {
    DWORD lineId = 0;
    int channels = 0;
    if (!VolumeLine(bDestination, nLine, &lineId, &channels)) return FALSE;
    // Guards the vector size: 0 or an absurd channel count means no usable volume.
    if (channels < 1 || channels > 255) return FALSE;
    MIXERCONTROLW ctrl;
    if (!GetLineControl(lineId, MIXERCONTROL_CONTROLTYPE_VOLUME, &ctrl)) return FALSE;
    pValues->assign(static_cast<size_t>(channels), MIXERCONTROLDETAILS_UNSIGNED{});
    MIXERCONTROLDETAILS& mcd = *pDetails;
    mcd.dwControlID = ctrl.dwControlID;
    mcd.cChannels = static_cast<DWORD>(channels);
    mcd.cMultipleItems = 0;
    mcd.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
    // pDetails now points into *pValues, so the caller must keep that vector alive and unresized
    // until any write-back.
    mcd.paDetails = pValues->data();
    return mixerGetControlDetails(Obj(m_hMixer), &mcd, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}

BOOL CAdMixer::GetLineVolume(BOOL bDestination, int nLine, DWORD* pdwLeft, DWORD* pdwRight) {
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values;
    MIXERCONTROLDETAILS mcd;
    if (!pdwLeft || !pdwRight || !ReadLineVolume(bDestination, nLine, &values, &mcd)) return FALSE;
    *pdwLeft = values[0].dwValue;
    *pdwRight = values.size() > 1 ? values[1].dwValue : 0;
    return TRUE;
}

BOOL CAdMixer::SetLineVolume(BOOL bDestination, int nLine, DWORD dwLeft, DWORD dwRight) {
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values;
    MIXERCONTROLDETAILS mcd;
    // Read-modify-write: the read fills mcd and keeps channels beyond the second at their current
    // values.
    if (!ReadLineVolume(bDestination, nLine, &values, &mcd)) return FALSE;
    values[0].dwValue = dwLeft;
    if (values.size() > 1) values[1].dwValue = dwRight;
    return mixerSetControlDetails(Obj(m_hMixer), &mcd, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}

BOOL CAdMixer::SetVolume(DWORD dwLeft, DWORD dwRight) {
    // The destination result is the base; any line with a VOLUME control then turns the result
    // TRUE, whatever that line's own write returned.
    BOOL result = SetLineVolume(TRUE, 0, dwLeft, dwRight);
    for (int i = 0; i < static_cast<int>(m_arrRecLines.size()); ++i) {
        if (!m_arrRecLines[static_cast<size_t>(i)].bHasVolume) continue;
        SetLineVolume(FALSE, i, dwLeft, dwRight);
        result = TRUE;
    }
    return result;
}

BOOL CAdMixer::GetVolume(DWORD* pdwLeft, DWORD* pdwRight) {
    if (!pdwLeft || !pdwRight) return FALSE;
    DWORD left = 0, right = 0;
    // Reading the destination also copies its volume onto every line that has a VOLUME control, so
    // this getter writes.
    if (GetLineVolume(TRUE, 0, &left, &right)) {
        *pdwLeft = left;
        *pdwRight = right;
        for (int i = 0; i < static_cast<int>(m_arrRecLines.size()); ++i)
            if (m_arrRecLines[static_cast<size_t>(i)].bHasVolume) SetLineVolume(FALSE, i, left, right);
        return TRUE;
    }
    // No readable destination volume: the loudest channel of the lines
    // becomes every line's volume.
    DWORD largest = 0;
    std::vector<int> read;
    for (int i = 0; i < static_cast<int>(m_arrRecLines.size()); ++i) {
        if (!m_arrRecLines[static_cast<size_t>(i)].bHasVolume) continue;
        if (!GetLineVolume(FALSE, i, &left, &right)) continue;
        // Example: lines at (30000, 20000) and (10000, 45000) both become 45000 on each channel,
        // and 45000 is returned.
        largest = std::max({largest, left, right});
        read.push_back(i);
    }
    if (read.empty()) return FALSE;
    *pdwLeft = largest;
    *pdwRight = largest;
    for (int i : read) SetLineVolume(FALSE, i, largest, largest);
    return TRUE;
}

BOOL CAdMixer::HasVolumeControl(DWORD dwLineId) {
    MIXERCONTROLW ctrl;
    return GetLineControl(dwLineId, MIXERCONTROL_CONTROLTYPE_VOLUME, &ctrl);
}

BOOL CAdMixer::HasMuteControl(DWORD dwLineId) {
    MIXERCONTROLW ctrl;
    return GetLineControl(dwLineId, MIXERCONTROL_CONTROLTYPE_MUTE, &ctrl);
}

UINT CAdMixer::WaveInDeviceOf(UINT uMixerId) {
    const UINT n = waveInGetNumDevs();
    UINT found = WAVE_MAPPER;
    int count = 0;
    for (UINT i = 0; i < n; ++i) {
        UINT mixer = 0;
        // MixerIdObj(i) with MIXER_OBJECTF_WAVEIN asks which mixer wave-in device i belongs to.
        if (mixerGetID(MixerIdObj(i), &mixer, MIXER_OBJECTF_WAVEIN) == MMSYSERR_NOERROR && mixer == uMixerId) {
            found = i;
            ++count;
        }
    }
    // No match or several matches both give WAVE_MAPPER.
    return count == 1 ? found : WAVE_MAPPER;
}

// ---------------------------------------------------------------------
// Endpoint mode

void CAdMixer::SetEndpointMode(BOOL bEndpoints) {
    m_bEndpointMode = bEndpoints;
    // The chosen mode's list is rebuilt at once; the enumeration's result is dropped.
    if (bEndpoints)
        EnumEndpoints();
    else
        EnumMixerDevices();
}

BOOL CAdMixer::EnumEndpoints() {
    m_arrEndpointNames.clear();
    SafeRelease(&m_pEndpoints);
    // A kept volume interface belonged to an index of the old list.
    SafeRelease(&m_pEndpointVolume);
    m_nVolumeEndpoint = -1;
    IMMDeviceEnumerator* pEnum = nullptr;
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                reinterpret_cast<void**>(&pEnum))))
        return FALSE;
    // Active and unplugged capture endpoints only; indices into this collection are the indices
    // used by the state and volume calls.
    HRESULT hr = pEnum->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE | DEVICE_STATE_UNPLUGGED, &m_pEndpoints);
    // The enumerator is needed only to get the collection, which stays in m_pEndpoints.
    pEnum->Release();
    if (FAILED(hr)) {
        m_pEndpoints = nullptr;
        return FALSE;
    }
    UINT count = 0;
    if (FAILED(m_pEndpoints->GetCount(&count))) {
        SafeRelease(&m_pEndpoints);
        return FALSE;
    }
    for (UINT i = 0; i < count; ++i) {
        // A name that cannot be read goes in as an empty string, keeping m_arrEndpointNames
        // aligned with the collection.
        CString name = GetEndpointName(m_pEndpoints, static_cast<int>(i));
        m_arrEndpointNames.push_back(name);
        OutputDebugStringW((name + L"\r\n").c_str());
    }
    return TRUE;
}

CString CAdMixer::GetEndpointName(IMMDeviceCollection* pCollection, int nIndex) {
    CString name;
    if (!pCollection || nIndex < 0) return name;
    IMMDevice* pDevice = nullptr;
    if (FAILED(pCollection->Item(static_cast<UINT>(nIndex), &pDevice))) return name;
    IPropertyStore* pProps = nullptr;
    if (SUCCEEDED(pDevice->OpenPropertyStore(STGM_READ, &pProps))) {
        PROPVARIANT value;
        PropVariantInit(&value);
        // Only a wide-string friendly name is taken; any other value type gives an empty name.
        if (SUCCEEDED(pProps->GetValue(PKEY_Device_FriendlyName, &value)) && value.vt == VT_LPWSTR && value.pwszVal)
            name.Format(L"%s", value.pwszVal);
        // Frees the string the property store allocated.
        PropVariantClear(&value);
        pProps->Release();
    }
    pDevice->Release();
    return name;
}

BOOL CAdMixer::GetEndpointState(int nIndex, int* pnState) {
    if (!pnState) return FALSE;
    *pnState = 99;
    if (!m_pEndpoints || nIndex < 0) return FALSE;
    IMMDevice* pDevice = nullptr;
    if (FAILED(m_pEndpoints->Item(static_cast<UINT>(nIndex), &pDevice))) return FALSE;
    DWORD state = 0;
    HRESULT hr = pDevice->GetState(&state);
    pDevice->Release();
    if (FAILED(hr)) return FALSE;
    switch (state) {
    // Only an active endpoint returns TRUE; not present and unplugged return FALSE with their
    // codes set.
    case DEVICE_STATE_ACTIVE: *pnState = 0; return TRUE;
    case DEVICE_STATE_NOTPRESENT: *pnState = 1; return FALSE;
    case DEVICE_STATE_UNPLUGGED: *pnState = 2; return FALSE;
    default: return FALSE;
    }
}

BOOL CAdMixer::ActivateEndpointVolume(int nIndex) {
    if (!m_pEndpoints || nIndex < 0) return FALSE;
    // The interface for the last index is kept, so repeated volume calls on one endpoint activate
    // it only once.
    if (nIndex == m_nVolumeEndpoint && m_pEndpointVolume) return TRUE;
    SafeRelease(&m_pEndpointVolume);
    // From here until activation succeeds no interface is held, and -1 marks that.
    m_nVolumeEndpoint = -1;
    IMMDevice* pDevice = nullptr;
    if (FAILED(m_pEndpoints->Item(static_cast<UINT>(nIndex), &pDevice))) return FALSE;
    HRESULT hr = pDevice->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr,
                                   reinterpret_cast<void**>(&m_pEndpointVolume));
    pDevice->Release();
    if (FAILED(hr)) {
        m_pEndpointVolume = nullptr;
        return FALSE;
    }
    m_nVolumeEndpoint = nIndex;
    return TRUE;
}

BOOL CAdMixer::GetEndpointVolume(int nIndex, DWORD* pdwVolume) {
    if (!pdwVolume) return FALSE;
    *pdwVolume = 0;
    if (!ActivateEndpointVolume(nIndex)) return FALSE;
    float level = 0.0f;
    if (FAILED(m_pEndpointVolume->GetMasterVolumeLevelScalar(&level))) return FALSE;
    *pdwVolume = static_cast<DWORD>(level * 65535.0f);
    return TRUE;
}

BOOL CAdMixer::SetEndpointVolume(int nIndex, DWORD dwVolume) {
    if (!ActivateEndpointVolume(nIndex)) return FALSE;
    // Inverse of the read scaling, done in double: 65535 gives 1.0 and 32768 about 0.5.
    const float level = static_cast<float>(static_cast<double>(dwVolume) / 65535.0);
    return SUCCEEDED(m_pEndpointVolume->SetMasterVolumeLevelScalar(level, nullptr));
}

// ---------------------------------------------------------------------
// CAudioEndpointVolumeCallback

HRESULT CAudioEndpointVolumeCallback::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // Both interfaces return this object, with a reference added as COM requires.
    if (riid == IID_IUnknown || riid == IID_IAudioEndpointVolumeCallback) {
        AddRef();
        *ppv = static_cast<IAudioEndpointVolumeCallback*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CAudioEndpointVolumeCallback::AddRef() { return static_cast<ULONG>(++m_cRef); }

// The count is only reported; reaching zero deletes nothing.
ULONG CAudioEndpointVolumeCallback::Release() { return static_cast<ULONG>(--m_cRef); }

HRESULT CAudioEndpointVolumeCallback::OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA pNotify) {
    if (!pNotify) return E_INVALIDARG;
    HWND owner;
    GUID context;
    {
        // The window and context are copied under the lock, so the post below runs without holding
        // it.
        std::lock_guard<std::mutex> lk(m_mutex);
        owner = m_hWndOwner;
        context = m_guidContext;
    }
    // A change whose event context equals the stored one is not posted, and a null window turns
    // posting off.
    if (owner && !(pNotify->guidEventContext == context)) {
        // Rounded to nearest, e.g. 0.5 gives 32768; wParam carries the mute flag.
        const LPARAM volume = static_cast<LPARAM>(static_cast<DWORD>(pNotify->fMasterVolume * 65535.0f + 0.5f));
        PostMessage(owner, WM_ENDPOINT_VOLUME_NOTIFY, static_cast<WPARAM>(pNotify->bMuted), volume);
    }
    return S_OK;
}

void CAudioEndpointVolumeCallback::SetNotifyWindow(GUID guidContext, HWND hWnd) {
    // Both fields change together, so OnNotify never pairs a window with another context.
    std::lock_guard<std::mutex> lk(m_mutex);
    m_guidContext = guidContext;
    m_hWndOwner = hWnd;
}
