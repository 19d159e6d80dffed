#include "platform/wx/wxlayer.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/thread.h>
#include <wx/window.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sync.h"
#include "platform/wx/logic/skindef.h"

namespace vrwx {

void InstallSystemMessageBox();    // sysmsgbox.cpp
void RemoveSystemMessageBox();     // sysmsgbox.cpp
void ShutdownSkinKitForLayer();    // skinkit.cpp

namespace {

class LayerApp : public wxApp {
public:
    bool OnInit() override { return true; }
    // Exceptions never cross the toolkit's loop in this program; an assert
    // of the toolkit is reported, never shown as a box (a box would wait
    // for a user that tests do not have).
};

std::atomic<bool> g_started{false};
std::atomic<bool> g_stopped{false};
std::thread::id g_guiThread;
GtkCssProvider* g_baseCss = nullptr;

void AssertToStderr(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    std::fprintf(stderr, "toolkit assert: %s:%d %s: %s %s\n", file.utf8_str().data(), line, func.utf8_str().data(),
                 cond.utf8_str().data(), msg.utf8_str().data());
}

void InstallBaseCss() {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return;
    g_baseCss = gtk_css_provider_new();
    std::string css = BaseLayoutCss() + BaseColourCss();
    gtk_css_provider_load_from_data(g_baseCss, css.c_str(), static_cast<gssize>(css.size()), nullptr);
    // Below the skins (which sit at application priority) but above the theme.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(g_baseCss),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 1);
}

}  // namespace

bool StartWindowLayer(int& argc, char** argv) {
    if (g_started) return true;
    if (g_stopped) {
        std::fprintf(stderr, "window layer: cannot start again after it was stopped\n");
        return false;
    }
    // The window layer draws through X11 only; it must be chosen before
    // GTK reads the environment.
    setenv("GDK_BACKEND", "x11", 1);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "window layer: DISPLAY is not set; no window can be shown\n");
        return false;
    }
    wxSetAssertHandler(AssertToStderr);
    wxApp::SetInstance(new LayerApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "window layer: cannot open display %s\n", display);
        return false;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxTheApp->CallOnInit();
    // Windows of this program never end the toolkit by closing.
    wxTheApp->SetExitOnFrameDelete(false);
    // No window here handles idle or update-UI events: the toolkit then
    // sends them only to windows that ask, not to every window each time
    // the loop falls idle.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    g_guiThread = std::this_thread::get_id();
    InstallBaseCss();
    InstallSystemMessageBox();
    g_started = true;
    return true;
}

bool StartWindowLayer() {
    static int argc = 1;
    static char name[] = "Recorder";
    static char* argv[] = {name, nullptr};
    return StartWindowLayer(argc, argv);
}

void StopWindowLayer() {
    if (!g_started) return;
    RemoveSystemMessageBox();
    ShutdownSkinKitForLayer();
    PumpPending();
    if (g_baseCss) {
        if (GdkScreen* screen = gdk_screen_get_default())
            gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(g_baseCss));
        g_object_unref(g_baseCss);
        g_baseCss = nullptr;
    }
    wxEntryCleanup();
    g_started = false;
    g_stopped = true;
}

bool IsWindowLayerStarted() { return g_started; }

bool IsGuiThread() { return g_started && std::this_thread::get_id() == g_guiThread; }

void RunOnGui(std::function<void()> fn) {
    if (!fn) return;
    if (!wxTheApp) return;
    wxTheApp->CallAfter(std::move(fn));
}

void RunAfterFirstPaint(wxWindow* w, std::function<void()> fn) {
    if (!fn) return;
    GtkWidget* widget = w ? static_cast<GtkWidget*>(w->GetHandle()) : nullptr;
    if (widget) gtk_widget_realize(widget);
    GdkFrameClock* clock = widget ? gtk_widget_get_frame_clock(widget) : nullptr;
    if (!clock) {
        RunOnGui(std::move(fn));
        return;
    }
    struct Once {
        std::function<void()> fn;
        gulong id = 0;
    };
    auto* once = new Once{std::move(fn)};
    // Queued from the end of the frame, so that it runs after the frame is
    // out, from the event loop.
    once->id = g_signal_connect_data(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, gpointer p) {
            auto* o = static_cast<Once*>(p);
            g_signal_handler_disconnect(c, o->id);  // frees o
        }),
        once,
        +[](gpointer p, GClosure*) {
            auto* o = static_cast<Once*>(p);
            RunOnGui(std::move(o->fn));
            delete o;
        },
        static_cast<GConnectFlags>(0));
}

void RunOnGuiAndWait(const std::function<void()>& fn) {
    if (!fn) return;
    if (IsGuiThread() || !g_started) {
        fn();
        return;
    }
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    RunOnGui([fn, done] {
        fn();
        std::lock_guard<std::mutex> lock(done->m);
        done->done = true;
        done->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(done->m);
    done->cv.wait(lock, [&] { return done->done; });
}

unsigned WatchFd(int fd, std::function<void()> fn) {
    if (fd < 0 || !fn) return 0;
    GSource* source = g_unix_fd_source_new(fd, G_IO_IN);
    auto* owned = new std::function<void()>(std::move(fn));
    g_source_set_callback(
        source,
        G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_CONTINUE;
        }),
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    // Ahead of drawing and of queued calls; and again inside a loop that
    // its own callback runs.
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_can_recurse(source, TRUE);
    const unsigned id = g_source_attach(source, nullptr);
    g_source_unref(source);
    return id;
}

void UnwatchFd(unsigned id) {
    if (id) g_source_remove(id);
}

BOOL PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs) {
    if (!wxTheApp) return pred && pred() ? TRUE : FALSE;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    std::unique_ptr<wxGUIEventLoop> own;
    std::unique_ptr<wxEventLoopActivator> activate;
    if (!loop) {
        own = std::make_unique<wxGUIEventLoop>();
        activate = std::make_unique<wxEventLoopActivator>(own.get());
        loop = own.get();
    }
    ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        wxTheApp->ProcessPendingEvents();
        if (pred && pred()) return TRUE;
        ULONGLONG now = GetTickCount64();
        if (now >= end) return FALSE;
        ULONGLONG left = end - now;
        loop->DispatchTimeout(static_cast<unsigned long>(left < 10 ? left : 10));
    }
}

void PumpPending() {
    if (!wxTheApp) return;
    for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
    wxTheApp->ProcessPendingEvents();
}

}  // namespace vrwx
