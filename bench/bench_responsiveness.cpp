// Whether the wizard answers while an operation runs. Two figures:
// - the GUI thread's longest stall: a timer on the GUI thread ticks every
//   5 ms while a backup, a boot ROM update and a firmware update (with both
//   restart waits) run on the worker thread as the update page runs them,
//   against a slow simulated adapter; the largest gap between two ticks is
//   the longest the windows could not repaint or answer;
// - how long a screen reader waits for the progress window: each read of its
//   text and bar over the accessibility bus (AT-SPI) during an update in the
//   wizard itself, on a display of its own (tests/x11/atspi_progress.py),
//   the median and the slowest.
// Prints figures only.

#include "bench/BenchFolder.h"
#include "pages/WizardProgress.h"
#include "pages/WizardPrompts.h"
#include "platform/ProgramFolder.h"
#include "procedures/UnpackedArchive.h"
#include "procedures/UpdateRun.h"
#include "tests/support/PromptRecorder.h"
#include "tests/support/SimulatedAdapter.h"
#include "ui/MainWindow.h"
#include "ui/OperationThread.h"
#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr double kStallGoalMs = 50;
constexpr double kReadGoalMs = 200;
constexpr int kHeartbeatMs = 5;

fs::path SourceFolder()
{
    const char* fromEnvironment = std::getenv("RQ880_SOURCE_DIR");
    return fromEnvironment && *fromEnvironment ? fs::path(fromEnvironment) : fs::path(RQ880_SOURCE_DIR_DEFAULT);
}

bool MakeSample(const std::string& arguments)
{
    const std::string command =
        "/usr/bin/python3 -I '" + (SourceFolder() / "tools/adapter-sim/make_sample.py").string() + "' " + arguments;
    return std::system(command.c_str()) == 0;
}

const char* Verdict(double figure, double goal)
{
    return figure >= 0 && figure <= goal ? "met" : "MISSED";
}

// The largest gap between two ticks of a timer on this thread while the
// update runs on the worker; negative when the update did not run whole.
double LongestStallDuringUpdate(const fs::path& folder)
{
    const fs::path adapterRoot = folder / "adapter";
    const fs::path package = folder / "program" / "v1.10.zip";
    fs::create_directories(package.parent_path());
    if (!MakeSample("--adapter '" + adapterRoot.string() + "' --package '" + package.string() + "'"))
        return -1;
    SetProgramFolderForTesting((folder / "program").string());

    SimulatedAdapterOptions options;
    options.root = adapterRoot.string();
    options.script = SimulatedAdapterOptions::kHostileScript;
    options.restartSeconds = 2;
    // Slow listings and slow data, as the X11 test has them.
    options.extraArgs = {"--listing-rate", "200", "--rate-kbps", "32"};
    const SimulatedAdapter adapter(options);

    const Result<UnpackedArchive> unpacked = UnpackIntoNewWorkFolder(package.string());
    if (!unpacked)
        return -1;

    PromptRecorder prompts;
    QWidget main;
    main.resize(600, 400);
    main.show();
    SetMainWindow(&main);
    double longest = 0;
    UpdateOutcome outcome;
    {
        CProgressWindow window(&main, "Update Progress", false);
        window.BeginModal("Progress", false);
        window.SetProgressRange(0, 25, 1);
        CWizardProgress progress(window);
        CWizardPrompts wizardPrompts(&main);

        QElapsedTimer clock;
        qint64 last = 0;
        QTimer heartbeat;
        heartbeat.setInterval(kHeartbeatMs);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, static_cast<double>(now - last));
            last = now;
        });
        const UpdateChoice choice{true, (folder / "before.zip").string(), true, true, "update", {}, {}};
        clock.start();
        heartbeat.start();
        RunOffGuiThread(window, [&] {
            outcome = RunUpdate({adapter.Address(), "JTV_GHI", "halyard"}, choice, unpacked->folder, unpacked->whole,
                                progress, wizardPrompts);
        });
        heartbeat.stop();
    }
    SetMainWindow(nullptr);
    std::error_code ec;
    fs::remove_all(unpacked->folder, ec);
    SetProgramFolderForTesting({});
    const bool whole = outcome.backedUp && outcome.bootRomUpdated() && outcome.firmwareUpdated();
    if (!whole)
        std::printf("the update did not run whole: %zu boxes, first: %s\n", prompts.Messages().size(),
                    prompts.Messages().empty() ? "-" : prompts.Messages().front().text.c_str());
    return whole ? longest : -1;
}

// The latencies of every read of the progress window, in milliseconds, from
// the X11 run; empty when it did not run whole.
std::vector<double> ReadLatencies(const fs::path& folder)
{
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path wizard = program.parent_path() / "app" / "rq880-wizard";
    const fs::path latencies = folder / "latencies.txt";
    const fs::path x11 = SourceFolder() / "tests/x11";
    const std::string command = "dbus-run-session -- /usr/bin/python3 '" + (x11 / "x11_session.py").string() +
                                "' -- /usr/bin/python3 '" + (x11 / "atspi_progress.py").string() + "' --wizard '" +
                                wizard.string() + "' --source '" + SourceFolder().string() + "' --latencies '" +
                                latencies.string() + "' > '" + (folder / "x11.log").string() + "' 2>&1";
    if (std::system(command.c_str()) != 0)
    {
        std::printf("the X11 run failed; its output:\n");
        std::ifstream log(folder / "x11.log");
        std::string line;
        while (std::getline(log, line))
            std::printf("  %s\n", line.c_str());
        return {};
    }
    std::vector<double> values;
    std::ifstream in(latencies);
    for (double seconds = 0; in >> seconds;)
        values.push_back(seconds * 1000);
    return values;
}
} // namespace

int main(int argc, char** argv)
{
    PreferMemoryTempFolder();
    const CBenchFolder folder;
    KeepUserFoldersIn(folder.Path());

    double stall = -1;
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QApplication app(argc, argv);
        stall = LongestStallDuringUpdate(folder.Path());
    }
    std::printf("%-44s %7.1f ms (goal <= %.0f ms) %s\n",
                "GUI thread's longest stall during an update", stall, kStallGoalMs, Verdict(stall, kStallGoalMs));

    std::vector<double> reads = ReadLatencies(folder.Path());
    std::sort(reads.begin(), reads.end());
    const double median = reads.empty() ? -1 : reads[reads.size() / 2];
    const double slowest = reads.empty() ? -1 : reads.back();
    std::printf("%-44s median %6.1f ms, slowest %6.1f ms of %zu reads (goal <= %.0f ms) %s\n",
                "AT-SPI read of the progress window", median, slowest, reads.size(), kReadGoalMs,
                Verdict(slowest, kReadGoalMs));
    return 0;
}
