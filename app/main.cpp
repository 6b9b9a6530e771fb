// Placeholder until the wizard shell lands: shows an empty window.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("RQ880 Update Wizard"));
    label.setMinimumSize(400, 200);
    label.show();
    return app.exec();
}
