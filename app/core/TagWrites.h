// A tag written into a file reaches everyone who holds that file's tag:
// every file list row of the file takes it, and each tag window showing the
// file shows it, unless the user has edits there not yet saved (those stay).
//
// The tag windows derive from CTagView and register with the program's one
// CTagWrites.  A view keeps the tag it last loaded or saved; its fields
// differ from that tag exactly while the user has unsaved edits.
#pragma once

#include <vector>

#include "app/core/FileListModel.h"
#include "platform/cstring.h"
#include "platform/tagrecord.h"

class CTagWrites;

// What a tag window does when a tag is written into a file.
enum class TagFollow {
    None,       // it shows another file (or none)
    Adopt,      // its fields hold the written tag already: they count as loaded
    Refresh,    // no unsaved edits: its fields show the written tag
    KeepEdits,  // the user's unsaved edits stay
};

// The rule: shownFile and loaded are what the window shows and what it last
// loaded or saved there; fields what its controls hold now.
TagFollow FollowOfWrite(const CString& shownFile, const TagRecord& loaded, const TagRecord& fields,
                        const CString& writtenFile, const TagRecord& written);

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
    // The window wrote tag into path: it counts as loaded, and the rows and
    // the other windows of path follow.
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
    // path takes it, the writer's fields count as loaded, and every other
    // view showing path follows FollowOfWrite.
    void Written(const CString& path, const TagRecord& tag, CTagView* writer);

    // The rows of path, in order.
    static std::vector<int> RowsOf(const CFileListModel& list, const CString& path);

private:
    CFileListModel* m_list;
    std::vector<CTagView*> m_views;
};
