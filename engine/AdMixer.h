// The recording-source model behind the record-source page: the sound
// card's mixers and the source lines of a mixer's recording (wave-in)
// destination, with their selection and volume; or, in endpoint mode, the
// capture endpoints with their state and master volume.
//
// CAudioEndpointVolumeCallback turns endpoint volume notifications (which
// arrive on a thread of the sound layer) into WM_ENDPOINT_VOLUME_NOTIFY for
// the volume slider, skipping the changes made with its own event context.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/audio/coreaudio.h"
#include "platform/audio/mmsystem.h"
#include "platform/cstring.h"
#include "platform/message.h"

#ifndef WM_ENDPOINT_VOLUME_NOTIFY
// wParam: the mute flag; lParam: the master volume 0..65535.
#define WM_ENDPOINT_VOLUME_NOTIFY (WM_USER + 12)
#endif

// One mixer device.
struct MixerDevInfo {
    CString strName;         // product name
    CString strWaveInName;   // its DST_WAVEIN destination, empty when none
    CString strSpeakerName;  // its DST_SPEAKERS destination
    UINT uMixerId = 0;
    DWORD dwWaveInLineId = 0;
    DWORD dwSpeakerLineId = 0;
    BYTE bHasWaveIn = 0;
    BYTE bHasSpeaker = 0;
};

// One source line of the wave-in destination.
struct RecLineInfo {
    CString strName;
    DWORD dwLineId = 0;
    int nChannels = 0;
    BOOL bSelected = FALSE;   // selected for recording
    BOOL bHasVolume = FALSE;  // has a VOLUME control
    BOOL bHasMute = FALSE;    // has a MUTE control
    // The sound server's own name of the line's source, unique among its
    // sources (strName, its description, may be shared); empty when the
    // line stands for no source of the server.
    CString strSourceName;
};

class CAdMixer {
public:
    CAdMixer();
    virtual ~CAdMixer();
    CAdMixer(const CAdMixer&) = delete;
    CAdMixer& operator=(const CAdMixer&) = delete;

    // Mixer mode.
    BOOL EnumMixerDevices();
    BOOL OpenMixer(HWND hWndCallback, UINT uMixerId);
    BOOL CloseMixer();
    BOOL GetMixerCaps(MIXERCAPSW* pCaps);
    BOOL EnumRecordLines();
    // TRUE: sources are chosen through each line's MUTE control (several at
    // once); FALSE: through the destination's MUX (one at a time).
    BOOL IsMuteSelect();
    BOOL ReadSelection();
    BOOL SelectSourcesByMute(const int* pSelected, int nCount, bool bUnmuteDestination);
    BOOL SelectSourceByMux(int nLine);
    BOOL SetDestinationMute(BOOL bMute);
    BOOL GetLineVolume(BOOL bDestination, int nLine, DWORD* pdwLeft, DWORD* pdwRight);
    BOOL SetLineVolume(BOOL bDestination, int nLine, DWORD dwLeft, DWORD dwRight);
    BOOL GetVolume(DWORD* pdwLeft, DWORD* pdwRight);
    BOOL SetVolume(DWORD dwLeft, DWORD dwRight);
    BOOL HasVolumeControl(DWORD dwLineId);
    BOOL HasMuteControl(DWORD dwLineId);
    // The wave-in device that records a mixer's recording destination: the
    // one device that belongs to that mixer, else WAVE_MAPPER (a mixer whose
    // MUX chooses among several).
    static UINT WaveInDeviceOf(UINT uMixerId);

    // Endpoint mode.
    void SetEndpointMode(BOOL bEndpoints);
    BOOL EnumEndpoints();
    static CString GetEndpointName(IMMDeviceCollection* pCollection, int nIndex);
    // 0 active (TRUE); 1 not present, 2 unplugged, 99 anything else (FALSE).
    BOOL GetEndpointState(int nIndex, int* pnState);
    // Volume 0..65535.
    BOOL GetEndpointVolume(int nIndex, DWORD* pdwVolume);
    BOOL SetEndpointVolume(int nIndex, DWORD dwVolume);

    std::vector<CString> m_arrEndpointNames;
    std::vector<MixerDevInfo> m_arrMixerDevs;
    // The wave-in destination of the open mixer.
    CString m_strDestName;
    DWORD m_dwDestLineId = 0;
    int m_nDestChannels = 0;
    BOOL m_bDestSelected = FALSE;  // not muted
    BOOL m_bDestHasVolume = FALSE;
    BOOL m_bDestHasMute = FALSE;
    std::vector<RecLineInfo> m_arrRecLines;
    int m_nMixerDevs = 0;
    BOOL m_bEndpointMode = FALSE;
    IMMDeviceCollection* m_pEndpoints = nullptr;
    IAudioEndpointVolume* m_pEndpointVolume = nullptr;
    int m_nVolumeEndpoint = -1;
    UINT m_uMixerId = 0;
    HMIXER m_hMixer = nullptr;
    HWND m_hWndCallback = nullptr;

private:
    BOOL ReadSelectionByMute();
    BOOL ReadSelectionByMux();
    BOOL GetLineControl(DWORD dwLineId, DWORD dwControlType, MIXERCONTROLW* pControl);
    BOOL ReadBool(const MIXERCONTROLW& ctrl, BOOL* pValue);
    BOOL WriteBool(const MIXERCONTROLW& ctrl, BOOL bValue);
    // The line a volume call means: the destination or source line nLine
    // (beyond the list: line 0).  FALSE without source lines.
    BOOL VolumeLine(BOOL bDestination, int nLine, DWORD* pdwLineId, int* pnChannels);
    // The volume control of that line read into *pValues (one per channel),
    // with *pDetails set up to write them back.
    BOOL ReadLineVolume(BOOL bDestination, int nLine, std::vector<MIXERCONTROLDETAILS_UNSIGNED>* pValues,
                        MIXERCONTROLDETAILS* pDetails);
    BOOL ActivateEndpointVolume(int nIndex);
};

class CAudioEndpointVolumeCallback : public IAudioEndpointVolumeCallback {
public:
    CAudioEndpointVolumeCallback() = default;
    ~CAudioEndpointVolumeCallback() override = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    // Interlocked; the object is not deleted through Release (it is
    // embedded in its owner).
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA pNotify) override;

    void SetNotifyWindow(GUID guidContext, HWND hWnd);

private:
    std::atomic<LONG> m_cRef{1};
    std::mutex m_mutex;  // the two fields below: written by the owner, read by OnNotify
    HWND m_hWndOwner = nullptr;
    GUID m_guidContext = GUID_NULL;
};
