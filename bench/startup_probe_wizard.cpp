// The wizard's own start-up (as in app/main.cpp), ending as soon as its
// first page has been painted: bench_startup times it from outside.
#include "app/WizApp.h"
#include "bench/FirstPaintQuit.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const CFirstPaintQuit quit;
    CWizApp().InitInstance();
    return quit.Painted() ? 0 : 1;
}
