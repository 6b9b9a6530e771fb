/*
 * Sends every message box and file dialog either to an installed handler or to a Qt dialog owned
 * by the prompt's window, or by the main window when that is null. g_handler is one file-wide
 * pointer set by SetPromptHandler; while it is non-null, both prompt functions return its answer
 * and build no widget. Strings cross into and out of Qt in the local 8-bit encoding.
 */
#include "ui/Prompts.h"

#include "ui/MainWindow.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace
{
// Not owned here: the caller keeps the handler alive while it is installed, and setting null
// brings the real dialogs back.
IPromptHandler* g_handler = nullptr;

QMessageBox::Icon ToQtIcon(PromptIcon icon)
{
    switch (icon)
    {
    case PromptIcon::Warning:
    case PromptIcon::Exclamation:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Information:
        return QMessageBox::Information;
    }
    // Reached only by a value outside the four listed enumerators.
    return QMessageBox::NoIcon;
}
} // namespace

void SetPromptHandler(IPromptHandler* handler)
{
    g_handler = handler;
}

PromptAnswer ShowPromptMessage(const MessagePrompt& prompt)
{
    if (g_handler)
        return g_handler->OnMessage(prompt);

    QWidget* owner = prompt.owner ? prompt.owner : GetMainWindow();
    QMessageBox box(ToQtIcon(prompt.icon), QString::fromLocal8Bit(prompt.caption),
                    QString::fromLocal8Bit(prompt.text),
                    prompt.buttons == PromptButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No)
                                                           : QMessageBox::Ok,
                    owner);
    // The prompt's text is shown as written, never read as rich text.
    box.setTextFormat(Qt::PlainText);
    // A dialog of the wizard: on top of it, and neither minimised nor
    // maximised on its own.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const int result = box.exec();
    // With only Ok offered, any way of closing the box, including the close button, counts as Ok.
    if (prompt.buttons == PromptButtons::Ok)
        return PromptAnswer::Ok;
    // Anything but Yes, such as closing the box, answers No.
    return result == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
}

std::optional<std::string> AskFileName(const FilePrompt& prompt)
{
    if (g_handler)
        return g_handler->OnFileName(prompt);

    QWidget* owner = prompt.owner ? prompt.owner : GetMainWindow();
    QFileDialog dialog(owner);
    // The backup filter comes first, so it is the one selected when the dialog opens; the extra
    // filter sits between it and All Files only when given.
    QStringList filters{QStringLiteral("RQ880 Backup Files (*.zip)")};
    if (!prompt.extraFilter.empty())
        filters << QString::fromLocal8Bit(prompt.extraFilter);
    filters << QStringLiteral("All Files (*)");
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromLocal8Bit(prompt.defaultSuffix));
    dialog.selectFile(QString::fromLocal8Bit(prompt.initialName));
    if (prompt.kind == FileDialogKind::Open)
    {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    else
    {
        // QFileDialog asks before overwriting an existing file on Save As.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    // A rejected dialog or an empty selection yields nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath().toLocal8Bit().toStdString();
}

std::string GetApplicationName()
{
    // completeBaseName drops only the last suffix: "tool.v2.exe" gives "tool.v2".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toLocal8Bit().toStdString();
}
