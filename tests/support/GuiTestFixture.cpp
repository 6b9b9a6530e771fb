/*
 * Implements the GUI test base: TearDown drains pending events and deferred deletions, fails the
 * test when any top-level window is still visible, then hides every visible one.
 */
#include "tests/support/GuiTestFixture.h"

#include <QApplication>
#include <QWidget>

void GuiTestFixture::TearDown()
{
    ProcessEvents();
    // Widgets closed with deleteLater are destroyed here, so they no longer count among the
    // visible windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::vector<std::string> left = VisibleWindowTitles();
    EXPECT_TRUE(left.empty()) << "windows left on screen, first: \"" << (left.empty() ? "" : left.front()) << "\"";
    for (QWidget* widget : QApplication::topLevelWidgets())
    {
        if (widget->isVisible())
            widget->hide();
    }
}

void GuiTestFixture::ProcessEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

std::vector<std::string> GuiTestFixture::VisibleWindowTitles()
{
    std::vector<std::string> titles;
    for (QWidget* widget : QApplication::topLevelWidgets())
    {
        if (widget->isVisible())
            titles.push_back(widget->windowTitle().toStdString());
    }
    return titles;
}
