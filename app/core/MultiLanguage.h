// The holder of the program's translatable texts: 64 texts and 18 more.
// One lives from start-up to exit; the program speaks English only, so
// every text stays empty.
#pragma once

#include "platform/cstring.h"

class CMultiLanguage {
public:
    static constexpr int kTexts = 64;
    static constexpr int kMoreTexts = 18;

    // Text index (0 .. kTexts + kMoreTexts - 1); empty outside.
    const CString& Text(int index) const;

private:
    CString m_texts[kTexts];
    CString m_moreTexts[kMoreTexts];
};
