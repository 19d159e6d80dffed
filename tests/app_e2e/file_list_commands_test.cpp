// The file list's commands in the running program: a first Record on a
// fresh install asks for the file to record into; the tag windows and the
// rows agree on what is written into a file.
#include <filesystem>

#include "e2e_app.h"
#include "app/DlgTagEditor.h"
#include "app/DlgTagOption.h"
#include "app/core/FileListCommands.h"
#include "platform/wx/filedlg.h"

namespace {

namespace fs = std::filesystem;

bool Idle(CVeltriscoRecorderDlg& dlg) {
    const int s = dlg.Engine().GetState();
    return s == MEDIA_STOP || s == MEDIA_MONITOR;
}

class FileListCommandsTest : public e2e::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // A fresh install: no settings at all.
        fs::remove(PathToUtf8(m_app.m_strAppDataFolder + L"config.ini"));
    }
    void TearDown() override {
        SetFileDialogHook(nullptr);
        SetFolderDialogHook(nullptr);
        e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder);
        MainWindowFixture::TearDown();
    }
};

TEST_F(FileListCommandsTest, FirstRecordOnAFreshInstallAsksForTheFileAndRecordsIntoTheNameTyped) {
    e2e::SoundForRecorder sound;
    const CString typed = m_app.m_strMyMusicFolder + L"first take";  // a new name, typed without extension
    fs::remove(PathToUtf8(typed + L".mp3"));
    std::vector<FileDialogRequest> asked;
    SetFileDialogHook([&](const FileDialogRequest& req, std::vector<CString>* paths, DWORD* index) {
        asked.push_back(req);
        paths->push_back(typed);
        *index = 1;  // MP3
        return true;
    });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_EQ(dlg.FileList().GetRowCount(), 0);
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(asked.size(), 1u) << "Record opened no chooser";
        EXPECT_EQ(asked[0].title, CString(L"New/Open File"));
        // A chooser where a file that does not exist yet can be named.
        EXPECT_EQ(asked[0].mode, vrwx::FileChooserMode::Save);
        EXPECT_EQ(asked[0].initialDir, m_app.m_strMyMusicFolder);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        ASSERT_EQ(dlg.FileList().GetRowCount(), 1);
        EXPECT_EQ(dlg.FileList().GetItemPath(0), typed + L".mp3");
        EXPECT_TRUE(dlg.FileListPanel() && dlg.FileListPanel()->IsWindowVisible());
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.ShownFileSize() > 0; }, 5000));
        e2e::Click(dlg, IDC_STOP);
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Stop"));
        // Stop left no row selected: Record asks again, and a name already
        // listed takes its own row, no second one.
        ASSERT_EQ(dlg.FileList().GetSelectedCount(), 0);
        e2e::Click(dlg, IDC_RECORD);
        EXPECT_EQ(asked.size(), 2u);
        EXPECT_EQ(dlg.FileList().GetRowCount(), 1);
        EXPECT_TRUE(dlg.FileList().IsSelected(0));
        if (!Idle(dlg)) e2e::Click(dlg, IDC_STOP);
        m_messages.clear();  // the overwrite question, when the first take lasted a second
    });
    const std::string out = PathToUtf8(typed + L".mp3");
    ASSERT_TRUE(fs::exists(out));
    const std::string probe = e2e::Run("ffprobe -v error -show_entries format=format_name,duration -of csv=p=0 '" +
                                       out + "' 2>&1");
    EXPECT_NE(probe.find("mp3"), std::string::npos) << probe;
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

TEST_F(FileListCommandsTest, CancelledChooserRecordsNothing) {
    int asked = 0;
    SetFileDialogHook([&](const FileDialogRequest&, std::vector<CString>*, DWORD*) {
        ++asked;
        return false;
    });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        e2e::Click(dlg, IDC_RECORD);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(dlg.FileList().GetRowCount(), 0);
        EXPECT_TRUE(Idle(dlg));
    });
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(FileListCommandsTest, PlayFileListPlaysTheRowsInTurnFromTheSelectedOne) {
    const std::string music = PathToUtf8(m_app.m_strMyMusicFolder);
    std::vector<CString> files;
    for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
        const std::string path = music + name;
        ASSERT_EQ(e2e::Run("sox -q -n -r 44100 -c 2 -b 16 '" + path + "' synth 1 sine 440; echo $?"), "0");
        files.push_back(Utf8ToWide(path));
    }
    SetFileDialogHook([&](const FileDialogRequest&, std::vector<CString>* paths, DWORD* index) {
        *paths = files;
        *index = 6;
        return true;
    });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        // The main menu's file list commands reach the panel.
        dlg.SendMessage(WM_COMMAND, ID_FILELIST_ADD_FILES, 0);
        ASSERT_EQ(dlg.FileList().GetRowCount(), 3);
        dlg.FileList().DeselectAll();
        // The menu's enabling rules run as it opens.
        CMenu* bar = dlg.GetMenu();
        ASSERT_NE(bar, nullptr);
        CMenu* fileMenu = nullptr;
        for (int i = 0; i < bar->GetMenuItemCount() && !fileMenu; ++i)
            if (CMenu* sub = bar->GetSubMenu(i))
                if (sub->GetMenuState(ID_FILELIST_PLAY_LIST, MF_BYCOMMAND) != 0xFFFFFFFFu) fileMenu = sub;
        ASSERT_NE(fileMenu, nullptr);
        dlg.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(fileMenu->GetSafeHmenu()), 0);
        EXPECT_FALSE(fileMenu->GetMenuState(ID_FILELIST_PLAY_LIST, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_TRUE(fileMenu->GetMenuState(ID_FILELIST_GO_TO_FOLDER, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_TRUE(fileMenu->GetMenuState(ID_FILELIST_REMOVE, MF_BYCOMMAND) & MF_GRAYED);
        dlg.FileList().SetSelected(1, true);
        dlg.SendMessage(WM_COMMAND, ID_FILELIST_PLAY_LIST, 0);
        std::vector<int> played;
        const bool ended = e2e::WaitFor(
            [&] {
                if (dlg.Engine().GetState() == MEDIA_PLAY &&
                    (played.empty() || played.back() != dlg.FileList().m_nActiveRow))
                    played.push_back(dlg.FileList().m_nActiveRow);
                return played.size() >= 2 && Idle(dlg) && !dlg.FileList().m_bPlayList;
            },
            20000);  // a second each, with the pause of three seconds between files
        EXPECT_TRUE(ended);
        EXPECT_EQ(played, (std::vector<int>{1, 2}));
        EXPECT_EQ(e2e::RowStatus(dlg, 2), CString(L"Stop"));
    });
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

// Title, artist and album of an MP3 file as mutagen reads them (ID3v2, or
// ID3v1 when there is no ID3v2 tag).
std::string Id3Texts(const std::string& path) {
    return e2e::Run("/usr/bin/python3 -c \"import sys; from mutagen.id3 import ID3; t = ID3(sys.argv[1]); "
                    "print('|'.join(str(t.get(k, '')) for k in ('TIT2', 'TPE1', 'TALB')))\" '" +
                    path + "' 2>&1");
}

TEST_F(FileListCommandsTest, TagSettingsGoIntoTheNextRecordingAndIntoAnIdleFile) {
    e2e::SoundForRecorder sound;
    const CString target = m_app.m_strMyMusicFolder + L"tagged.mp3";
    fs::remove(PathToUtf8(target));
    SetFileDialogHook([&](const FileDialogRequest&, std::vector<CString>* paths, DWORD* index) {
        paths->push_back(target);
        *index = 1;
        return true;
    });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        dlg.SendMessage(WM_COMMAND, ID_FILELIST_TAG_SETTINGS, 0);
        ASSERT_NE(dlg.TagOptionWindow(), nullptr);
        CDlgTagOption& tags = *dlg.TagOptionWindow();
        EXPECT_TRUE(tags.IsWindowVisible());
        // No row selected yet: Save says so.
        tags.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TAG_SAVE, BN_CLICKED), 0);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0], "No file is selected in the file list.");
        m_messages.clear();
        tags.SetDlgItemText(IDC_TAG_TITLE, L"Morning Take");
        tags.SetDlgItemText(IDC_TAG_ARTIST, L"The Testers");
        // Closing keeps what was typed.
        tags.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_FALSE(tags.IsWindowVisible());

        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        // A file being recorded is not retagged.
        dlg.FileList().ShowItemTag(0);
        e2e::WaitFor([&] { return dlg.FileList().GetItemDuration(0, nullptr) > 0; }, 3000);
        tags.SetDlgItemText(IDC_TAG_ALBUM, L"Never");
        tags.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TAG_SAVE, BN_CLICKED), 0);
        ASSERT_FALSE(m_messages.empty());
        EXPECT_EQ(m_messages.back(), "Please stop playing or recording first!");
        m_messages.clear();
        e2e::Click(dlg, IDC_STOP);
        ASSERT_TRUE(Idle(dlg));
        ASSERT_TRUE(e2e::WaitForTakes(dlg));
        EXPECT_EQ(Id3Texts(PathToUtf8(target)), "Morning Take|The Testers|");

        // Saved into the idle file: the window shows the entry's tag (the
        // list's, empty here), and what is typed there goes on top of the
        // file's tag; the field not touched keeps the file's text.
        dlg.FileList().SetSelected(0, true);
        dlg.FileList().ShowItemTag(0);
        EXPECT_EQ(tags.m_strFilePath, target);
        EXPECT_EQ(tags.GetDlgItemText(IDC_TAG_TITLE), CString());
        tags.SetDlgItemText(IDC_TAG_TITLE, L"Evening Take");
        tags.SetDlgItemText(IDC_TAG_ALBUM, L"Second Album");
        tags.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TAG_SAVE, BN_CLICKED), 0);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0], "Save Tag Success!");
        EXPECT_EQ(Id3Texts(PathToUtf8(target)), "Evening Take|The Testers|Second Album");
        EXPECT_EQ(dlg.FileList().GetEntry(0)->tag.strAlbum, L"Second Album");
        m_messages.clear();
    });
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

// Title and artist of any tagged file as mutagen reads them.
std::string MutagenTexts(const std::string& path) {
    return e2e::Run("/usr/bin/python3 -c \"import sys, mutagen; f = mutagen.File(sys.argv[1], easy=True); "
                    "print('|'.join((f.get(k) or [''])[0] for k in ('title', 'artist')))\" '" +
                    path + "' 2>&1");
}

// A tag written by one tag window reaches the file list row of the file
// (its tag and its size) and the other window: Tag Settings shows what the
// Tag Editor wrote and its Save keeps it; a window shows the other's write
// in every field but those with the user's unsaved edits, and its own
// write puts only those edits on top of the file's tag.
TEST_F(FileListCommandsTest, WhatOneTagWindowWritesTheRowAndTheOtherWindowShow) {
    const std::string folder = PathToUtf8(m_app.m_strMyMusicFolder) + "tag windows";
    fs::create_directories(folder);
    const std::string file = folder + "/first take.ogg";
    e2e::Run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -c:a libvorbis '" + file + "' 2>&1");
    ASSERT_EQ(MutagenTexts(file), "|");
    const CString path(PathFromUtf8(file));
    SetFolderDialogHook([&](const FolderDialogRequest&, CString* chosen) {
        *chosen = CString(PathFromUtf8(folder));
        return true;
    });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        dlg.FileList().AddFileRow(path, nullptr);
        ASSERT_TRUE(dlg.FileListPanel()->EnsureWindow());
        CAdListCtrl& rows = dlg.FileListPanel()->m_list;
        const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
        // The user selects the row in the file list.
        auto selectRow = [&] {
            rows.SetItemState(0, 0, both);
            rows.SetItemState(0, both, both);
        };

        // The Tag Editor writes the title into the file.
        dlg.SendMessage(WM_COMMAND, ID_TAG_EDITOR, 0);
        ASSERT_NE(dlg.TagEditorWindow(), nullptr);
        CDlgTagEditor& editor = *dlg.TagEditorWindow();
        editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TE_BROWSE, BN_CLICKED), 0);
        ASSERT_EQ(editor.m_list.GetItemCount(), 1);
        editor.m_list.SetItemState(0, both, both);
        ASSERT_EQ(editor.m_strCurrentFile, path);
        auto update = [&](const wchar_t* title) {
            editor.SetDlgItemText(IDC_TAG_TITLE, title);
            m_messages.clear();
            editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TE_UPDATE, BN_CLICKED), 0);
            EXPECT_EQ(m_messages, std::vector<std::string>{"Update Success!"});
        };
        // The row shows the file's size after each write.
        const auto sizeShown = [&] {
            const auto bytes = fs::file_size(file);
            EXPECT_EQ(dlg.FileList().GetEntry(0)->nSize, bytes);
            EXPECT_EQ(dlg.FileList().GetRowText(0, CFileListModel::COL_SIZE), CFileListModel::FormatSize(bytes));
            return bytes;
        };
        const auto sizeBefore = sizeShown();
        editor.SetDlgItemText(IDC_TAG_LYRICS, CString(L'l', 4000).c_str());
        update(L"My first take");
        EXPECT_EQ(MutagenTexts(file), "My first take|");
        EXPECT_EQ(dlg.FileList().GetEntry(0)->tag.strTitle, L"My first take");
        EXPECT_GT(sizeShown(), sizeBefore + 3000);

        // Tag Settings for the row shows it, and its Save keeps it.
        dlg.SendMessage(WM_COMMAND, ID_FILELIST_TAG_SETTINGS, 0);
        ASSERT_NE(dlg.TagOptionWindow(), nullptr);
        CDlgTagOption& settings = *dlg.TagOptionWindow();
        selectRow();
        ASSERT_EQ(settings.m_strFilePath, path);
        EXPECT_EQ(settings.GetDlgItemText(IDC_TAG_TITLE), CString(L"My first take"));
        m_messages.clear();
        settings.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TAG_SAVE, BN_CLICKED), 0);
        EXPECT_EQ(m_messages, std::vector<std::string>{"Save Tag Success!"});
        EXPECT_EQ(MutagenTexts(file), "My first take|");

        // Tag Settings, open on the file without edits, shows the next write.
        update(L"Second take");
        EXPECT_EQ(settings.GetDlgItemText(IDC_TAG_TITLE), CString(L"Second take"));
        // With an edit of the user's not yet saved it shows the write in
        // every other field and keeps the edit ...
        settings.SetDlgItemText(IDC_TAG_ARTIST, L"Me");
        update(L"Third take");
        EXPECT_EQ(MutagenTexts(file), "Third take|");
        EXPECT_EQ(settings.GetDlgItemText(IDC_TAG_TITLE), CString(L"Third take"));
        EXPECT_EQ(settings.GetDlgItemText(IDC_TAG_ARTIST), CString(L"Me"));
        // ... and its Save adds the edit to the file's tag, no older title
        // put back; the Tag Editor, without edits, shows it.
        m_messages.clear();
        settings.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TAG_SAVE, BN_CLICKED), 0);
        EXPECT_EQ(m_messages, std::vector<std::string>{"Save Tag Success!"});
        EXPECT_EQ(MutagenTexts(file), "Third take|Me");
        EXPECT_EQ(editor.GetDlgItemText(IDC_TAG_TITLE), CString(L"Third take"));
        EXPECT_EQ(editor.GetDlgItemText(IDC_TAG_ARTIST), CString(L"Me"));
        EXPECT_EQ(dlg.FileList().GetEntry(0)->tag.strArtist, L"Me");
        sizeShown();

        // The other way round: an edit in the Tag Editor outlives a Save of
        // Tag Settings, and its Update keeps the title that Save wrote.
        editor.SetDlgItemText(IDC_TAG_ARTIST, L"Editor");
        settings.SetDlgItemText(IDC_TAG_TITLE, L"Fourth take");
        m_messages.clear();
        settings.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TAG_SAVE, BN_CLICKED), 0);
        EXPECT_EQ(m_messages, std::vector<std::string>{"Save Tag Success!"});
        EXPECT_EQ(MutagenTexts(file), "Fourth take|Me");
        EXPECT_EQ(editor.GetDlgItemText(IDC_TAG_TITLE), CString(L"Fourth take"));
        EXPECT_EQ(editor.GetDlgItemText(IDC_TAG_ARTIST), CString(L"Editor"));
        m_messages.clear();
        editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TE_UPDATE, BN_CLICKED), 0);
        EXPECT_EQ(m_messages, std::vector<std::string>{"Update Success!"});
        EXPECT_EQ(MutagenTexts(file), "Fourth take|Editor");
        EXPECT_EQ(settings.GetDlgItemText(IDC_TAG_TITLE), CString(L"Fourth take"));
        EXPECT_EQ(settings.GetDlgItemText(IDC_TAG_ARTIST), CString(L"Editor"));
        EXPECT_EQ(dlg.FileList().GetEntry(0)->tag.strLyrics, std::wstring(4000, L'l'));
        sizeShown();
        m_messages.clear();
    });
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    fs::remove_all(folder);
}

// Tag Settings follows the file list: when the row it shows goes it shows
// the row now selected, or nothing, and Save writes only into the file it
// shows, wherever that file's row has moved.
TEST_F(FileListCommandsTest, TagSettingsSavesOnlyIntoTheFileItShowsAfterRowsLeave) {
    const std::string folder = PathToUtf8(m_app.m_strMyMusicFolder) + "rows leave";
    fs::create_directories(folder);
    std::vector<CString> files;
    for (const char* name : {"a", "b", "c"}) {
        const std::string mp3 = folder + "/" + name + ".mp3";
        ASSERT_EQ(e2e::Run("sox -q -n -r 44100 -c 1 -b 16 -t wav - synth 1 sine 440 | lame --quiet --id3v1-only "
                           "--tt 'Take " + std::string(name) + "' --ta 'Artist " + name + "' - '" + mp3 + "'; echo $?"),
                  "0");
        files.push_back(CString(PathFromUtf8(mp3)));
    }
    const std::string a = PathToUtf8(files[0]), b = PathToUtf8(files[1]), c = PathToUtf8(files[2]);
    SetFileDialogHook([&](const FileDialogRequest&, std::vector<CString>* paths, DWORD* index) {
        *paths = files;
        *index = 0;
        return true;
    });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        dlg.SendMessage(WM_COMMAND, ID_FILELIST_ADD_FILES, 0);
        ASSERT_EQ(dlg.FileList().GetRowCount(), 3);
        dlg.SendMessage(WM_COMMAND, ID_FILELIST_TAG_SETTINGS, 0);
        ASSERT_NE(dlg.TagOptionWindow(), nullptr);
        CDlgTagOption& settings = *dlg.TagOptionWindow();
        CAdListCtrl& rows = dlg.FileListPanel()->m_list;
        const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
        const auto selectRow = [&](int row) {
            for (int r = 0; r < rows.GetItemCount(); ++r) rows.SetItemState(r, 0, both);
            rows.SetItemState(row, both, both);
        };
        const auto save = [&](const wchar_t* title) {
            settings.SetDlgItemText(IDC_TAG_TITLE, title);
            m_messages.clear();
            settings.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TAG_SAVE, BN_CLICKED), 0);
        };

        // a.mp3 shown, then removed: no row is selected now, so the window
        // shows nothing and Save writes nowhere.
        selectRow(0);
        ASSERT_EQ(settings.m_strFilePath, files[0]);
        EXPECT_EQ(settings.GetDlgItemText(IDC_TAG_ARTIST), CString(L"Artist a"));
        dlg.SendMessage(WM_COMMAND, ID_FILELIST_REMOVE, 0);
        ASSERT_EQ(dlg.FileList().GetRowCount(), 2);
        ASSERT_EQ(dlg.FileList().GetSelectedCount(), 0);
        EXPECT_EQ(settings.m_strFilePath, CString());
        EXPECT_EQ(settings.GetDlgItemText(IDC_TAG_ARTIST), CString());
        save(L"Changed");
        EXPECT_EQ(m_messages, std::vector<std::string>{"No file is selected in the file list."});
        EXPECT_EQ(Id3Texts(a), "Take a|Artist a|");
        EXPECT_EQ(Id3Texts(b), "Take b|Artist b|");

        // c.mp3 shown while b.mp3, above it, leaves: the window stays on
        // c.mp3 and Save writes there.
        selectRow(1);
        ASSERT_EQ(settings.m_strFilePath, files[2]);
        dlg.FileList().DeselectAll();
        dlg.FileList().SetSelected(0, true);
        dlg.SendMessage(WM_COMMAND, ID_FILELIST_REMOVE, 0);
        ASSERT_EQ(dlg.FileList().GetRowCount(), 1);
        EXPECT_EQ(settings.m_strFilePath, files[2]);
        save(L"For c");
        EXPECT_EQ(m_messages, std::vector<std::string>{"Save Tag Success!"});
        EXPECT_EQ(Id3Texts(c), "For c|Artist c|");
        EXPECT_EQ(Id3Texts(b), "Take b|Artist b|");
        EXPECT_EQ(dlg.FileList().GetEntry(0)->tag.strTitle, L"For c");

        // Clear FileList: nothing shown.
        dlg.SendMessage(WM_COMMAND, ID_FILELIST_CLEAR, 0);
        EXPECT_EQ(settings.m_strFilePath, CString());
        m_messages.clear();
    });
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    fs::remove_all(folder);
}

TEST_F(FileListCommandsTest, TheTagEditorBrowsesFromItsStoredFolderAndKeepsTheLastOneChosen) {
    const std::string stored = PathToUtf8(m_app.m_strMyMusicFolder) + "stored-tags";
    const std::string chosen = PathToUtf8(m_app.m_strMyMusicFolder) + "chosen-tags";
    for (const std::string& f : {stored, chosen}) fs::create_directories(f);
    e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder, "[TagEditor]\nInitPath=" + stored + "\n");
    std::vector<std::string> startedIn;
    SetFolderDialogHook([&](const FolderDialogRequest& req, CString* folder) {
        startedIn.push_back(PathToUtf8(req.initialFolder));
        *folder = CString(Utf8ToWide(chosen));
        return true;
    });
    auto browseOnce = [&] {
        RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
            dlg.SendMessage(WM_COMMAND, ID_TAG_EDITOR, 0);
            ASSERT_NE(dlg.TagEditorWindow(), nullptr);
            dlg.TagEditorWindow()->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TE_BROWSE, BN_CLICKED), 0);
        });
    };
    browseOnce();
    EXPECT_NE(e2e::ReadText(Folder() + "config.ini").find("InitPath=" + chosen), std::string::npos);
    browseOnce();
    EXPECT_EQ(startedIn, (std::vector<std::string>{stored, chosen}));
}

}  // namespace
