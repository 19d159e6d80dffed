#include "app/core/TagWrites.h"

#include <algorithm>

TagFollow FollowOfWrite(const CString& shownFile, const TagRecord& loaded, const TagRecord& fields,
                        const CString& writtenFile, const TagRecord& written) {
    if (shownFile.IsEmpty() || shownFile != writtenFile) return TagFollow::None;
    if (fields == written) return TagFollow::Adopt;
    if (fields == loaded) return TagFollow::Refresh;
    return TagFollow::KeepEdits;
}

CTagView::~CTagView() {
    if (m_writes) m_writes->Remove(this);
}

void CTagView::ShowLoaded(const TagRecord& tag) {
    ShowFields(tag);
    m_loaded = FieldsNow();
}

void CTagView::Wrote(const CString& path, const TagRecord& tag) {
    if (m_writes)
        m_writes->Written(path, tag, this);
    else
        Loaded(tag);
}

CTagWrites::~CTagWrites() {
    for (CTagView* v : m_views) v->m_writes = nullptr;
}

void CTagWrites::Add(CTagView* view) {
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
            m_list->m_tag = tag;
            m_list->UpdateItemTag(row);
        }
    }
    if (writer) writer->Loaded(writer->FieldsNow());
    for (CTagView* v : m_views) {
        if (v == writer) continue;
        switch (FollowOfWrite(v->ShownFile(), v->LoadedTag(), v->FieldsNow(), path, tag)) {
            case TagFollow::Adopt: v->Loaded(tag); break;
            case TagFollow::Refresh: v->ShowLoaded(tag); break;
            case TagFollow::None:
            case TagFollow::KeepEdits: break;
        }
    }
}
