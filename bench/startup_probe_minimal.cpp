// The least a Qt dialog program does: the yardstick for the wizard's
// start-up in bench_startup.
#include "bench/FirstPaintQuit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const CFirstPaintQuit quit;
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Minimal"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("A minimal dialog.")));
    layout->addWidget(new QPushButton(QStringLiteral("Close")));
    dialog.exec();
    return quit.Painted() ? 0 : 1;
}
