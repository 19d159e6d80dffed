// A tag written into a file reaches the file list rows of that file and the
// tag windows showing it; a window keeps the user's unsaved edits.
#include <gtest/gtest.h>

#include <memory>

#include "app/core/TagWrites.h"
#include "platform/text.h"

namespace {

TagRecord Titled(const wchar_t* title, const wchar_t* comment = L"") {
    TagRecord t;
    t.strTitle = title;
    t.strComment = comment;
    return t;
}

TEST(TagWrites, TheRuleOfAWindowWhenATagIsWrittenIntoAFile) {
    const TagRecord before = Titled(L"Old"), written = Titled(L"My first take"), typed = Titled(L"Typed");
    const struct {
        const char* what;
        const wchar_t* shown;
        TagRecord fields;
        TagFollow want;
    } cases[] = {
        {"no file shown", L"", before, TagFollow::None},
        {"another file", L"/m/b.ogg", before, TagFollow::None},
        {"the name in other letter case is another file", L"/m/A.ogg", before, TagFollow::None},
        {"the file, no edits", L"/m/a.ogg", before, TagFollow::Refresh},
        {"the file, unsaved edits", L"/m/a.ogg", typed, TagFollow::KeepEdits},
        {"the file, its fields typed as written", L"/m/a.ogg", written, TagFollow::Adopt},
        {"another file with unsaved edits", L"/m/b.ogg", typed, TagFollow::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FollowOfWrite(c.shown, before, c.fields, L"/m/a.ogg", written), c.want);
    }
}

// A window as the hub sees it; its fields, like a multi-line edit, keep
// line ends as "\n".
class FakeWindow : public CTagView {
public:
    explicit FakeWindow(const wchar_t* file) : file(file) {}
    CString ShownFile() const override { return file; }
    TagRecord FieldsNow() override { return fields; }
    void ShowFields(const TagRecord& tag) override {
        fields = tag;
        CString comment(fields.strComment);
        comment.Replace(L"\r\n", L"\n");
        fields.strComment = comment;
        ++shown;
    }
    // The user's load of a file.
    void Open(const TagRecord& tag) { ShowLoaded(tag); }

    CString file;
    TagRecord fields;
    int shown = 0;
};

TEST(TagWrites, EveryRowOfTheFileTakesTheTagAndTheWindowsFollowUnlessEdited) {
    CFileListModel list;
    // Files that do not exist: the rows are listed without reading them.
    for (const wchar_t* path : {L"/nowhere/a.ogg", L"/nowhere/b.ogg", L"/nowhere/a.ogg", L"/nowhere/A.ogg"})
        list.AddFileRow(path, nullptr);
    CTagWrites writes(&list);
    FakeWindow editor(L"/nowhere/a.ogg"), settings(L"/nowhere/a.ogg"), edited(L"/nowhere/a.ogg"),
        other(L"/nowhere/b.ogg");
    for (FakeWindow* w : {&editor, &settings, &edited, &other}) {
        writes.Add(w);
        w->Open(Titled(L"Old", L"one\r\ntwo"));
    }
    edited.fields.strArtist = L"typed, not saved";
    editor.fields = Titled(L"My first take", L"line\nnext");

    editor.Wrote(L"/nowhere/a.ogg", editor.fields);
    EXPECT_EQ(CTagWrites::RowsOf(list, L"/nowhere/a.ogg"), (std::vector<int>{0, 2}));
    for (int row = 0; row < list.GetRowCount(); ++row) {
        SCOPED_TRACE(row);
        const bool ofFile = row == 0 || row == 2;
        EXPECT_EQ(list.GetEntry(row)->tag.strTitle, ofFile ? L"My first take" : L"");
    }
    // The writer's fields are its own and saved now.
    EXPECT_EQ(editor.shown, 1);
    EXPECT_EQ(editor.LoadedTag(), editor.fields);
    // A window of the file without edits shows the tag; one with edits keeps them.
    EXPECT_EQ(settings.fields.strTitle, L"My first take");
    EXPECT_EQ(settings.LoadedTag(), settings.fields);
    EXPECT_EQ(edited.fields.strTitle, L"Old");
    EXPECT_EQ(edited.fields.strArtist, L"typed, not saved");
    EXPECT_EQ(other.fields.strTitle, L"Old");

    // The line ends a field keeps otherwise are no edit of the user's: the
    // next write still reaches it.
    TagRecord again = Titled(L"Second", L"a\r\nb");
    settings.fields = again;
    settings.fields.strComment = L"a\nb";
    settings.Wrote(L"/nowhere/a.ogg", settings.fields);
    EXPECT_EQ(editor.fields.strTitle, L"Second");
    EXPECT_EQ(edited.fields.strTitle, L"Old");

    // A write of no window's (a recording's tag) reaches the rows and the windows.
    writes.Written(L"/nowhere/a.ogg", Titled(L"Recorded"), nullptr);
    EXPECT_EQ(list.GetEntry(2)->tag.strTitle, L"Recorded");
    EXPECT_EQ(editor.fields.strTitle, L"Recorded");
    EXPECT_EQ(settings.fields.strTitle, L"Recorded");
}

TEST(TagWrites, AWindowOrTheHubMayGoFirst) {
    CFileListModel list;
    list.AddFileRow(L"/nowhere/a.ogg", nullptr);
    auto writes = std::make_unique<CTagWrites>(&list);
    {
        FakeWindow gone(L"/nowhere/a.ogg");
        writes->Add(&gone);
    }
    FakeWindow stays(L"/nowhere/a.ogg");
    writes->Add(&stays);
    writes->Written(L"/nowhere/a.ogg", Titled(L"Once"), nullptr);
    EXPECT_EQ(stays.fields.strTitle, L"Once");
    writes.reset();
    // Without the hub a write only makes the window's fields its saved ones.
    stays.fields = Titled(L"Alone");
    stays.Wrote(L"/nowhere/a.ogg", stays.fields);
    EXPECT_EQ(stays.LoadedTag(), stays.fields);
    EXPECT_EQ(list.GetEntry(0)->tag.strTitle, L"Once");
}

}  // namespace
