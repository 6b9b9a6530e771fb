#pragma once
// The application's main window: the wizard sheet while it runs. Message
// boxes are owned by it and a modal progress window disables it.
class QWidget;

void SetMainWindow(QWidget* window);
QWidget* GetMainWindow();
