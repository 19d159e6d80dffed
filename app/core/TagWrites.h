// A tag written into a file reaches everyone who holds that file's tag:
// every file list row of the file takes it (and the file's new size), and
// each tag window showing the file shows it in every field the user has not
// edited there; the fields the user edited and has not saved stay.
//
// The tag windows derive from CTagView and register with the program's one
// CTagWrites.  A view keeps the tag it last loaded or saved; a field of the
// view is an edit of the user's exactly while it differs from that tag.  A
// Save or Update writes the user's edits on top of the file's current tag
// (WithEdits), so fields the user never touched never put back an older
// text.
#pragma once

#include <vector>

#include "app/core/FileListModel.h"
#include "platform/cstring.h"
#include "platform/tagrecord.h"

class CTagWrites;

// base with the user's edits on top: each field where fields differs from
// loaded (the tag the window last loaded or saved) comes from fields, every
// other field from base.
TagRecord WithEdits(const TagRecord& base, const TagRecord& loaded, const TagRecord& fields);

// A tag window as CTagWrites sees it.
class CTagView {
public:
    CTagView() = default;
    CTagView(const CTagView&) = delete;
    CTagView& operator=(const CTagView&) = delete;
    virtual ~CTagView();

    // The file whose tag the window shows; empty: none.
    virtual CString ShownFile() const = 0;
    // The 13 texts its fields hold now.
    virtual TagRecord FieldsNow() = 0;
    // Its fields (and the texts behind them) become tag.
    virtual void ShowFields(const TagRecord& tag) = 0;

    // The fields show tag, loaded from a file or an entry: no edits.  What
    // counts as loaded is what the fields hold then (a control may show a
    // text otherwise than it was given, line ends for one).
    void ShowLoaded(const TagRecord& tag);
    // The fields hold tag as loaded or saved: no edits.
    void Loaded(const TagRecord& tag) { m_loaded = tag; }
    const TagRecord& LoadedTag() const { return m_loaded; }
    // What a Save or Update writes into path: the file's tag as it is now
    // with the user's edits (fields against the loaded tag) on top; the
    // loaded tag stands in when the file's tag cannot be read.
    TagRecord EditsOnFile(const CString& path, const TagRecord& fields) const;
    // tag was written into the shown file by someone else: it counts as
    // loaded, and the fields show it but for the user's edits, which stay.
    void FollowWrite(const TagRecord& tag);
    // The window wrote tag into path: its fields show it as loaded, and the
    // rows and the other windows of path follow.
    void Wrote(const CString& path, const TagRecord& tag);

private:
    friend class CTagWrites;
    TagRecord m_loaded;
    CTagWrites* m_writes = nullptr;
};

class CTagWrites {
public:
    explicit CTagWrites(CFileListModel* list = nullptr) : m_list(list) {}
    CTagWrites(const CTagWrites&) = delete;
    CTagWrites& operator=(const CTagWrites&) = delete;
    ~CTagWrites();

    void SetList(CFileListModel* list) { m_list = list; }
    // A view is told of writes until it is removed (or destroyed).
    void Add(CTagView* view);
    void Remove(CTagView* view);

    // tag was written into path by writer (null: by no window): every row of
    // path takes it and the file's size, the writer shows it as loaded, and
    // every other view showing path follows it (FollowWrite).
    void Written(const CString& path, const TagRecord& tag, CTagView* writer);

    // The rows of path, in order.
    static std::vector<int> RowsOf(const CFileListModel& list, const CString& path);

private:
    CFileListModel* m_list;
    std::vector<CTagView*> m_views;
};
