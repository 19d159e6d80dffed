// The wave API (capture and playback with buffer headers) and the mixer API
// (lines and controls) of the sound layer, over the sound server.
//
// Devices:
//  - waveIn device i is the server's capture source i (sources in the
//    server's order, monitors included); WAVE_MAPPER records from the
//    source selected on the mixer's WAVEIN multiplexer, the server's
//    default source until something is selected there.
//  - waveOut device i is the server's playback sink i; WAVE_MAPPER plays to
//    the server's default sink.
//  - One mixer device (id 0) shows the server: destination 0 "Speakers"
//    (the default sink: a VOLUME control per channel and a MUTE control),
//    destination 1 "Recording Control" (one source line per capture source
//    with a VOLUME control, and a MUX on the destination whose items list
//    the lines in reverse order).
//
// Callbacks: CALLBACK_THREAD posts MM_WIM_* / MM_WOM_* to a thread's queue
// (wParam = device handle, lParam = the WAVEHDR* for DATA/DONE);
// CALLBACK_WINDOW posts them to a window; CALLBACK_EVENT sets an event.
// The mixer posts MM_MIXM_CONTROL_CHANGE (wParam = HMIXER, lParam = control
// id) and MM_MIXM_LINE_CHANGE (wParam = HMIXER, lParam = line id) to the
// window given to mixerOpen with CALLBACK_WINDOW.
//
// Every call is safe from any thread and never waits long: without a sound
// server it fails (MMSYSERR_NODRIVER, or no devices) within a few seconds at
// most.
#pragma once

#include "platform/message.h"
#include "platform/wintypes.h"

// ---------------------------------------------------------------------
// Result codes
#define MMSYSERR_BASE 0
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_NOTENABLED 3
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_BADERRNUM 9
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#define MMSYSERR_HANDLEBUSY 12
#define MMSYSERR_LASTERROR 21

#define WAVERR_BASE 32
#define WAVERR_BADFORMAT (WAVERR_BASE + 0)
#define WAVERR_STILLPLAYING (WAVERR_BASE + 1)
#define WAVERR_UNPREPARED (WAVERR_BASE + 2)
#define WAVERR_SYNC (WAVERR_BASE + 3)

#define MIXERR_BASE 1024
#define MIXERR_INVALLINE (MIXERR_BASE + 0)
#define MIXERR_INVALCONTROL (MIXERR_BASE + 1)
#define MIXERR_INVALVALUE (MIXERR_BASE + 2)

// ---------------------------------------------------------------------
// Messages
#define MM_WOM_OPEN 0x3BB
#define MM_WOM_CLOSE 0x3BC
#define MM_WOM_DONE 0x3BD
#define MM_WIM_OPEN 0x3BE
#define MM_WIM_CLOSE 0x3BF
#define MM_WIM_DATA 0x3C0
#define MM_MIXM_LINE_CHANGE 0x3D0
#define MM_MIXM_CONTROL_CHANGE 0x3D1

// ---------------------------------------------------------------------
// Open flags
#define WAVE_MAPPER (static_cast<UINT>(-1))
#define WAVE_FORMAT_QUERY 0x0001u
#define CALLBACK_TYPEMASK 0x00070000u
#define CALLBACK_NULL 0x00000000u
#define CALLBACK_WINDOW 0x00010000u
#define CALLBACK_TASK 0x00020000u
#define CALLBACK_THREAD CALLBACK_TASK
#define CALLBACK_FUNCTION 0x00030000u
#define CALLBACK_EVENT 0x00050000u

#define MAXPNAMELEN 32
#define MAXERRORLENGTH 256

// Format bits of WAVEINCAPS/WAVEOUTCAPS::dwFormats.
#define WAVE_FORMAT_1M08 0x00000001u
#define WAVE_FORMAT_1S08 0x00000002u
#define WAVE_FORMAT_1M16 0x00000004u
#define WAVE_FORMAT_1S16 0x00000008u
#define WAVE_FORMAT_2M08 0x00000010u
#define WAVE_FORMAT_2S08 0x00000020u
#define WAVE_FORMAT_2M16 0x00000040u
#define WAVE_FORMAT_2S16 0x00000080u
#define WAVE_FORMAT_4M08 0x00000100u
#define WAVE_FORMAT_4S08 0x00000200u
#define WAVE_FORMAT_4M16 0x00000400u
#define WAVE_FORMAT_4S16 0x00000800u

#define WAVECAPS_VOLUME 0x0004u
#define WAVECAPS_LRVOLUME 0x0008u

// ---------------------------------------------------------------------
// Buffer headers
#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_BEGINLOOP 0x00000004u
#define WHDR_ENDLOOP 0x00000008u
#define WHDR_INQUEUE 0x00000010u

struct WAVEHDR {
    LPSTR lpData = nullptr;
    DWORD dwBufferLength = 0;
    DWORD dwBytesRecorded = 0;
    DWORD_PTR dwUser = 0;
    DWORD dwFlags = 0;
    DWORD dwLoops = 0;
    WAVEHDR* lpNext = nullptr;
    DWORD_PTR reserved = 0;
};
using LPWAVEHDR = WAVEHDR*;
using PWAVEHDR = WAVEHDR*;

struct WAVEINCAPSW {
    WORD wMid = 0;
    WORD wPid = 0;
    UINT vDriverVersion = 0;
    WCHAR szPname[MAXPNAMELEN] = {};
    DWORD dwFormats = 0;
    WORD wChannels = 0;
    WORD wReserved1 = 0;
};
using WAVEINCAPS = WAVEINCAPSW;
using LPWAVEINCAPSW = WAVEINCAPSW*;

struct WAVEOUTCAPSW {
    WORD wMid = 0;
    WORD wPid = 0;
    UINT vDriverVersion = 0;
    WCHAR szPname[MAXPNAMELEN] = {};
    DWORD dwFormats = 0;
    WORD wChannels = 0;
    WORD wReserved1 = 0;
    DWORD dwSupport = 0;
};
using WAVEOUTCAPS = WAVEOUTCAPSW;
using LPWAVEOUTCAPSW = WAVEOUTCAPSW*;

struct HWAVEIN__;
using HWAVEIN = HWAVEIN__*;
using LPHWAVEIN = HWAVEIN*;
struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using LPHWAVEOUT = HWAVEOUT*;

// ---------------------------------------------------------------------
// Wave capture
UINT waveInGetNumDevs();
MMRESULT waveInGetDevCaps(UINT_PTR deviceId, WAVEINCAPSW* caps, UINT size);
// callback: a thread id (CALLBACK_THREAD), an HWND (CALLBACK_WINDOW) or an
// event HANDLE (CALLBACK_EVENT), cast to DWORD_PTR.
MMRESULT waveInOpen(LPHWAVEIN phwi, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
MMRESULT waveInClose(HWAVEIN hwi);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR hdr, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR hdr, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR hdr, UINT size);
MMRESULT waveInStart(HWAVEIN hwi);
MMRESULT waveInStop(HWAVEIN hwi);
MMRESULT waveInReset(HWAVEIN hwi);
MMRESULT waveInGetErrorText(MMRESULT error, LPWSTR text, UINT size);

// Wave playback
UINT waveOutGetNumDevs();
MMRESULT waveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSW* caps, UINT size);
MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutClose(HWAVEOUT hwo);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR hdr, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR hdr, UINT size);
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR hdr, UINT size);
MMRESULT waveOutPause(HWAVEOUT hwo);
MMRESULT waveOutRestart(HWAVEOUT hwo);
MMRESULT waveOutReset(HWAVEOUT hwo);
MMRESULT waveOutGetErrorText(MMRESULT error, LPWSTR text, UINT size);

// ---------------------------------------------------------------------
// Mixer
#define MIXER_SHORT_NAME_CHARS 16
#define MIXER_LONG_NAME_CHARS 64

#define MIXER_OBJECTF_HANDLE 0x80000000u
#define MIXER_OBJECTF_MIXER 0x00000000u
#define MIXER_OBJECTF_HMIXER (MIXER_OBJECTF_HANDLE | MIXER_OBJECTF_MIXER)
#define MIXER_OBJECTF_WAVEOUT 0x10000000u
#define MIXER_OBJECTF_HWAVEOUT (MIXER_OBJECTF_HANDLE | MIXER_OBJECTF_WAVEOUT)
#define MIXER_OBJECTF_WAVEIN 0x20000000u
#define MIXER_OBJECTF_HWAVEIN (MIXER_OBJECTF_HANDLE | MIXER_OBJECTF_WAVEIN)
#define MIXER_OBJECTF_TYPEMASK 0xF0000000u

#define MIXER_GETLINEINFOF_DESTINATION 0x00000000u
#define MIXER_GETLINEINFOF_SOURCE 0x00000001u
#define MIXER_GETLINEINFOF_LINEID 0x00000002u
#define MIXER_GETLINEINFOF_COMPONENTTYPE 0x00000003u
#define MIXER_GETLINEINFOF_TARGETTYPE 0x00000004u
#define MIXER_GETLINEINFOF_QUERYMASK 0x0000000Fu

#define MIXER_GETLINECONTROLSF_ALL 0x00000000u
#define MIXER_GETLINECONTROLSF_ONEBYID 0x00000001u
#define MIXER_GETLINECONTROLSF_ONEBYTYPE 0x00000002u
#define MIXER_GETLINECONTROLSF_QUERYMASK 0x0000000Fu

#define MIXER_GETCONTROLDETAILSF_VALUE 0x00000000u
#define MIXER_GETCONTROLDETAILSF_LISTTEXT 0x00000001u
#define MIXER_GETCONTROLDETAILSF_QUERYMASK 0x0000000Fu
#define MIXER_SETCONTROLDETAILSF_VALUE 0x00000000u
#define MIXER_SETCONTROLDETAILSF_CUSTOM 0x00000001u
#define MIXER_SETCONTROLDETAILSF_QUERYMASK 0x0000000Fu

#define MIXERLINE_LINEF_ACTIVE 0x00000001u
#define MIXERLINE_LINEF_DISCONNECTED 0x00008000u
#define MIXERLINE_LINEF_SOURCE 0x80000000u

#define MIXERLINE_COMPONENTTYPE_DST_FIRST 0x00000000u
#define MIXERLINE_COMPONENTTYPE_DST_UNDEFINED 0x00000000u
#define MIXERLINE_COMPONENTTYPE_DST_DIGITAL 0x00000001u
#define MIXERLINE_COMPONENTTYPE_DST_LINE 0x00000002u
#define MIXERLINE_COMPONENTTYPE_DST_MONITOR 0x00000003u
#define MIXERLINE_COMPONENTTYPE_DST_SPEAKERS 0x00000004u
#define MIXERLINE_COMPONENTTYPE_DST_HEADPHONES 0x00000005u
#define MIXERLINE_COMPONENTTYPE_DST_TELEPHONE 0x00000006u
#define MIXERLINE_COMPONENTTYPE_DST_WAVEIN 0x00000007u
#define MIXERLINE_COMPONENTTYPE_DST_VOICEIN 0x00000008u
#define MIXERLINE_COMPONENTTYPE_DST_LAST 0x00000008u
#define MIXERLINE_COMPONENTTYPE_SRC_FIRST 0x00001000u
#define MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED 0x00001000u
#define MIXERLINE_COMPONENTTYPE_SRC_DIGITAL 0x00001001u
#define MIXERLINE_COMPONENTTYPE_SRC_LINE 0x00001002u
#define MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE 0x00001003u
#define MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER 0x00001004u
#define MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC 0x00001005u
#define MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE 0x00001006u
#define MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER 0x00001007u
#define MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT 0x00001008u
#define MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY 0x00001009u
#define MIXERLINE_COMPONENTTYPE_SRC_ANALOG 0x0000100Au
#define MIXERLINE_COMPONENTTYPE_SRC_LAST 0x0000100Au

#define MIXERLINE_TARGETTYPE_UNDEFINED 0
#define MIXERLINE_TARGETTYPE_WAVEOUT 1
#define MIXERLINE_TARGETTYPE_WAVEIN 2

#define MIXERCONTROL_CONTROLF_UNIFORM 0x00000001u
#define MIXERCONTROL_CONTROLF_MULTIPLE 0x00000002u
#define MIXERCONTROL_CONTROLF_DISABLED 0x80000000u

#define MIXERCONTROL_CT_CLASS_MASK 0xF0000000u
#define MIXERCONTROL_CT_CLASS_CUSTOM 0x00000000u
#define MIXERCONTROL_CT_CLASS_METER 0x10000000u
#define MIXERCONTROL_CT_CLASS_SWITCH 0x20000000u
#define MIXERCONTROL_CT_CLASS_NUMBER 0x30000000u
#define MIXERCONTROL_CT_CLASS_SLIDER 0x40000000u
#define MIXERCONTROL_CT_CLASS_FADER 0x50000000u
#define MIXERCONTROL_CT_CLASS_TIME 0x60000000u
#define MIXERCONTROL_CT_CLASS_LIST 0x70000000u

#define MIXERCONTROL_CONTROLTYPE_BOOLEAN 0x20010000u
#define MIXERCONTROL_CONTROLTYPE_ONOFF 0x20010001u
#define MIXERCONTROL_CONTROLTYPE_MUTE 0x20010002u
#define MIXERCONTROL_CONTROLTYPE_FADER 0x50030000u
#define MIXERCONTROL_CONTROLTYPE_VOLUME 0x50030001u
#define MIXERCONTROL_CONTROLTYPE_SINGLESELECT 0x70010000u
#define MIXERCONTROL_CONTROLTYPE_MUX 0x70010001u
#define MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT 0x71010000u
#define MIXERCONTROL_CONTROLTYPE_MIXER 0x71010001u

struct HMIXER__;
using HMIXER = HMIXER__*;
using LPHMIXER = HMIXER*;
using HMIXEROBJ = void*;

struct MIXERCAPSW {
    WORD wMid = 0;
    WORD wPid = 0;
    UINT vDriverVersion = 0;
    WCHAR szPname[MAXPNAMELEN] = {};
    DWORD fdwSupport = 0;
    DWORD cDestinations = 0;
};
using MIXERCAPS = MIXERCAPSW;
using LPMIXERCAPSW = MIXERCAPSW*;

struct MIXERLINEW {
    DWORD cbStruct = sizeof(MIXERLINEW);
    DWORD dwDestination = 0;
    DWORD dwSource = 0;
    DWORD dwLineID = 0;
    DWORD fdwLine = 0;
    DWORD_PTR dwUser = 0;
    DWORD dwComponentType = 0;
    DWORD cChannels = 0;
    DWORD cConnections = 0;
    DWORD cControls = 0;
    WCHAR szShortName[MIXER_SHORT_NAME_CHARS] = {};
    WCHAR szName[MIXER_LONG_NAME_CHARS] = {};
    struct {
        DWORD dwType = 0;
        DWORD dwDeviceID = 0;
        WORD wMid = 0;
        WORD wPid = 0;
        UINT vDriverVersion = 0;
        WCHAR szPname[MAXPNAMELEN] = {};
    } Target;
};
using MIXERLINE = MIXERLINEW;
using LPMIXERLINEW = MIXERLINEW*;

struct MIXERCONTROLW {
    DWORD cbStruct = sizeof(MIXERCONTROLW);
    DWORD dwControlID = 0;
    DWORD dwControlType = 0;
    DWORD fdwControl = 0;
    DWORD cMultipleItems = 0;
    WCHAR szShortName[MIXER_SHORT_NAME_CHARS] = {};
    WCHAR szName[MIXER_LONG_NAME_CHARS] = {};
    union {
        struct {
            LONG lMinimum;
            LONG lMaximum;
        };
        struct {
            DWORD dwMinimum;
            DWORD dwMaximum;
        };
        DWORD dwReserved[6];
    } Bounds = {};
    union {
        DWORD cSteps;
        DWORD cbCustomData;
        DWORD dwReserved[6];
    } Metrics = {};
};
using MIXERCONTROL = MIXERCONTROLW;
using LPMIXERCONTROLW = MIXERCONTROLW*;

struct MIXERLINECONTROLSW {
    DWORD cbStruct = sizeof(MIXERLINECONTROLSW);
    DWORD dwLineID = 0;
    union {
        DWORD dwControlID;
        DWORD dwControlType;
    };
    DWORD cControls = 0;
    DWORD cbmxctrl = sizeof(MIXERCONTROLW);
    LPMIXERCONTROLW pamxctrl = nullptr;
    MIXERLINECONTROLSW() : dwControlID(0) {}
};
using MIXERLINECONTROLS = MIXERLINECONTROLSW;
using LPMIXERLINECONTROLSW = MIXERLINECONTROLSW*;

struct MIXERCONTROLDETAILS {
    DWORD cbStruct = sizeof(MIXERCONTROLDETAILS);
    DWORD dwControlID = 0;
    DWORD cChannels = 0;
    union {
        HWND hwndOwner;
        DWORD cMultipleItems;
    };
    DWORD cbDetails = 0;
    LPVOID paDetails = nullptr;
    MIXERCONTROLDETAILS() : hwndOwner(nullptr) {}
};
using LPMIXERCONTROLDETAILS = MIXERCONTROLDETAILS*;

struct MIXERCONTROLDETAILS_BOOLEAN {
    LONG fValue = 0;
};
struct MIXERCONTROLDETAILS_SIGNED {
    LONG lValue = 0;
};
struct MIXERCONTROLDETAILS_UNSIGNED {
    DWORD dwValue = 0;
};
struct MIXERCONTROLDETAILS_LISTTEXTW {
    DWORD dwParam1 = 0;
    DWORD dwParam2 = 0;
    WCHAR szName[MIXER_LONG_NAME_CHARS] = {};
};
using MIXERCONTROLDETAILS_LISTTEXT = MIXERCONTROLDETAILS_LISTTEXTW;

UINT mixerGetNumDevs();
MMRESULT mixerGetDevCaps(UINT_PTR mixerId, MIXERCAPSW* caps, UINT size);
// callback: an HWND with CALLBACK_WINDOW, or 0 with CALLBACK_NULL.
MMRESULT mixerOpen(LPHMIXER phmx, UINT mixerId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT mixerClose(HMIXER hmx);
// mixer: a mixer id (MIXER_OBJECTF_MIXER) or an HMIXER cast to HMIXEROBJ
// (MIXER_OBJECTF_HMIXER); mixer ids are passed as reinterpret_cast<HMIXEROBJ>(id).
MMRESULT mixerGetID(HMIXEROBJ mixer, UINT* pMixerId, DWORD flags);
MMRESULT mixerGetLineInfo(HMIXEROBJ mixer, LPMIXERLINEW line, DWORD flags);
MMRESULT mixerGetLineControls(HMIXEROBJ mixer, LPMIXERLINECONTROLSW controls, DWORD flags);
MMRESULT mixerGetControlDetails(HMIXEROBJ mixer, LPMIXERCONTROLDETAILS details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, LPMIXERCONTROLDETAILS details, DWORD flags);

// Helpers for passing a mixer id where a mixer object is expected.
inline HMIXEROBJ MixerIdObj(UINT id) { return reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(id)); }
