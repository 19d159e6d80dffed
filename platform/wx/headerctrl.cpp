/*
 * Presents the columns of the wxListCtrl held in m_list as header items in the HDITEMW form.
 * GetItem fills the fields that the item's mask picks, and SetItem writes them back the same way.
 * With no list attached, or an index out of range, the count is 0 and both calls give FALSE.
 */
#include "platform/wx/controls_shared.h"

// ---------------------------------------------------------------------
// CHeaderCtrl

int CHeaderCtrl::GetItemCount() const { return m_list ? m_list->GetColumnCount() : 0; }

BOOL CHeaderCtrl::GetItem(int index, HDITEMW* item) const {
    if (!m_list || !item || index < 0 || index >= m_list->GetColumnCount()) return FALSE;
    wxListItem col;
    col.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT | wxLIST_MASK_WIDTH);
    m_list->GetColumn(index, col);
    if (item->mask & HDI_WIDTH) item->cxy = m_list->GetColumnWidth(index);
    if ((item->mask & HDI_TEXT) && item->pszText && item->cchTextMax > 0) {
        std::wstring t = col.GetText().ToStdWstring();
        // At most cchTextMax-1 characters are copied so that the terminator fits: with cchTextMax
        // 4 and a five-letter heading, n is 3.
        size_t n = std::min(t.size(), static_cast<size_t>(item->cchTextMax - 1));
        t.copy(item->pszText, n);
        item->pszText[n] = 0;
    }
    if (item->mask & HDI_FORMAT) {
        int f = HDF_LEFT;
        if (col.GetAlign() == wxLIST_FORMAT_RIGHT) f = HDF_RIGHT;
        if (col.GetAlign() == wxLIST_FORMAT_CENTRE) f = HDF_CENTER;
        // Right and centre map across, anything else reads as left, and the format always carries
        // HDF_OWNERDRAW.
        item->fmt = f | HDF_OWNERDRAW;
    }
    return TRUE;
}

BOOL CHeaderCtrl::SetItem(int index, const HDITEMW* item) {
    if (!m_list || !item || index < 0 || index >= m_list->GetColumnCount()) return FALSE;
    wxListItem col;
    col.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
    // The column is read first so that the text or alignment the mask leaves out keeps its current
    // value when SetColumn writes it back.
    m_list->GetColumn(index, col);
    if (item->mask & HDI_TEXT) col.SetText(wxString(item->pszText ? item->pszText : L""));
    if (item->mask & HDI_FORMAT) {
        int j = item->fmt & HDF_JUSTIFYMASK;
        col.SetAlign(j == HDF_RIGHT ? wxLIST_FORMAT_RIGHT : (j == HDF_CENTER ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT));
    }
    m_list->SetColumn(index, col);
    // Width is not part of the wxListItem mask above, so it is set on its own after the column.
    if (item->mask & HDI_WIDTH) m_list->SetColumnWidth(index, item->cxy);
    return TRUE;
}
