// The smallest window of the same toolkit and display as the program: a
// frame with one button.  scripts/bench-idle sets the program's start-up,
// exit and memory beside this one's.
#include <wx/wx.h>

class MinimalApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal Window");
        new wxButton(frame, wxID_OK, "Button");
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(MinimalApp);
