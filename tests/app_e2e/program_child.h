// The program in a child process of the test: the real application (its
// start, its main window's modal run, its exit), forked before the test
// process has opened the display, driven by a script that runs on its
// user-interface thread from a source of its loop, also inside the modal
// loops the script's own steps open, as a user goes on acting inside a
// dialog.  The child's stderr goes to a file; it tells the test what it
// reached through a pipe, and the test signals it, waits for it and reads
// what it left behind.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/SplashWnd.h"
#include "app/VeltriscoRecorderApp.h"
#include "app/VeltriscoRecorderDlg.h"
#include "program_run.h"
#include "tests/ui/window_helpers.h"
#include "tests/ui/x_input.h"

namespace e2e::child {

// One step: polled until ready, then acted once.  The script moves on
// before the act, so an act that opens a modal window returns only once
// later steps have closed it.
struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
};

namespace detail {

inline int& ReportFd() {
    static int fd = -1;
    return fd;
}

struct Script {
    std::vector<Step> steps;
    size_t next = 0;
    gint64 since = 0;
};

inline gboolean RunScript(gpointer data) {
    auto* s = static_cast<Script*>(data);
    if (s->next >= s->steps.size()) return G_SOURCE_CONTINUE;
    const Step& step = s->steps[s->next];
    const gint64 now = g_get_monotonic_time();
    if (!s->since) s->since = now;
    if (!step.ready || step.ready()) {
        ++s->next;
        s->since = now;
        if (step.act) step.act();
        return G_SOURCE_CONTINUE;
    }
    if (now - s->since > 20 * G_USEC_PER_SEC) {
        // With the windows on the display, for the reader of the failure.
        std::string line = "stuck at: " + step.what + " (windows shown:";
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
            if (gtk_widget_get_mapped(GTK_WIDGET(l->data))) {
                const gchar* t = gtk_window_get_title(GTK_WINDOW(l->data));
                line += std::string(" \"") + (t ? t : "") + "\" " + G_OBJECT_TYPE_NAME(l->data);
            }
        g_list_free(all);
        line += ")\n";
        [[maybe_unused]] const ssize_t n = write(ReportFd(), line.data(), line.size());
        s->next = s->steps.size();
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace detail

// Child side: tells the test a word (one line).
inline void Report(const std::string& word) {
    const std::string line = word + "\n";
    [[maybe_unused]] const ssize_t n = write(detail::ReportFd(), line.data(), line.size());
}

// Child side: the main window, once it runs.
inline CVeltriscoRecorderDlg* Main() { return dynamic_cast<CVeltriscoRecorderDlg*>(AfxGetMainWnd()); }

// The main window shows, has finished its start, and the splash over it
// has gone (a click would land on the splash).
inline bool MainReady() {
    CVeltriscoRecorderDlg* d = Main();
    const CSplashWnd* splash = CSplashWnd::Current();
    return d && d->IsWindowVisible() && d->StartFinished() && !(splash && splash->IsWindowVisible());
}

// A predicate that holds once pred has held for ms without a break: a
// window just shown takes a click only once the toolkit has settled it.
inline std::function<bool()> HeldFor(int ms, std::function<bool()> pred) {
    auto since = std::make_shared<gint64>(0);
    return [ms, pred = std::move(pred), since] {
        if (!pred()) {
            *since = 0;
            return false;
        }
        if (!*since) *since = g_get_monotonic_time();
        return g_get_monotonic_time() - *since >= ms * 1000LL;
    };
}

// A visible top-level window of the display whose title is title (any
// title when empty) and, when type is given, of that kind.
inline GtkWidget* Shown(const std::string& title, GType type = G_TYPE_INVALID) {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = all; l && !found; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (!gtk_widget_get_mapped(w)) continue;
        if (type != G_TYPE_INVALID && !G_TYPE_CHECK_INSTANCE_TYPE(w, type)) continue;
        const gchar* t = gtk_window_get_title(GTK_WINDOW(w));
        if (title.empty() || (t && title == t)) found = w;
    }
    g_list_free(all);
    return found;
}

// The text of a button or menu item without its mnemonic marks.
inline std::string LabelOf(GtkWidget* w) {
    const gchar* l = GTK_IS_MENU_ITEM(w) ? gtk_menu_item_get_label(GTK_MENU_ITEM(w))
                     : GTK_IS_BUTTON(w)  ? gtk_button_get_label(GTK_BUTTON(w))
                                         : nullptr;
    std::string text;
    for (const char* c = l ? l : ""; *c; ++c)
        if (*c != '_') text += *c;
    return text;
}

// The first mapped button or menu item labelled label inside root (every
// window of the display when root is null), or null.
inline GtkWidget* Labelled(GtkWidget* root, const std::string& label) {
    std::vector<GtkWidget*> stack;
    GList* all = root ? nullptr : gtk_window_list_toplevels();
    if (root) stack.push_back(root);
    for (GList* l = all; l; l = l->next) stack.push_back(GTK_WIDGET(l->data));
    g_list_free(all);
    while (!stack.empty()) {
        GtkWidget* w = stack.back();
        stack.pop_back();
        if (!gtk_widget_get_mapped(w)) continue;
        if ((GTK_IS_BUTTON(w) || GTK_IS_MENU_ITEM(w)) && LabelOf(w) == label) return w;
        // A button that holds its text in a label of its own (the toolkit's
        // choosers).
        if (GTK_IS_LABEL(w) && label == gtk_label_get_text(GTK_LABEL(w)))
            if (GtkWidget* b = gtk_widget_get_ancestor(w, GTK_TYPE_BUTTON)) return b;
        if (!GTK_IS_CONTAINER(w)) continue;
        gtk_container_forall(
            GTK_CONTAINER(w), [](GtkWidget* kid, gpointer data) { static_cast<std::vector<GtkWidget*>*>(data)->push_back(kid); },
            &stack);
    }
    return nullptr;
}

inline uitest::XInput& Input() {
    static uitest::XInput input;
    return input;
}

// The pointer clicks the centre of a widget (XTest), as a user does.
inline void ClickWidget(GtkWidget* w) {
    int x = 0, y = 0;
    if (uitest::ScreenCentre(w, &x, &y)) Input().Click(x, y);
}

inline void ClickControl(CWnd& parent, UINT id) {
    if (CWnd* c = parent.GetDlgItem(static_cast<int>(id)); c && c->GetWxWindow())
        ClickWidget(static_cast<GtkWidget*>(c->GetWxWindow()->GetHandle()));
}

// Ctrl+Alt+key through XTest: one of the program's global hot keys.
inline void PressHotKey(KeySym key) {
    if (Display* d = XOpenDisplay(nullptr)) {
        e2e::program::PressHotKey(d, key);
        XCloseDisplay(d);
    }
}

// The steps that open the main menu `title` with the pointer and click
// its item `item` once the menu has settled (a menu opened by the pointer
// ignores a release within half a second of its opening).
inline std::vector<Step> MenuItemSteps(const std::string& title, const std::string& item) {
    return {
        {"the menu bar's " + title, [title] { return MainReady() && Labelled(nullptr, title); },
         [title] { ClickWidget(Labelled(nullptr, title)); }},
        {"the menu " + title + " settled", HeldFor(650, [] { return uitest::FindVisibleMenu() != nullptr; }),
         [item] { ClickWidget(Labelled(uitest::FindVisibleMenu(), item)); }},
    };
}

// The steps that click the button labelled label in the window titled
// title (any window when empty) once it has settled.
inline std::vector<Step> ButtonSteps(const std::string& title, const std::string& label) {
    auto find = [title, label] { return Labelled(title.empty() ? nullptr : Shown(title), label); };
    return {{"the button " + label + " of " + title, HeldFor(300, [find] { return find() != nullptr; }),
             [find] { ClickWidget(find()); }}};
}

// Test side: the folders of one run, made afresh under the run's temp
// folder and named in the environment the child takes.
struct Folders {
    std::string settings;  // ends with '/'
    std::string music;     // ends with '/'
};

inline Folders FreshFolders(const std::string& name) {
    const std::string base = std::string(std::getenv("VR_CHILD_TEST_ROOT")) + "/" + name;
    std::filesystem::remove_all(base);
    for (const char* sub : {"/home", "/config/Veltrisco Recorder", "/music"})
        std::filesystem::create_directories(base + sub);
    setenv("HOME", (base + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_MUSIC_DIR", (base + "/music").c_str(), 1);
    return {base + "/config/Veltrisco Recorder/", base + "/music/"};
}

// Test side: one run of the program in a child process.
class Run {
public:
    // Forks the child: its stderr goes to errPath; it runs the real
    // application with the script.  The settings and music folders are
    // those of the environment at the call.
    Run(std::vector<Step> steps, const std::string& errPath) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (err >= 0) dup2(err, 2);
            detail::ReportFd() = fds[1];
            // The application registers itself; it and the script live
            // until the process ends.
            new CVeltriscoRecorderApp;
            auto* script = new detail::Script{std::move(steps)};
            GSource* source = g_timeout_source_new(20);
            g_source_set_callback(source, detail::RunScript, script, nullptr);
            g_source_set_can_recurse(source, TRUE);
            g_source_attach(source, nullptr);
            static char name[] = "Recorder";
            static char* argv[] = {name, nullptr};
            int argc = 1;
            _exit(AfxWinMain(argc, argv));
        }
        close(fds[1]);
        m_report = fds[0];
    }
    ~Run() {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_report >= 0) close(m_report);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    pid_t Pid() const { return m_pid; }

    // The next line the child reported within ms ("" when none came).
    std::string NextReport(int ms) {
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{m_report, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char c;
            if (read(m_report, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }

    // Waits up to ms for the child to end: its exit status, 128 + the
    // signal that ended it, or -1 when it still runs.
    int WaitExit(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < until);
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_report = -1;
    bool m_ended = false;
};

}  // namespace e2e::child
