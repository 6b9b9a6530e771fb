#pragma once
// Shared ground of the update page and firmware procedure tests: a program
// folder of the test's own (working folders and the update package land
// there), the simulated adapter filled by make_sample.py, short FTP
// time-outs, a recorded and shortened blocking sleep, a watcher of the
// progress window, and the wizard sheet with the update and final pages
// appended as the operation selection page appends them.
#include "files/WorkFolder.h"
#include "pages/WizardProgress.h"
#include "pages/WizardPrompts.h"
#include "procedures/FirmwareProcedures.h"
#include "res/StringTable.h"
#include "tests/pages/WizardDriver.h"
#include "tests/support/GuiTestFixture.h"
#include "tests/support/ScopedBlockingSleep.h"
#include "tests/support/ScopedFtpTimeouts.h"
#include "tests/support/ScopedProgramFolder.h"
#include "tests/support/SilentListener.h"
#include "tests/support/SimulatedAdapter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TreeFiles.h"
#include "tests/support/TreeDifference.h"
#include "tests/support/UniqueFd.h"
#include "tests/support/ZipFixture.h"
#include "ui/ControlId.h"
#include "ui/ProgressWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace update_test
{
namespace fs = std::filesystem;

inline fs::path SourceDir()
{
    const char* fromEnvironment = std::getenv("RQ880_SOURCE_DIR");
    return fromEnvironment && *fromEnvironment ? fs::path(fromEnvironment) : fs::path(RQ880_SOURCE_DIR_DEFAULT);
}

// make_sample.py with the given arguments; throws when it fails.
inline void MakeSample(const std::string& arguments)
{
    const std::string command =
        "/usr/bin/python3 -I '" + (SourceDir() / "tools/adapter-sim/make_sample.py").string() + "' " + arguments;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("make_sample.py failed: " + command);
}

// Records what the progress window "Update Progress" shows: each new text
// line and the bar's position, as they are painted.
class ProgressWatcher : public QObject
{
public:
    ProgressWatcher() { qApp->installEventFilter(this); }
    ~ProgressWatcher() override { qApp->removeEventFilter(this); }

    std::vector<std::string> texts;
    int countedSeconds = 0; // texts painted with a wait's count beside them
    int barPosition = 0;
    int barMaximum = 0;
    bool barWentBack = false; // painted lower than before within one range

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->window()->windowTitle().startsWith(QStringLiteral("Update Progress")))
            return false;
        if (auto* label = qobject_cast<QLabel*>(widget))
        {
            // The seconds that a wait counts down beside its message are no
            // new text (WizardProgressWaitTest looks at them).
            static const QRegularExpression count(QStringLiteral(" \\(\\d+ s\\)$"));
            QString shown = label->text();
            if (shown.contains(count))
            {
                shown.remove(count);
                ++countedSeconds;
            }
            const std::string text = shown.toStdString();
            if (!text.empty() && (texts.empty() || texts.back() != text))
                texts.push_back(text);
        }
        else if (auto* bar = qobject_cast<QProgressBar*>(widget))
        {
            if (bar->maximum() == barMaximum && bar->value() < barPosition)
                barWentBack = true;
            barPosition = bar->value();
            barMaximum = bar->maximum();
        }
        return false;
    }
};


enum class Package
{
    Sample,         // make_sample.py's v1.10.zip
    NoVersionFile,  // the same without "version.txt"
    NoBootRom,      // the same without "BURNROM" and "bootrom.txt"
    Flat,           // no folders: "version.txt", "QRB.o", "startup", "setup"
    DamagedMember,  // the sample whose "QRB.o" no longer matches its checksum
};

class UpdateFixture : public GuiTestFixture, public WizardDriver
{
protected:
    void TearDown() override
    {
        CloseSheet();
        if (m_adapter && HasFailure())
        {
            std::string log;
            for (const std::string& line : m_adapter->Commands())
                log += "  " + line + "\n";
            ADD_FAILURE() << "the adapter's commands:\n"
                          << log << "its own words:\n"
                          << ReadWholeFile(m_adapter->WorkFolder() / "stderr.log");
        }
        m_adapter.reset();
        for (const auto& entry : fs::directory_iterator(m_programFolder.Path()))
            EXPECT_NE(entry.path().filename().string().rfind("$T$", 0), 0u) << "left behind: " << entry.path();
        GuiTestFixture::TearDown();
    }

    // The restart wait is cut to a twentieth, once the adapter has really
    // gone away (it burns a second after the command), so that the first
    // login cannot meet the adapter from before the burn.
    void Sleep(int ms)
    {
        sleeps.push_back(ms);
        if (ms >= 30000 && m_adapter)
        {
            for (int i = 0; i < 250 && !m_adapter->Away(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (onRestartWait)
                onRestartWait();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms / 20));
    }

    // The adapter with make_sample.py's files (firmware 1.02, boot ROM 1.02).
    SimulatedAdapter& StartAdapter(std::vector<std::string> extraArgs = {})
    {
        MakeSample("--adapter '" + m_adapterRoot.Str() + "'");
        return StartAdapterAsIs(std::move(extraArgs));
    }

    SimulatedAdapter& StartAdapterAsIs(std::vector<std::string> extraArgs = {})
    {
        SimulatedAdapterOptions options;
        options.root = m_adapterRoot.Str();
        options.extraArgs = std::move(extraArgs);
        m_adapter = std::make_unique<SimulatedAdapter>(options);
        return *m_adapter;
    }

    // The update package beside the program.
    fs::path MakePackage(Package kind = Package::Sample)
    {
        const fs::path path = m_programFolder.Path() / "v1.10.zip";
        MakeSample("--package '" + path.string() + "'");
        if (kind == Package::Sample)
            return path;
        if (kind == Package::DamagedMember)
        {
            DamageZipMember(path, "QRB.o");
            return path;
        }
        std::vector<ZipMember> members;
        for (const auto& [name, content] : ZipFiles(path))
        {
            const bool dropped = (kind == Package::NoVersionFile && name == "version.txt") ||
                                 (kind == Package::NoBootRom && (name == "BURNROM" || name == "bootrom.txt")) ||
                                 (kind == Package::Flat && name.find('/') != std::string::npos);
            if (!dropped)
                members.push_back({name, content});
        }
        WriteZip(path, members);
        return path;
    }

    // The package's files as the adapter must hold them after an update:
    // no boot ROM image or its version text, and the adapter's own setup.
    std::map<std::string, std::string> ExpectedAfterUpdate(const fs::path& package,
                                                           const std::string& adapterSetup) const
    {
        auto files = ZipFiles(package);
        files.erase("BURNROM");
        files.erase("bootrom.txt");
        files["setup"] = adapterSetup;
        return files;
    }

    CUpdatePage& Page() { return Update(); }
    CFinalPage& FinalPage() { return Final(); }

    // The sheet as the operation selection page leaves it for Update
    // (fromPackage) or Restore, with the update page shown.
    void OpenUpdatePage(bool fromPackage, const std::string& archive, std::string workFolder)
    {
        sheet = std::make_unique<CWizSheet>(IDS_TITLE_PLACEHOLDER);
        SetMainWindow(sheet.get());
        CUpdatePage& page = Page();
        Model().adapter = m_adapter ? m_adapter->Address() : "nosuchadapter.invalid";
        Model().workFolder = workFolder;
        Model().fromPackage = fromPackage;
        if (fromPackage)
            Model().packagePath = archive;
        else
            Model().restorePath = archive;
        sheet->ArrangePagesForOperation(true);
        sheet->show();
        ProcessEvents();
        sheet->SetActivePage(sheet->GetPageIndex(&page));
        ProcessEvents();
    }

    // Update from the package with a working folder made as the access page
    // makes it.
    void OpenForUpdate(const fs::path& package) { OpenUpdatePage(true, package.string(), CreateWorkFolder().value_or(std::string())); }

    // The adapter backed up into archive as the selection page backs it up.
    bool BackUpAdapter(const fs::path& archive)
    {
        CProgressWindow window(nullptr, "Backup Progress", false);
        CWizardProgress progress(window);
        CWizardPrompts wizardPrompts;
        CFirmwareProcedures procedures({m_adapter->Address(), "JTV_GHI", "halyard"}, progress, wizardPrompts);
        return procedures.BackupAdapter(archive.string()).has_value();
    }

    QAbstractButton* Button(int id) { return ButtonOf(Page(), id); }

    // A box of the update page, clicked as the user clicks it.
    void Tick(int id) { ClickControl(Page(), id); }

    void TypeBackupFile(const std::string& path) { SetText(Page(), control_ids::kBackupFileEdit, path); }

    // The texts of the boxes shown after the confirmation.
    std::vector<std::string> LaterMessages() const
    {
        std::vector<std::string> texts = prompts.Texts();
        if (!texts.empty() && texts.front() == LoadString(IDS_CONFIRM_UPDATE))
            texts.erase(texts.begin());
        return texts;
    }

    ScopedFtpTimeouts m_timeouts{3};
    TempFolder m_programFolder;
    ScopedProgramFolder m_programFolderScope{m_programFolder.Str()};
    TempFolder m_adapterRoot;
    std::unique_ptr<SimulatedAdapter> m_adapter;
    std::vector<int> sleeps;
    std::function<void()> onRestartWait;
    ScopedBlockingSleep m_sleep{[this](int ms) { Sleep(ms); }};
};

} // namespace update_test
