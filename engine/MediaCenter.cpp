/*
 * Derives a path's format code through the registry's FormatOfPath, with a null wide string read
 * as empty, and empties every field of a tag record.
 */
#include "engine/MediaCenter.h"

CMediaCenter g_MediaCenter;

int CMediaCenter::GetMediaFormat(const std::wstring& strPath) const { return FormatOfPath(strPath); }

int CMediaCenter::GetMediaFormat(const wchar_t* strPath) const {
    return GetMediaFormat(std::wstring(strPath ? strPath : L""));
}

void CMediaCenter::ClearTagRecord(TagRecord* pTag) const {
    if (!pTag) return;
    for (int i = 0; i < TagRecord::kFieldCount; ++i) pTag->Field(i)->clear();
}
