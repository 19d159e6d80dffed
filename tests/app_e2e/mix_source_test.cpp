// On the older sound path the Record Source page offers the mixer's
// destination that records several lines at once: its list of lines to
// tick stands in place of the Record Device combo; the ticked lines are
// recorded together, the monitor follows a tick at once, and the ticks
// survive a restart; the list follows the server's sources as they come
// and go.  The test runs the older path itself.
#include <complex>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/PrefsDialog.h"
#include "app/RecOptionPanel.h"
#include "app/RecSourcePage.h"
#include "e2e_app.h"
#include "tests/platform_system/temp_dir.h"

namespace {

constexpr double kPipeHz = 1000.0;  // the pipe source's tone
constexpr double kSinkHz = 440.0;   // the tone played into the null sink, heard by its monitor

class MixSourceTest : public e2e::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The destination of several lines: the second mixer device.
        e2e::SetRecordControl(Folder(), 1);
    }
    // Set before the fixture's start, cleared after its end.
    testutil::EnvGuard m_olderPath{"VELTRISCO_WINVER", "5.1"};
};

// Records two seconds of sound into a new file; its path.  (A sink's
// monitor may deliver its first sound a second or more after a new
// capture opens.)
std::string RecordTake(CVeltriscoRecorderDlg& dlg, const std::vector<std::string>& messages) {
    e2e::Click(dlg, IDC_RECORD);
    EXPECT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (messages.empty() ? "" : messages.back());
    const std::string path = PathToUtf8(dlg.FileList().GetItemPath(dlg.FileList().m_nActiveRow));
    EXPECT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetLength() >= 2; }, 6000)) << path << " got no sound";
    e2e::Click(dlg, IDC_STOP);
    EXPECT_TRUE(e2e::WaitForTakes(dlg)) << path << " was not finished";
    return path;
}

// The strength of a frequency in a mono recording, relative to the
// strongest one: the peak of a Hann-windowed FFT over its middle.
class Spectrum {
public:
    explicit Spectrum(const std::vector<short>& pcm) {
        constexpr size_t n = 1 << 15;
        if (pcm.size() < n) return;
        std::vector<std::complex<double>> a(n);
        const size_t from = (pcm.size() - n) / 2;
        for (size_t i = 0; i < n; ++i)
            a[i] = pcm[from + i] * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / n));
        Fft(a);
        m_mag.resize(n / 2);
        for (size_t i = 0; i < n / 2; ++i) m_mag[i] = std::abs(a[i]);
        m_max = *std::max_element(m_mag.begin(), m_mag.end());
        m_binHz = 44100.0 / n;
    }
    // 0..1; 0 when the recording was too short.
    double At(double hz) const {
        if (m_mag.empty() || m_max <= 0) return 0;
        const size_t bin = static_cast<size_t>(std::lround(hz / m_binHz));
        double peak = 0;
        for (size_t i = bin - 3; i <= bin + 3; ++i) peak = std::max(peak, m_mag[i]);
        return peak / m_max;
    }

private:
    static void Fft(std::vector<std::complex<double>>& a) {
        const size_t n = a.size();
        for (size_t i = 1, j = 0; i < n; ++i) {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(a[i], a[j]);
        }
        for (size_t len = 2; len <= n; len <<= 1) {
            const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
            for (size_t i = 0; i < n; i += len) {
                std::complex<double> wk = 1;
                for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                    const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                    a[i + k] = u + v;
                    a[i + k + len / 2] = u - v;
                }
            }
        }
    }
    std::vector<double> m_mag;
    double m_max = 0;
    double m_binHz = 1;
};

// The Record Source page on the screen, opened as the user does (Rec
// Option, then the first page of the tree); null when it does not show.
CPageRecSource* ShowRecSourcePage(CVeltriscoRecorderDlg& dlg) {
    e2e::Click(dlg, IDC_RECOPTION);
    CPrefsDialog& frame = dlg.RecOptionPanel()->Frame();
    frame.Tree().SelectItem(frame.ItemOf(0));
    CPageRecSource& page = dlg.RecOptionPanel()->RecSourcePage();
    return e2e::WaitFor([&] { return page.IsWindowVisible() != FALSE; }, 3000) ? &page : nullptr;
}

// The line of a server source in the list (the lines follow the server's order).
int LineOf(const char* source) {
    const auto names = vr::harness::ServerDevices("sources");
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == source) return static_cast<int>(i);
    ADD_FAILURE() << source << " is missing";
    return -1;
}

// Ticks exactly the given lines, as the user's clicks do.
void Tick(CPageRecSource& page, std::initializer_list<int> lines) {
    for (int i = 0; i < page.m_lstLines.GetCount(); ++i)
        page.m_lstLines.SetCheck(i, std::find(lines.begin(), lines.end(), i) != lines.end() ? 1 : 0);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1238, CLBN_CHKCHANGE),
                     reinterpret_cast<LPARAM>(page.m_lstLines.GetSafeHwnd()));
}

// The line marks of the destination as the mixer holds them, '1' recorded.
std::string Marks() {
    CAdMixer mixer;
    mixer.SetEndpointMode(FALSE);
    if (!mixer.OpenMixer(nullptr, 1) || !mixer.EnumRecordLines()) return "<none>";
    std::string s;
    for (const RecLineInfo& l : mixer.m_arrRecLines) s += l.bSelected ? '1' : '0';
    return s;
}

// Every line of the destination marked recorded, as no start of the page
// leaves them.
void MarkEveryLine() {
    CAdMixer mixer;
    ASSERT_TRUE(mixer.OpenMixer(nullptr, 1) && mixer.EnumRecordLines());
    std::vector<int> all(mixer.m_arrRecLines.size(), 1);
    ASSERT_TRUE(mixer.SelectSourcesByMute(all.data(), static_cast<int>(all.size()), true));
}

// A take that opens a capture of its own, once the monitor runs.
std::string RecordTakeOnItsOwnCapture(CVeltriscoRecorderDlg& dlg, const std::vector<std::string>& messages) {
    EXPECT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetState() == MEDIA_MONITOR; }, 5000));
    dlg.Engine().StopMonitor();
    return RecordTake(dlg, messages);
}

// The name of a line of the destination as the mixer gives it.
std::string LineName(int line) {
    CAdMixer mixer;
    mixer.SetEndpointMode(FALSE);
    if (!mixer.OpenMixer(nullptr, 1) || !mixer.EnumRecordLines() || line < 0 ||
        line >= static_cast<int>(mixer.m_arrRecLines.size()))
        return "<none>";
    return PathToUtf8(mixer.m_arrRecLines[static_cast<size_t>(line)].strName);
}

}  // namespace

TEST_F(MixSourceTest, TickedLinesAreRecordedTogetherFollowedAtOnceAndKept) {
    ASSERT_FALSE(CVeltriscoRecorderApp::IsVista());
    vr::harness::SinkTone sinkTone(vr::harness::kNullSink, static_cast<unsigned>(kSinkHz));
    e2e::SoundForRecorder pipeTone(false, kPipeHz);
    const int pipe = LineOf(vr::harness::kPipeSource), monitor = LineOf(vr::harness::kLoopbackSource);
    ASSERT_GE(pipe, 0);
    ASSERT_GE(monitor, 0);
    std::string takes[2];
    std::string pipeOnly;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        // The page on the screen: the list in place of the Record Device combo.
        CPageRecSource* shown = ShowRecSourcePage(dlg);
        ASSERT_NE(shown, nullptr);
        CPageRecSource& page = *shown;
        ASSERT_EQ(page.m_cbControl.GetLBText(page.m_cbControl.GetCurSel()), CString(L"All inputs (mix)"));
        EXPECT_TRUE(page.m_lstLines.IsWindowVisible());
        EXPECT_FALSE(page.m_cbDevice.IsWindowVisible());
        ASSERT_EQ(page.m_lstLines.GetCount(), static_cast<int>(vr::harness::ServerDevices("sources").size()));
        ASSERT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetState() == MEDIA_MONITOR; }, 5000));

        // Both tones: the monitor shows their sum, the take holds both.
        Tick(page, {pipe, monitor});
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.Display().m_fPeakL > 0.6f; }, 6000)) << dlg.Display().m_fPeakL;
        e2e::Screenshot("recsource-mix-lines");
        takes[0] = RecordTake(dlg, m_messages);

        // Unticked while monitoring: the level falls to the pipe's tone alone.
        ASSERT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetState() == MEDIA_MONITOR; }, 5000));
        Tick(page, {pipe});
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.Display().m_fPeakL < 0.5f; }, 3000)) << dlg.Display().m_fPeakL;
        EXPECT_GT(dlg.Display().m_fPeakL, 0.2f);
        takes[1] = RecordTake(dlg, m_messages);
        EXPECT_NE(takes[1], takes[0]);

        pipeOnly = std::string(static_cast<size_t>(page.m_lstLines.GetCount()), '0');
        pipeOnly[static_cast<size_t>(pipe)] = '1';
        // Kept by name: the server's sources may come in another order next time.
        EXPECT_EQ(PathToUtf8(dlg.Pages().recSource.RecordLineChecks),
                  std::string("sources:") + vr::harness::kPipeSource);
    });

    const Spectrum both(e2e::DecodeToMono(takes[0])), one(e2e::DecodeToMono(takes[1]));
    EXPECT_GT(both.At(kPipeHz), 0.3) << "the pipe source's tone";
    EXPECT_GT(both.At(kSinkHz), 0.3) << "the monitor's tone";
    EXPECT_GT(one.At(kPipeHz), 0.9);
    EXPECT_LT(one.At(kSinkHz), 0.01) << "the unticked monitor is not in the take";

    // Stored at exit, and at the next start made the mixer's again (whatever
    // it held meanwhile).
    std::ifstream ini(Folder() + "config.ini");
    const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(std::string("RecordLineChecks=sources:") + vr::harness::kPipeSource + "\n"), std::string::npos)
        << text;
    MarkEveryLine();
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_NE(dlg.RecOptionPanel()->BuildPage(0), nullptr);
        CPageRecSource& page = dlg.RecOptionPanel()->RecSourcePage();
        EXPECT_EQ(Marks(), pipeOnly);
        for (int i = 0; i < page.m_lstLines.GetCount(); ++i) EXPECT_EQ(page.m_lstLines.GetCheck(i), i == pipe) << i;
    });
}

namespace {

constexpr double kExtraHz = 700.0;  // the tone of a sink loaded while the program runs

// A null sink loaded for a test, so that its monitor is a new source of the
// server; unloaded (with a sink a killed run left behind) at its end.  Its
// monitor is described "Monitor of Null Output", as every null sink's is,
// unless a description of the sink is given ("Monitor of " it).
class ExtraSink {
public:
    static constexpr const char* kName = "vr_mix_extra";
    explicit ExtraSink(std::string name = kName, const std::string& description = "") : m_name(std::move(name)) {
        Unload();
        int rc = 0;
        std::string cmd = "pactl load-module module-null-sink sink_name=" + m_name;
        if (!description.empty()) cmd += " \"sink_properties='device.description=\\\"" + description + "\\\"'\"";
        m_module = vr::harness::Run(cmd, &rc);
        while (!m_module.empty() && (m_module.back() == '\n' || m_module.back() == ' ')) m_module.pop_back();
        EXPECT_EQ(rc, 0) << m_module;
    }
    ~ExtraSink() { Unload(); }
    // Its monitor, a source of the server.
    std::string Monitor() const { return m_name + ".monitor"; }

private:
    void Unload() {
        vr::harness::Run("for m in $(pactl list short modules | awk -F'\\t' '$2 == \"module-null-sink\" && "
                         "$3 ~ /sink_name=" +
                         m_name + "( |$)/ {print $1}'); do pactl unload-module $m; done");
    }
    std::string m_name;
    std::string m_module;
};

}  // namespace

// The destination's wave-in device comes after the server's sources: a
// source that comes while the program runs takes the id it had.  A take
// whose capture opens after that, and one after the source went again,
// records the ticked line all the same, never the new source.
TEST_F(MixSourceTest, ASourceComingOrGoingLeavesTheTakeOnTheTickedLines) {
    ASSERT_FALSE(CVeltriscoRecorderApp::IsVista());
    vr::harness::SinkTone sinkTone(vr::harness::kNullSink, static_cast<unsigned>(kSinkHz));
    const int monitor = LineOf(vr::harness::kLoopbackSource);
    ASSERT_GE(monitor, 0);
    std::string takes[2];
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_NE(dlg.RecOptionPanel()->BuildPage(0), nullptr);
        CPageRecSource& page = dlg.RecOptionPanel()->RecSourcePage();
        ASSERT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetState() == MEDIA_MONITOR; }, 5000));
        Tick(page, {monitor});
        {
            ExtraSink extra;
            vr::harness::SinkTone extraTone(ExtraSink::kName, static_cast<unsigned>(kExtraHz));
            // The take opens a capture of its own.
            dlg.Engine().StopMonitor();
            takes[0] = RecordTake(dlg, m_messages);
        }
        takes[1] = RecordTakeOnItsOwnCapture(dlg, m_messages);
    });
    for (const std::string& take : takes) {
        SCOPED_TRACE(take);
        const Spectrum s(e2e::DecodeToMono(take));
        EXPECT_GT(s.At(kSinkHz), 0.9) << "the ticked monitor's tone";
        EXPECT_LT(s.At(kExtraHz), 0.01) << "the new source is not ticked";
    }
}

namespace {

// The lines the list shows ticked, by the server's source names.
std::vector<std::string> TickedSources(CPageRecSource& page) {
    const auto names = vr::harness::ServerDevices("sources");
    std::vector<std::string> ticked;
    for (int i = 0; i < page.m_lstLines.GetCount(); ++i)
        if (page.m_lstLines.GetCheck(i)) ticked.push_back(i < static_cast<int>(names.size()) ? names[i] : "?");
    return ticked;
}

}  // namespace

// A server source that comes or goes while the program runs: the list
// follows at once, each tick staying with its source also where the
// source's place in the list moved, a new source coming unticked; a tick
// given in the list afterwards records the source it names.  All null
// sinks' monitors share one name here, so a tick cannot follow a name.
TEST_F(MixSourceTest, TheListFollowsSourcesThatComeOrGoTheTicksStayingWithTheirSources) {
    ASSERT_FALSE(CVeltriscoRecorderApp::IsVista());
    constexpr double kGoneHz = 1500.0, kKeptHz = 700.0, kNewHz = 1000.0;
    std::optional<ExtraSink> gone(std::in_place, "vr_mix_gone");
    ExtraSink kept("vr_mix_kept");
    std::optional<vr::harness::SinkTone> goneTone(std::in_place, "vr_mix_gone", static_cast<unsigned>(kGoneHz));
    vr::harness::SinkTone keptTone("vr_mix_kept", static_cast<unsigned>(kKeptHz));
    std::string take;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        CPageRecSource* shown = ShowRecSourcePage(dlg);
        ASSERT_NE(shown, nullptr);
        CPageRecSource& page = *shown;
        const int lines = page.m_lstLines.GetCount();
        ASSERT_EQ(lines, static_cast<int>(vr::harness::ServerDevices("sources").size()));
        Tick(page, {LineOf("vr_mix_kept.monitor")});

        // The line before the ticked one goes: the tick moves up with its source.
        goneTone.reset();
        gone.reset();
        ASSERT_TRUE(e2e::WaitFor([&] { return page.m_lstLines.GetCount() == lines - 1; }, 5000))
            << page.m_lstLines.GetCount();
        EXPECT_EQ(TickedSources(page), std::vector<std::string>{"vr_mix_kept.monitor"});
        EXPECT_EQ(Marks()[static_cast<size_t>(LineOf("vr_mix_kept.monitor"))], '1') << Marks();

        // A source comes: listed, not ticked.
        ExtraSink added("vr_mix_new");
        vr::harness::SinkTone addedTone("vr_mix_new", static_cast<unsigned>(kNewHz));
        ASSERT_TRUE(e2e::WaitFor([&] { return page.m_lstLines.GetCount() == lines; }, 5000))
            << page.m_lstLines.GetCount();
        EXPECT_EQ(TickedSources(page), std::vector<std::string>{"vr_mix_kept.monitor"});
        e2e::Screenshot("recsource-mix-lines-followed");

        // Ticked in the list as it is now: the take holds the two tones.
        Tick(page, {LineOf("vr_mix_kept.monitor"), LineOf("vr_mix_new.monitor")});
        EXPECT_EQ(TickedSources(page), (std::vector<std::string>{"vr_mix_kept.monitor", "vr_mix_new.monitor"}));
        take = RecordTakeOnItsOwnCapture(dlg, m_messages);
    });
    const Spectrum s(e2e::DecodeToMono(take));
    EXPECT_GT(s.At(kKeptHz), 0.3) << "the ticked source's tone";
    EXPECT_GT(s.At(kNewHz), 0.3) << "the new source ticked in the list";
}

// Ticks are kept by the server's names of their sources: of two sources
// of one description only the ticked one comes back ticked after a restart
// and is recorded, and a source described over two lines keeps its tick.
TEST_F(MixSourceTest, TicksComeBackOnTheirOwnSourcesWhateverTheirDescriptions) {
    ASSERT_FALSE(CVeltriscoRecorderApp::IsVista());
    constexpr double kTickedHz = 700.0, kTwinHz = 1500.0;
    ExtraSink ticked("vr_mix_twin_a"), twin("vr_mix_twin_b"), broken("vr_mix_broken", "Two\nLines");
    vr::harness::SinkTone tickedTone("vr_mix_twin_a", static_cast<unsigned>(kTickedHz));
    vr::harness::SinkTone twinTone("vr_mix_twin_b", static_cast<unsigned>(kTwinHz));
    std::vector<std::string> ours = {"vr_mix_twin_a.monitor", "vr_mix_broken.monitor"};
    std::sort(ours.begin(), ours.end(), [](const std::string& a, const std::string& b) {
        return LineOf(a.c_str()) < LineOf(b.c_str());
    });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_NE(dlg.RecOptionPanel()->BuildPage(0), nullptr);
        CPageRecSource& page = dlg.RecOptionPanel()->RecSourcePage();
        ASSERT_EQ(LineName(LineOf("vr_mix_twin_a.monitor")), LineName(LineOf("vr_mix_twin_b.monitor")));
        ASSERT_EQ(LineName(LineOf("vr_mix_broken.monitor")), "Monitor of Two\nLines");
        Tick(page, {LineOf(ours[0].c_str()), LineOf(ours[1].c_str())});
        EXPECT_EQ(PathToUtf8(dlg.Pages().recSource.RecordLineChecks), "sources:" + ours[0] + "|" + ours[1]);
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    });
    EXPECT_NE(e2e::ReadText(Folder() + "config.ini").find("RecordLineChecks=sources:" + ours[0] + "|" + ours[1] + "\n"),
              std::string::npos);
    MarkEveryLine();  // whatever the mixer held meanwhile
    std::string take;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_NE(dlg.RecOptionPanel()->BuildPage(0), nullptr);
        CPageRecSource& page = dlg.RecOptionPanel()->RecSourcePage();
        EXPECT_EQ(TickedSources(page), ours);
        take = RecordTakeOnItsOwnCapture(dlg, m_messages);
    });
    const Spectrum s(e2e::DecodeToMono(take));
    EXPECT_GT(s.At(kTickedHz), 0.9) << "the ticked source's tone";
    EXPECT_LT(s.At(kTwinHz), 0.01) << "the source of the same description is not ticked";
}

namespace {

// The older sound path's first mixer device, whose lines are recorded one
// at a time.
class MuxSourceTest : public e2e::MainWindowFixture {
protected:
    testutil::EnvGuard m_olderPath{"VELTRISCO_WINVER", "5.1"};
};

}  // namespace

// One line at a time: a source going before the chosen one leaves that
// source chosen, at its new place in the Record Device list.
TEST_F(MuxSourceTest, TheChosenLineStaysChosenWhenASourceBeforeItGoes) {
    ASSERT_FALSE(CVeltriscoRecorderApp::IsVista());
    std::optional<ExtraSink> gone(std::in_place, "vr_mux_gone");
    ExtraSink kept("vr_mux_kept");
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_NE(dlg.RecOptionPanel()->BuildPage(0), nullptr);
        CPageRecSource& page = dlg.RecOptionPanel()->RecSourcePage();
        ASSERT_NE(page.m_cbControl.GetLBText(page.m_cbControl.GetCurSel()), CString(L"All inputs (mix)"));
        const int lines = page.m_cbDevice.GetCount();
        page.m_cbDevice.SetCurSel(LineOf("vr_mux_kept.monitor"));
        page.SendMessage(WM_COMMAND, MAKEWPARAM(1025, CBN_SELENDOK),
                         reinterpret_cast<LPARAM>(page.m_cbDevice.GetSafeHwnd()));
        gone.reset();
        ASSERT_TRUE(e2e::WaitFor([&] { return page.m_cbDevice.GetCount() == lines - 1; }, 5000))
            << page.m_cbDevice.GetCount();
        const int now = LineOf("vr_mux_kept.monitor");
        EXPECT_EQ(page.m_cbDevice.GetCurSel(), now);
        EXPECT_EQ(dlg.Pages().recSource.RecordDeviceIdx, now);
    });
}
