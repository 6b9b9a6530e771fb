#include "app/WizApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CWizApp().InitInstance();
    return 0;
}
