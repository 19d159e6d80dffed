// The APE tag keys of the program's 13 tag fields, and how the items of a
// tag are taken into a TagRecordEx (shared by the decoder and the tag
// class).
#pragma once

#include "codecs/tagtext/TagRecords.h"
#include "platform/cstring.h"

class CAPETag;

// The key each field is written under, in field order.
extern const wchar_t* const kApeWriteKeys[TagRecordEx::kFieldCount];

// One item: a key of the read table (names compare upper-cased) replaces
// its field; another name with a value of at most 255 characters goes into
// strOther as NAME: value, a longer one is dropped.  Every kept item is
// added to *pAllFields as NAME: value.  Lines are joined by CR LF.
void ParseApeTagField(const CString& strName, const CString& strValue, TagRecordEx* pTag, CString* pAllFields);

// Every text item of an analysed tag through ParseApeTagField, in file
// order.  Binary items are skipped.
void ReadApeTagItems(CAPETag& tag, TagRecordEx* pTag, CString* pAllFields);
