// The main window's Record Wizard button.
#include "app/DlgRecWizard.h"
#include "app/RecOptionPanel.h"
#include "app/RecSourcePage.h"
#include "app/VeltriscoRecorderApp.h"
#include "app/VeltriscoRecorderDlg.h"

void CVeltriscoRecorderDlg::RunRecordWizard() {
    WizardFolders folders;
    // The wizard gets a pointer to the file list's last browse folder, so it can change that
    // folder in place.
    folders.lastFolder = &m_fileList.m_strBtnLocation;
    folders.appendFolder = m_pages.fileAppend.Location;
    if (CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get()) folders.musicFolder = app->m_strMyMusicFolder;
    CDlgRecWizard dlg(this, m_pRecOption.get(), m_pages, std::move(folders));
    const bool finished = dlg.DoModal() == IDOK;

    // TakeBack reports what the wizard changed, whether or not it finished, and each flag drives
    // one follow-up below. Recording starts only when back.record is set.
    const wizard::HandBack back = wizard::TakeBack(dlg.Settings(), finished, m_pages);
    if (back.sourceChanged && m_pRecOption) m_pRecOption->RecSourcePage().UpdateControls();
    // The heartbeat starts the monitor again on the new source.
    if (back.controlChanged) m_mediaManager.StopMonitor();
    if (back.encodersTaken && m_pRecOption) m_pRecOption->UpdateEncoderPages();
    if (!back.record) return;
    TagRecord tag = wizard::MakeTag(dlg.Tag());
    StartRecording(false, dlg.FilePath(), &tag);
}
