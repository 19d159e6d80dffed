/*
 * Maps one index over the two text arrays, and returns a shared empty text for any index outside
 * both.
 */
#include "app/core/MultiLanguage.h"

const CString& CMultiLanguage::Text(int index) const {
    static const CString kNone;
    if (index >= 0 && index < kTexts) return m_texts[index];
    if (index >= kTexts && index < kTexts + kMoreTexts) return m_moreTexts[index - kTexts];
    return kNone;
}
