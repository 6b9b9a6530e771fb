#pragma once
// Drives the whole wizard offscreen: a sheet whose program folder (and so
// its working folders and update package) is a temporary folder, short FTP
// time-outs, and a simulated adapter on loopback when a test needs one.
#include "res/StringTable.h"
#include "tests/pages/WizardDriver.h"
#include "tests/support/GuiTestFixture.h"
#include "tests/support/ScopedFtpTimeouts.h"
#include "tests/support/ScopedProgramFolder.h"
#include "tests/support/SimulatedAdapter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ZipFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Records, with every message box, which windows were on screen and whether
// the wizard took input at that moment.
class ScreenAtPromptRecorder : public PromptRecorder
{
public:
    struct Screen
    {
        std::string text;
        std::vector<std::string> windows;
        bool sheetEnabled = true;
    };

    PromptAnswer OnMessage(const MessagePrompt& prompt) override
    {
        Screen screen;
        screen.text = prompt.text;
        for (QWidget* widget : QApplication::topLevelWidgets())
        {
            if (widget->isVisible())
                screen.windows.push_back(widget->windowTitle().toStdString());
        }
        screen.sheetEnabled = !GetMainWindow() || GetMainWindow()->isEnabled();
        screens.push_back(std::move(screen));
        return PromptRecorder::OnMessage(prompt);
    }

    std::vector<Screen> screens;
};

class WizardPagesTest : public GuiTestFixture, public WizardDriver
{
protected:
    static constexpr int kAccessPageIndex = 1;
    static constexpr int kSelectionPageIndex = 2;

    void SetUp() override { NewSheet(); }

    void TearDown() override
    {
        CloseSheet();
        adapter.reset();
        EXPECT_EQ(WorkFolders(), std::vector<std::string>{}) << "working folders left in the program folder";
        GuiTestFixture::TearDown();
    }

    // The adapter's files, relative path to content; folders are made on
    // the way.
    SimulatedAdapter& StartAdapter(const std::map<std::string, std::string>& files,
                                   SimulatedAdapterOptions options = {})
    {
        for (const auto& [path, content] : files)
            adapterRoot.WriteFile(path, content);
        options.root = adapterRoot.Str();
        adapter = std::make_unique<SimulatedAdapter>(options);
        return *adapter;
    }

    void WritePackage(const std::string& name, const std::vector<ZipMember>& members)
    {
        WriteZip(program.Path() / name, members);
    }

    // The "$T$" folders beside the program.
    std::vector<std::string> WorkFolders() const
    {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(program.Path(), ec))
        {
            const std::string name = entry.path().filename().string();
            if (name.rfind("$T$", 0) == 0)
                found.push_back(name);
        }
        return found;
    }

    ScopedFtpTimeouts timeouts{2};
    // Answers every box of the test (in place of the base's recorder).
    ScreenAtPromptRecorder recorder;
    TempFolder program;
    ScopedProgramFolder programFolder{program.Str()};
    TempFolder adapterRoot;
    std::unique_ptr<SimulatedAdapter> adapter;
};

// Every text of the page can be read whole: a label's or button's text fits
// its rectangle, and no two controls other than the frames share a pixel.
inline void ExpectReadableLayout(const QWidget& page)
{
    std::vector<QWidget*> controls;
    for (QWidget* control : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    {
        if (qobject_cast<QGroupBox*>(control))
            continue;
        controls.push_back(control);
        const QFontMetrics metrics(control->font());
        const QRect rect = control->geometry();
        if (auto* label = qobject_cast<QLabel*>(control))
        {
            if (rect.height() < 2 * metrics.height())
                EXPECT_LE(metrics.horizontalAdvance(label->text()), rect.width()) << label->text().toStdString();
            else
                EXPECT_LE(label->heightForWidth(rect.width()), rect.height()) << label->text().toStdString();
        }
        else if (auto* option = qobject_cast<QRadioButton*>(control))
        {
            // A trailing blank of the text is no ink: it may go.
            const int blanks =
                metrics.horizontalAdvance(option->text()) - metrics.horizontalAdvance(option->text().trimmed());
            EXPECT_LE(option->sizeHint().width() - blanks, rect.width()) << option->text().toStdString();
        }
        else if (auto* button = qobject_cast<QPushButton*>(control))
        {
            EXPECT_LE(metrics.horizontalAdvance(button->text()) + 8, rect.width()) << button->text().toStdString();
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
    {
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->objectName().toStdString() << " and " << controls[j]->objectName().toStdString();
    }
}

// The files of an adapter that runs firmware `firmware`: the five backup
// members, a file that no backup takes and a small HTML tree.
inline std::map<std::string, std::string> AdapterFiles(const std::string& firmware)
{
    return {
        {"QRB.o", "RQ880 RUNTIME " + firmware + std::string(3000, 'x')},
        {"setup", "hostname=rq880-lab\r\n"},
        {"startup", "load QRB.o\r\n"},
        {"version.txt", firmware + "\r\n"},
        {"errlog.txt", "no errors\r\n"},
        {"HTML/index.html", "<html>RQ880</html>\n"},
        {"HTML/images/logo.gif", std::string(512, 'g')},
    };
}
