/*
 * A QPointer holds the window, so GetMainWindow returns null after it is deleted.
 */
#include "ui/MainWindow.h"

#include <QPointer>
#include <QWidget>

namespace
{
QPointer<QWidget> g_mainWindow;
}

void SetMainWindow(QWidget* window)
{
    g_mainWindow = window;
}

QWidget* GetMainWindow()
{
    return g_mainWindow.data();
}
