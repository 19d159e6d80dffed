/*
 * CTagWrites holds its views, and each view holds a back pointer to it. Add, Remove and both
 * destructors keep the two sides matching, so neither is reached through the other after it is
 * gone. Written carries a tag to the list rows, then to the writer, then to the other views
 * showing that path.
 */
#include "app/core/TagWrites.h"

#include <algorithm>

#include "app/core/TagFiles.h"

TagRecord WithEdits(const TagRecord& base, const TagRecord& loaded, const TagRecord& fields) {
    TagRecord out = base;
    for (int i = 0; i < TagRecord::kFieldCount; ++i)
        if (*fields.Field(i) != *loaded.Field(i)) *out.Field(i) = *fields.Field(i);
    return out;
}

CTagView::~CTagView() {
    if (m_writes) m_writes->Remove(this);
}

void CTagView::ShowLoaded(const TagRecord& tag) {
    ShowFields(tag);
    // Taken from FieldsNow rather than tag, so a control that reshapes a text does not make it
    // look like an edit.
    m_loaded = FieldsNow();
}

TagRecord CTagView::EditsOnFile(const CString& path, const TagRecord& fields) const {
    TagRecord current;
    // When the file cannot be read, base and loaded are the same tag, so the result is the loaded
    // tag with the edits on top.
    return WithEdits(tagfiles::ReadTagByExtension(path, &current) ? current : m_loaded, m_loaded, fields);
}

void CTagView::FollowWrite(const TagRecord& tag) {
    // Captured before ShowLoaded replaces both the fields and m_loaded.
    const TagRecord before = m_loaded, fields = FieldsNow();
    ShowLoaded(tag);
    const TagRecord edited = WithEdits(m_loaded, before, fields);
    // With no edits, edited equals m_loaded, and the fields are not set a second time.
    if (edited != m_loaded) ShowFields(edited);
}

void CTagView::Wrote(const CString& path, const TagRecord& tag) {
    // Without a registry only this view updates; rows and other windows are not told.
    if (m_writes)
        m_writes->Written(path, tag, this);
    else
        ShowLoaded(tag);
}

CTagWrites::~CTagWrites() {
    // Clears each back pointer so a view's destructor does not call Remove on a destroyed
    // registry.
    for (CTagView* v : m_views) v->m_writes = nullptr;
}

void CTagWrites::Add(CTagView* view) {
    // Adding a view twice is a no-op. A view moved from another registry leaves that one first, so
    // it belongs to at most one.
    if (!view || view->m_writes == this) return;
    if (view->m_writes) view->m_writes->Remove(view);
    view->m_writes = this;
    m_views.push_back(view);
}

void CTagWrites::Remove(CTagView* view) {
    const auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return;
    (*it)->m_writes = nullptr;
    m_views.erase(it);
}

std::vector<int> CTagWrites::RowsOf(const CFileListModel& list, const CString& path) {
    std::vector<int> rows;
    for (int row = 0; row < list.GetRowCount(); ++row)
        if (list.GetItemPath(row) == path) rows.push_back(row);
    return rows;
}

void CTagWrites::Written(const CString& path, const TagRecord& tag, CTagView* writer) {
    if (m_list) {
        // The list's scratch tag is what UpdateItemTag stores.
        for (int row : RowsOf(*m_list, path)) {
            // Set before each UpdateItemTag, which stores it in that row.
            m_list->m_tag = tag;
            m_list->UpdateItemTag(row);
        }
        // A tag write changes the file's length.
        m_list->RefreshSizeFromFile(path);
    }
    if (writer) writer->ShowLoaded(tag);
    for (CTagView* v : m_views)
        if (v != writer && !path.IsEmpty() && v->ShownFile() == path) v->FollowWrite(tag);
}
