#include "app/WizApp.h"
#include "files/UpdatePackage.h"
#include "platform/ProcessHardening.h"
#include "res/StringTable.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Before anything is typed: a crash must not leave the password in a
    // core file.
    HardenProcess();
    QApplication application(argc, argv);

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
