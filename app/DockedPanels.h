// The main window's two docked panels as the panel rules see them
// (app/core/PanelDock.h): the file list and the Record Option frame,
// moved, clipped to their visible band, shown and hidden.
#pragma once

#include "app/core/PanelDock.h"

class CVeltriscoRecorderDlg;
class CWnd;

class CMainPanelView : public paneldock::IPanelDockView {
public:
    explicit CMainPanelView(CVeltriscoRecorderDlg& main) : m_main(main) {}

    bool PanelExists(int panel) override;
    bool PanelShown(int panel) override;
    POINT PanelTopLeft(int panel) override;
    int PanelHeight(int panel) override;
    POINT DockPoint() override;
    void PlacePanel(int panel, POINT topLeft, int visibleTop, int visibleHeight) override;
    void ShowPanel(int panel, bool show) override;
    void OnPanelShown(int panel) override;
    RECT WorkArea() override;
    int MainTop() override;
    void RaiseMain(int dy) override;

private:
    // The panel's window, or null while it does not exist.
    CWnd* Window(int panel);
    // The panel's window, made when it does not exist yet (each panel's is
    // made the first time it shows).
    CWnd* BuiltWindow(int panel);

    CVeltriscoRecorderDlg& m_main;
};
