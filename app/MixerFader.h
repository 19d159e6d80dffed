// The playback volume slider: bound to the default playback endpoint's
// master volume, or, on the older path, to a fader of a mixer line.  It
// follows changes made elsewhere and applies the user's moves.
#pragma once

#include <vector>

#include "engine/AdMixer.h"
#include "platform/audio/coreaudio.h"
#include "platform/audio/mmsystem.h"
#include "platform/wx/controls.h"

class CMixerFader : public CSliderCtrl {
public:
    CMixerFader();
    ~CMixerFader() override;

    BOOL Init(DWORD dwComponentType, DWORD dwControlType, int nMode, UINT uMixerId);
    BOOL InitEndpoint();
    void ReleaseEndpoint();
    UINT GetLevel() const;
    void SetLevel(int nLevel);

    // Scroll codes from the parent's WM_HSCROLL/WM_VSCROLL for this slider.
    void OnScrollReflect(UINT nSBCode);
    LRESULT OnMixerControlChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnEndpointVolumeNotify(WPARAM wParam, LPARAM lParam);

    int m_nMode = 2;
    float m_fBalance = 0;
    MIXERCONTROLDETAILS m_details;
    std::vector<DWORD> m_values;
    HMIXER m_hMixer = nullptr;
    int m_nChannels = 0;
    IAudioEndpointVolume* m_pEndpointVolume = nullptr;
    BOOL m_bEndpoint = FALSE;
    CAudioEndpointVolumeCallback m_volumeCallback;
    GUID m_guidContext = GUID_NULL;
    float m_fVolume = 0;

private:
    bool Vertical() const { return (GetStyle() & TBS_VERT) != 0; }
    void UpdateFromMixer();
    void UpdateFromEndpoint();
    void ApplyToMixer();
    HRESULT ApplyToEndpoint();
};
