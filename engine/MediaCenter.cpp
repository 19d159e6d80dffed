#include "engine/MediaCenter.h"

CMediaCenter g_MediaCenter;

int CMediaCenter::GetMediaFormat(const std::wstring& strPath) const {
    if (strPath.size() < 2) return FMT_WAV;
    size_t dot = strPath.rfind(L'.');
    if (dot == std::wstring::npos) return FMT_WAV;
    std::wstring ext = strPath.substr(dot + 1);
    for (auto& c : ext)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (ext == L"wav") return FMT_WAV;
    if (ext == L"ape") return FMT_APE;
    if (ext == L"flac") return FMT_FLAC;
    if (ext == L"mp3") return FMT_MP3;
    if (ext == L"ogg") return FMT_OGG;
    if (ext == L"wma") return FMT_WMA;
    return FMT_WAV;
}

int CMediaCenter::GetMediaFormat(const wchar_t* strPath) const {
    return GetMediaFormat(std::wstring(strPath ? strPath : L""));
}

void CMediaCenter::ClearTagRecord(TagRecord* pTag) const {
    if (!pTag) return;
    for (int i = 0; i < TagRecord::kFieldCount; ++i) pTag->Field(i)->clear();
}
