// The main window's start with and without WMA: the binding of the WMA
// codec library, the default codec, and the notice that shows when no
// library could be bound until it is switched off.
#include <cstdlib>

#include "app/DlgWMAC.h"
#include "codecs/wma/WMCodec.h"
#include "e2e_app.h"

namespace {

class WmaStartTest : public e2e::MainWindowFixture {
protected:
    void TearDown() override {
        unsetenv("VELTRISCO_WMFVER");
        e2e::MainWindowFixture::TearDown();
    }

    // Runs the main window; a notice is answered by notice(), the main
    // window checked by body().
    void Run(const std::function<void(CDlgWMAC&)>& notice, const std::function<void(CVeltriscoRecorderDlg&)>& body) {
        CDialog::SetModalHook([&](CDialog& d) {
            if (auto* n = dynamic_cast<CDlgWMAC*>(&d)) {
                ++m_notices;
                notice(*n);
                return;
            }
            auto& dlg = static_cast<CVeltriscoRecorderDlg&>(d);
            ASSERT_TRUE(e2e::WaitFor([&] { return dlg.IsWindowVisible() != FALSE; }, 5000));
            body(dlg);
            dlg.OnExit();
        });
        CVeltriscoRecorderDlg dlg;
        m_app.m_pMainWnd = &dlg;
        dlg.DoModal();
        m_app.m_pMainWnd = nullptr;
    }

    int m_notices = 0;
};

TEST_F(WmaStartTest, WithTheLibraryTheStandardCodecIsTheDefaultAndNoNoticeShows) {
    unsetenv("VELTRISCO_WMFVER");
    Run([](CDlgWMAC&) {},
        [&](CVeltriscoRecorderDlg& dlg) {
            EXPECT_EQ(dlg.WmaLoaded(), TRUE);
            EXPECT_TRUE(g_WMCodec.IsLoaded());
            EXPECT_EQ(dlg.Options().m_nDefaultWmaCodec, 0);
            EXPECT_EQ(dlg.Pages().encoderWma.CodecIdx, 0);
        });
    EXPECT_EQ(m_notices, 0);
}

TEST_F(WmaStartTest, WithoutWmaTheNoticeShowsUntilItsBoxIsTicked) {
    setenv("VELTRISCO_WMFVER", "6.4.9.1", 1);
    // Closed with Continue only: it shows again at the next start.
    Run(
        [](CDlgWMAC& n) {
            EXPECT_EQ(n.GetWindowText(), CString(L"Windows Media Audio Codecs"));
            e2e::Screenshot("wma-notice");
            CWnd* text = n.GetDlgItem(IDC_WMAC_TEXT1);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->GetWindowText(),
                      CString(L"Windows Media Audio 8 - 11 Codecs are not installed in this system!"));
            n.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        },
        [&](CVeltriscoRecorderDlg& dlg) {
            EXPECT_EQ(dlg.WmaLoaded(), FALSE);
            EXPECT_FALSE(g_WMCodec.IsLoaded());
            EXPECT_EQ(dlg.Options().m_bDispWMAC, 1);
        });
    EXPECT_EQ(m_notices, 1);
    EXPECT_NE(e2e::ReadText(Folder() + "config.ini").find("DispWMAC=1"), std::string::npos);

    // Ticked: switched off, and stored so.
    Run(
        [](CDlgWMAC& n) {
            n.m_chkDontShow.SetCheck(BST_CHECKED);
            n.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_WMAC_DONTSHOW, BN_CLICKED), 0);
            EXPECT_EQ(n.m_bDontShow, TRUE);
            n.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        },
        [&](CVeltriscoRecorderDlg& dlg) { EXPECT_EQ(dlg.Options().m_bDispWMAC, 0); });
    EXPECT_EQ(m_notices, 2);
    EXPECT_NE(e2e::ReadText(Folder() + "config.ini").find("DispWMAC=0"), std::string::npos);

    Run([](CDlgWMAC&) {}, [&](CVeltriscoRecorderDlg& dlg) { EXPECT_EQ(dlg.WmaLoaded(), FALSE); });
    EXPECT_EQ(m_notices, 2);
}

}  // namespace
