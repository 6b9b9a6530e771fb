#include "app/WizApp.h"
#include "platform/ProcessHardening.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before anything is typed: a crash must not leave the password in a
    // core file.
    HardenProcess();
    QApplication application(argc, argv);
    CWizApp().InitInstance();
    return 0;
}
