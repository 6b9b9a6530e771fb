#include "app/WizApp.h"
#include "files/AdapterLock.h"
#include "files/UpdatePackage.h"
#include "platform/ProcessHardening.h"
#include "res/StringTable.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Before anything is typed: a crash must not leave the password in a
    // core file.
    HardenProcess();
    CAdapterLock::SetProgramName("rq880-wizard");
    QApplication application(argc, argv);
    // The desktop entry's name and icon, for the window manager and the
    // task bar; the icon theme has it once the program is installed.
    QGuiApplication::setDesktopFileName(QStringLiteral("rq880-wizard"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("rq880-wizard")));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption packageOption(QStringLiteral("package"),
                                           QString::fromStdString(LoadString(IDS_OPTION_PACKAGE)),
                                           QStringLiteral("FILE"));
    parser.addOption(packageOption);
    parser.process(application);
    if (parser.isSet(packageOption))
    {
        const std::string named = parser.value(packageOption).toLocal8Bit().toStdString();
        std::string found;
        if (named.empty() || ::access(named.c_str(), R_OK) != 0 || !FindUpdatePackage(found, named))
        {
            std::fprintf(stderr, "%s\n", LoadString(IDS_NAMED_PACKAGE_MISSING, {named}).c_str());
            return 2;
        }
        SetNamedUpdatePackage(found);
    }

    CWizApp().InitInstance();
    return 0;
}
