// A tag written into a file reaches the file list rows of that file and the
// tag windows showing it; a window keeps the user's unsaved edits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/core/TagFiles.h"
#include "app/core/TagWrites.h"
#include "platform/text.h"

namespace {

TagRecord Titled(const wchar_t* title, const wchar_t* comment = L"") {
    TagRecord t;
    t.strTitle = title;
    t.strComment = comment;
    return t;
}

// Title, artist and comment from a text "title|artist|comment".
TagRecord Tag(const wchar_t* text) {
    TagRecord t;
    std::wstring* fields[] = {&t.strTitle, &t.strArtist, &t.strComment};
    std::wstring rest = text;
    for (std::wstring* f : fields) {
        const size_t bar = rest.find(L'|');
        *f = rest.substr(0, bar);
        rest = bar == std::wstring::npos ? std::wstring() : rest.substr(bar + 1);
    }
    return t;
}

TEST(TagWrites, TheUsersEditsGoOnTopOfTheTagAsItIsNow) {
    // loaded: what the window loaded or saved last; fields: what it holds;
    // base: the file's tag now (or a tag another window wrote).
    const struct {
        const char* what;
        const wchar_t *base, *loaded, *fields, *want;
    } cases[] = {
        {"no edits: the file's tag whole", L"New|Band|note", L"Old|Band|", L"Old|Band|", L"New|Band|note"},
        {"one field edited, the others from the file", L"New|Band|note", L"Old|Band|", L"Old|Me|", L"New|Me|note"},
        {"a field emptied by the user stays empty", L"New|Band|note", L"Old|Band|", L"Old||", L"New||note"},
        {"a field typed back to its loaded text is no edit", L"New|Band|", L"Old|Band|", L"Old|Band|", L"New|Band|"},
        {"an edit the file holds already", L"New|Band|", L"Old|Band|", L"New|Band|", L"New|Band|"},
        {"every field edited: the fields whole", L"New|Band|note", L"Old|Band|", L"Mine|Me|mine", L"Mine|Me|mine"},
        {"an edit wins over the file's change of that field", L"New|Band|", L"Old|Band|", L"Typed|Band|",
         L"Typed|Band|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WithEdits(Tag(c.base), Tag(c.loaded), Tag(c.fields)), Tag(c.want));
    }
    // Every one of the 13 fields counts on its own.
    TagRecord loaded, fields, base;
    for (int i = 0; i < TagRecord::kFieldCount; ++i) {
        *base.Field(i) = L"file";
        *fields.Field(i) = i % 2 ? L"typed" : L"";
    }
    const TagRecord out = WithEdits(base, loaded, fields);
    for (int i = 0; i < TagRecord::kFieldCount; ++i) EXPECT_EQ(*out.Field(i), i % 2 ? L"typed" : L"file") << i;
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
    // The writer shows what it wrote, as saved.
    EXPECT_EQ(editor.fields, Titled(L"My first take", L"line\nnext"));
    EXPECT_EQ(editor.LoadedTag(), editor.fields);
    // A window of the file without edits shows the tag; one with edits
    // shows it in every field but the edited one.
    EXPECT_EQ(settings.fields.strTitle, L"My first take");
    EXPECT_EQ(settings.LoadedTag(), settings.fields);
    EXPECT_EQ(edited.fields.strTitle, L"My first take");
    EXPECT_EQ(edited.fields.strComment, L"line\nnext");
    EXPECT_EQ(edited.fields.strArtist, L"typed, not saved");
    // The edit is still one: against the tag the file holds now.
    EXPECT_EQ(edited.LoadedTag().strTitle, L"My first take");
    EXPECT_EQ(edited.LoadedTag().strArtist, L"");
    EXPECT_EQ(other.fields.strTitle, L"Old");

    // The line ends a field keeps otherwise are no edit of the user's: the
    // next write still reaches it.
    TagRecord again = Titled(L"Second", L"a\r\nb");
    settings.fields = again;
    settings.fields.strComment = L"a\nb";
    settings.Wrote(L"/nowhere/a.ogg", settings.fields);
    EXPECT_EQ(editor.fields.strTitle, L"Second");
    EXPECT_EQ(edited.fields.strTitle, L"Second");
    EXPECT_EQ(edited.fields.strArtist, L"typed, not saved");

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

TEST(TagWrites, TheRowsOfTheFileShowItsSizeAfterAWriteAndARename) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vr_tag_sizes_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const auto grow = [](const fs::path& f, size_t bytes) {
        std::ofstream(f, std::ios::app) << std::string(bytes, 'x');
    };
    const fs::path file = dir / "a.ogg", other = dir / "b.ogg";
    grow(file, 1000);
    grow(other, 1000);
    const CString path(PathFromUtf8(file.string()));
    CFileListModel list;
    for (const fs::path& f : {file, other, file}) list.AddFileRow(CString(PathFromUtf8(f.string())), nullptr);
    CTagWrites writes(&list);
    const auto sizes = [&] {
        std::vector<CString> texts;
        for (int row = 0; row < list.GetRowCount(); ++row) {
            const CString text = list.GetRowText(row, CFileListModel::COL_SIZE);
            EXPECT_EQ(text, CFileListModel::FormatSize(list.GetEntry(row)->nSize));
            texts.push_back(text);
        }
        return texts;
    };
    ASSERT_EQ(sizes(), (std::vector<CString>{L"1,000 bytes", L"1,000 bytes", L"1,000 bytes"}));
    // The tag grew the file by 3 KB.
    grow(file, 3000);
    grow(other, 3000);
    writes.Written(path, Titled(L"Longer"), nullptr);
    EXPECT_EQ(sizes(), (std::vector<CString>{L"3 KB", L"1,000 bytes", L"3 KB"}));
    EXPECT_EQ(list.GetEntry(2)->nSize, 4000u);
    // A rename shows the renamed file's size as it is now.
    grow(file, 2000);
    CString renamed;
    int check = 0;
    ASSERT_EQ(tagfiles::RenameFile(path, L"c.ogg", L"", &list, &renamed, &check), tagfiles::RenameResult::Renamed);
    EXPECT_EQ(sizes(), (std::vector<CString>{L"5 KB", L"1,000 bytes", L"5 KB"}));
    fs::remove_all(dir);
}

}  // namespace
