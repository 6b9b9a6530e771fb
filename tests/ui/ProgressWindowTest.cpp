/*
 * Tests CProgressWindow against a probe main window that counts the Escape keys reaching it,
 * covering the caption's percentage as the bar moves, Escape in non-modal and modal use, message
 * text and layout. SetUp shows the probe and registers it through SetMainWindow before each test
 * builds its progress window, and TearDown destroys the probe before the fixture's own teardown.
 * Escapes are posted, so they arrive only once ProcessPendingMessages or ProcessEvents runs the
 * queue.
 */
#include "tests/support/GuiTestFixture.h"
#include "ui/ControlId.h"
#include "ui/MainWindow.h"
#include "ui/ProgressWindow.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Stands in for the wizard: counts the Escape keys that reach it.
class MainWindowProbe : public QWidget
{
public:
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
        // The event goes on to QWidget, so the probe only counts and changes nothing else.
        QWidget::keyPressEvent(event);
    }
};

class ProgressWindowTest : public GuiTestFixture
{
protected:
    void SetUp() override
    {
        main = std::make_unique<MainWindowProbe>();
        main->setWindowTitle(QStringLiteral("Main"));
        main->resize(500, 400);
        main->show();
        SetMainWindow(main.get());
    }

    void TearDown() override
    {
        main.reset();
        GuiTestFixture::TearDown();
    }

    static std::string Caption(const CProgressWindow& progress)
    {
        return progress.GetWindow()->windowTitle().toStdString();
    }

    static QProgressBar* Bar(const CProgressWindow& progress)
    {
        return qobject_cast<QProgressBar*>(FindControl(progress.GetWindow(), CProgressWindow::kBarId));
    }

    void PostEscapeTo(QWidget* target) const
    {
        // Qt owns the posted event from here and deletes it after delivery.
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }

    std::unique_ptr<MainWindowProbe> main;
};

TEST_F(ProgressWindowTest, CaptionCarriesThePercentageAsTheBarMoves)
{
    struct Row
    {
        const char* name;
        int lower, upper, advances;
        std::vector<std::string> captions; // after each Advance
        int finalBar;
    };
    // In the first row each step is a fifth of the range, so the caption climbs by 20%; past the
    // end the percentage keeps rising while the bar stops at 2; empty and upside-down ranges never
    // gain a suffix, and two steps out of 300 expect none either.
    const Row rows[] = {
        {"0 to 5", 0, 5, 5, {"T [20%]", "T [40%]", "T [60%]", "T [80%]", "T [100%]"}, 5},
        {"past the end", 0, 2, 4, {"T [50%]", "T [100%]", "T [150%]", "T [200%]"}, 2},
        {"empty range", 5, 5, 2, {"T", "T"}, 5},
        {"upside down", 9, 3, 1, {"T"}, 9},
        {"0 to 3, same percentage twice", 0, 300, 2, {"T", "T"}, 2},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CProgressWindow progress(nullptr, "T", false);
        ASSERT_NE(progress.GetWindow(), nullptr);
        EXPECT_TRUE(progress.GetWindow()->isVisible());
        EXPECT_EQ(Caption(progress), "T");
        progress.SetProgressRange(row.lower, row.upper, 1);
        for (int i = 0; i < row.advances; ++i)
        {
            // Advance returns the position before the step, clamped into the range: past the end,
            // i = 3 expects min(3, 2) = 2; upside down, i = 0 expects max(9, 0) = 9.
            EXPECT_EQ(progress.Advance(), std::max(row.lower, std::min(i, row.upper)))
                << "the bar's previous position";
            EXPECT_EQ(Caption(progress), row.captions[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(Bar(progress)->value(), row.finalBar);
    }
}

TEST_F(ProgressWindowTest, EscapeHidesANonModalWindowUntilTheNextStep)
{
    CProgressWindow progress(nullptr, "Backup Progress", false);
    progress.SetProgressRange(0, 10, 1);
    // The Escape is aimed at the wizard, yet the progress window is expected to take it, cancel
    // and hide itself.
    PostEscapeTo(main.get());
    progress.ProcessPendingMessages(true);
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_FALSE(progress.GetWindow()->isVisible());
    EXPECT_EQ(main->escapes, 0) << "the Escape must not also reach the wizard";

    progress.Advance();
    EXPECT_TRUE(progress.GetWindow()->isVisible());

    // From now on the window lets nothing through.
    int delivered = 0;
    // After the cancel, ProcessPendingMessages no longer delivers the wizard's queued work; only
    // the fixture's ProcessEvents does.
    QMetaObject::invokeMethod(main.get(), [&delivered] { ++delivered; }, Qt::QueuedConnection);
    progress.ProcessPendingMessages(true);
    EXPECT_EQ(delivered, 0);
    ProcessEvents();
    EXPECT_EQ(delivered, 1);
}

TEST_F(ProgressWindowTest, EscapeClosesAModalWindowAndTheWizardWaitsForTheEnd)
{
    auto progress = std::make_unique<CProgressWindow>(nullptr, "Update Progress", false);
    ASSERT_TRUE(progress->BeginModal("Progress", false));
    EXPECT_FALSE(main->isEnabled());
    EXPECT_TRUE(progress->GetWindow()->isEnabled());
    // The constructor's title stays because the window already exists.
    EXPECT_EQ(progress->GetWindow()->windowTitle(), QStringLiteral("Update Progress"))
        << "BeginModal's title is for a window it has to make";
    progress->SetProgressRange(0, 25, 1);

    PostEscapeTo(progress->GetWindow());
    progress->ProcessPendingMessages(true);
    EXPECT_TRUE(progress->IsCancelled());
    // A cancelled modal window is destroyed, leaving only the wizard on screen.
    EXPECT_EQ(progress->GetWindow(), nullptr);
    EXPECT_EQ(VisibleWindowTitles(), std::vector<std::string>{"Main"});

    EXPECT_EQ(progress->Advance(), 0) << "every later step does nothing";
    EXPECT_FALSE(main->isEnabled());
    // The wizard stays disabled after the cancel and is enabled again only when the progress
    // object is destroyed.
    progress.reset();
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(ProgressWindowTest, WithoutEscapeAllowedNothingCancels)
{
    for (const bool modal : {false, true})
    {
        SCOPED_TRACE(modal ? "modal" : "not modal");
        main->escapes = 0;
        {
            CProgressWindow progress(nullptr, "Backup Progress", false);
            if (modal)
                progress.BeginModal("Progress", false);
            PostEscapeTo(main.get());
            PostEscapeTo(progress.GetWindow());
            // Passing false keeps Escape from cancelling, whether it targets the wizard or the
            // progress window.
            progress.ProcessPendingMessages(false);
            EXPECT_FALSE(progress.IsCancelled());
            ASSERT_NE(progress.GetWindow(), nullptr);
            EXPECT_TRUE(progress.GetWindow()->isVisible());
        }
        // Leaving the scope must re-enable the wizard even after BeginModal.
        EXPECT_TRUE(main->isEnabled());
    }
}

TEST_F(ProgressWindowTest, MessagesChangeTheTextButNotTheVisibility)
{
    CProgressWindow progress(nullptr, "T", false);
    auto* text = qobject_cast<QLabel*>(FindControl(progress.GetWindow(), CProgressWindow::kTextId));
    ASSERT_NE(text, nullptr);

    progress.HideProgress();
    // The message is formatted printf style and changes the text of a hidden window without
    // showing it.
    progress.SetMessage("Downloading %d of %s.", 3, "7");
    EXPECT_EQ(text->text(), QStringLiteral("Downloading 3 of 7."));
    EXPECT_FALSE(progress.GetWindow()->isVisible());

    progress.SetMessage("%s", std::string(600, 'x').c_str());
    // 600 characters are cut down to 511.
    EXPECT_EQ(text->text().size(), 511);
    progress.ShowProgress();
    EXPECT_TRUE(progress.GetWindow()->isVisible());
}

TEST_F(ProgressWindowTest, LayoutLeavesTheBoxAtTheLowerRightEmpty)
{
    CProgressWindow progress(nullptr, "T", false);
    QWidget* window = progress.GetWindow();
    const QRect text = FindControl(window, CProgressWindow::kTextId)->geometry();
    const QRect bar = Bar(progress)->geometry();
    const QFontMetrics metrics(FindControl(window, CProgressWindow::kTextId)->font());

    EXPECT_EQ(window->width(), 410);
    // The text box is 390 wide inside a 10 margin and tall enough for three line spacings plus one
    // line height.
    EXPECT_EQ(text, QRect(10, 10, 390, metrics.lineSpacing() * 3 + metrics.height()));
    EXPECT_EQ(bar.left(), 10);
    EXPECT_GT(bar.top(), text.bottom() + 10);
    // The bar's right edge plus a 10 gap plus the width of " Cancel   " must stay left of x = 400.
    EXPECT_LT(bar.right() + 10 + metrics.horizontalAdvance(QStringLiteral(" Cancel   ")), 400)
        << "the bar stops short of the reserved box";
    EXPECT_LT(bar.bottom(), window->height() - 10);
}
} // namespace
