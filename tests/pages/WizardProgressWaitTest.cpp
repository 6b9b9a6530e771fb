#include "pages/WizardProgress.h"
#include "platform/BlockingSleep.h"
#include "tests/support/GuiTestFixture.h"
#include "ui/ControlId.h"
#include "ui/MainWindow.h"
#include "ui/OperationThread.h"
#include "ui/ProgressWindow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::string kWaiting = "Waiting for adapter to come back from reboot.";

// While a wait runs, reads the progress window's message line each time
// the window is given its turn (a queued call that queues itself again),
// and may press Escape once a given text has been shown.
class WaitWatcher : public QObject
{
public:
    WaitWatcher(CProgressWindow& window, std::string escapeAt) : m_window(window), m_escapeAt(std::move(escapeAt)) {}

    void Start() { QMetaObject::invokeMethod(this, [this] { Look(); }, Qt::QueuedConnection); }

    std::vector<std::string> texts; // each text once, in the order shown

private:
    void Look()
    {
        QWidget* window = m_window.GetWindow();
        if (!window)
            return;
        auto* text = qobject_cast<QLabel*>(FindControl(window, 11));
        const std::string shown = text ? text->text().toStdString() : std::string();
        // The message alone is what shows before the wait's first step and
        // after its last (a worker's wait is looked at then too).
        if (shown != kWaiting && (texts.empty() || texts.back() != shown))
            texts.push_back(shown);
        if (!m_escapeAt.empty() && shown == m_escapeAt)
        {
            QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            return;
        }
        Start();
    }

    CProgressWindow& m_window;
    std::string m_escapeAt;
};

class WizardProgressWaitTest : public GuiTestFixture
{
protected:
    void SetUp() override
    {
        main = std::make_unique<QWidget>();
        main->setWindowTitle(QStringLiteral("Wizard"));
        main->resize(500, 400);
        main->show();
        SetMainWindow(main.get());
        SetBlockingSleepForTesting([this](int ms) { asked.push_back(ms); });
    }

    void TearDown() override
    {
        SetBlockingSleepForTesting({});
        SetMainWindow(nullptr);
        main.reset();
        GuiTestFixture::TearDown();
    }

    std::unique_ptr<QWidget> main;
    std::vector<int> asked;
};

std::vector<std::string> CountDown(const std::string& message, int from, int to)
{
    std::vector<std::string> texts;
    for (int seconds = from; seconds >= to; --seconds)
        texts.push_back(message + " (" + std::to_string(seconds) + " s)");
    return texts;
}

// The wizard waits on a worker thread while the GUI thread runs its loop;
// tests and benches that call a procedure directly wait on the GUI thread.
// The window shows the same either way.
TEST_F(WizardProgressWaitTest, WaitsCountTheSecondsDownAndEndOnEscape)
{
    struct Row
    {
        const char* name;
        int milliseconds;
        std::string escapeAt; // empty: nobody presses Escape
        bool waitedToTheEnd;
        std::vector<std::string> shown;
    };
    const Row rows[] = {
        {"restart wait", 30000, "", true, CountDown(kWaiting, 30, 1)},
        {"login spacing, a part of a second", 2300, "", true, CountDown(kWaiting, 3, 1)},
        {"Escape at 27 s", 30000, kWaiting + " (27 s)", false, CountDown(kWaiting, 30, 27)},
        {"Escape at once", 5000, kWaiting + " (5 s)", false, CountDown(kWaiting, 5, 5)},
    };
    for (const bool onWorker : {false, true})
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SCOPED_TRACE(onWorker ? "on a worker thread" : "on the GUI thread");
        asked.clear();
        {
            CProgressWindow window(nullptr, "Update Progress", false);
            window.BeginModal("Progress", false);
            CWizardProgress progress(window);
            progress.SetMessage(kWaiting);

            WaitWatcher watcher(window, row.escapeAt);
            watcher.Start();
            bool waited = false;
            if (onWorker)
                RunOffGuiThread(window, [&] { waited = progress.Wait(row.milliseconds); });
            else
                waited = progress.Wait(row.milliseconds);
            EXPECT_EQ(waited, row.waitedToTheEnd);

            EXPECT_EQ(watcher.texts, row.shown);
            EXPECT_EQ(asked, std::vector<int>{row.milliseconds}) << "the whole wait is asked of the sleep at once";
            EXPECT_EQ(progress.IsCancelled(), !row.waitedToTheEnd);
            if (row.waitedToTheEnd)
            {
                // The count goes once the wait is over.
                auto* text = qobject_cast<QLabel*>(FindControl(window.GetWindow(), 11));
                ASSERT_NE(text, nullptr);
                EXPECT_EQ(text->text().toStdString(), kWaiting);
                EXPECT_TRUE(window.GetWindow()->isVisible());
            }
            else
            {
                EXPECT_EQ(window.GetWindow(), nullptr) << "Escape closed the progress window";
            }
        }
        EXPECT_TRUE(main->isEnabled());
    }
}

TEST_F(WizardProgressWaitTest, AWaitAfterEscapeEndsAtOnce)
{
    CProgressWindow window(nullptr, "Update Progress", false);
    window.BeginModal("Progress", false);
    CWizardProgress progress(window);
    progress.SetMessage(kWaiting);
    window.RequestCancel();
    EXPECT_FALSE(progress.Wait(30000));
    EXPECT_TRUE(progress.Wait(0)) << "nothing to wait for";
}
} // namespace
