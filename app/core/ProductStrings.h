// The product's own strings: name, version and the addresses the About
// box and the Help menu open.  Constants of the program, never settings.
#pragma once

#include "platform/cstring.h"

class CVersionSpecial {
public:
    virtual ~CVersionSpecial() = default;

    CString GetHomePage() const { return m_strHomePage; }
    CString GetHomeCaption() const { return m_strHomeCaption; }
    CString GetSupportPage() const { return m_strSupportPage; }
    CString GetSupportMail() const { return m_strSupportMail; }
    CString GetSupportMailTo() const { return CString(L"mailto:") + m_strSupportMail; }
    CString GetProductTitle(BOOL bWithVersion) const {
        return bWithVersion ? m_strProduct + L" " + m_strVersion : m_strProduct;
    }

    // Where the media runtime the WMA library runs over can be had.
    static constexpr const wchar_t* kWmaRuntimePage = L"https://ffmpeg.org/download.html";

    int m_bHideHome = 0;

private:
    CString m_strHomePage = L"https://veltrisco.example/recorder/";
    CString m_strHomeCaption = L"Veltrisco Home";
    CString m_strSupportMail = L"support@veltrisco.example";
    CString m_strSupportPage = L"https://veltrisco.example/recorder/support/";
    CString m_strProduct = L"Veltrisco Recorder";
    CString m_strVersion = L"3.26";
};
