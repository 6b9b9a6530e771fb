/*
 * Helpers the pages build with. They make plain-text labels, frames styled by style sheet and
 * option buttons, widen controls using font metrics and the page's dialog-unit mapping, name
 * controls for assistive tools, and run the browse dialog that writes the chosen path into a page
 * field and refreshes the controls.
 */
#include "pages/PageKit.h"

#include "ui/PropertyPage.h"
#include "ui/PropertySheet.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

QLabel* MakeStatic(QWidget* page, const char* text, Qt::Alignment alignment, bool wordWrap)
{
    auto* label = new QLabel(QString::fromLatin1(text), page);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(wordWrap);
    return label;
}

QGroupBox* MakeFrame(QWidget* page, const char* title)
{
    auto* box = new QGroupBox(page);
    // Half the font's line height is used as the top margin, so the border's top line runs through
    // the middle of a title line. The title is moved in from the left by the same amount.
    const int halfLine = QFontMetrics(box->font()).height() / 2;
    QString style = QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }").arg(halfLine);
    if (title)
    {
        box->setTitle(QString::fromLatin1(title));
        style += QStringLiteral("QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                                " left: %1px; padding: 0px; }")
                     .arg(halfLine);
    }
    box->setStyleSheet(style);
    return box;
}

QRadioButton* MakeOption(QWidget* page, const char* text)
{
    auto* option = new QRadioButton(QString::fromLatin1(text), page);
    option->setAutoFillBackground(true);
    return option;
}

void WidenToFit(const CPropertyPage& page, QWidget* control, int limitDialogUnits)
{
    if (!control)
        return;
    const QRect rect = control->geometry();
    const auto* label = qobject_cast<QLabel*>(control);
    // One pixel to spare: a text cut off at its last pixel wraps.
    const int needed =
        (label ? QFontMetrics(label->font()).horizontalAdvance(label->text()) : control->sizeHint().width()) + 1;
    if (needed <= rect.width())
        return;
    // The limit is converted from dialog units to pixels. Example: a right-aligned label with
    // right edge 100 that is 40 wide and needs 60 gets its left edge moved to 101 - 60 = 41, but
    // not left of the limit.
    const int limit = page.MapDialogRect(limitDialogUnits, 0, 0, 0).x();
    if (label && (label->alignment() & Qt::AlignRight))
        control->setGeometry(QRect(QPoint(std::max(limit, rect.right() + 1 - needed), rect.top()), rect.bottomRight()));
    else
        control->setGeometry(QRect(rect.topLeft(), QPoint(std::min(limit, rect.left() + needed) - 1, rect.bottom())));
}

void NameAfterLabel(QWidget* control, QLabel* label)
{
    if (!control || !label)
        return;
    QString name = label->text().trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    control->setAccessibleName(name);
    label->setBuddy(control);
}

void ShowWholeTextAsToolTip(QLineEdit* edit)
{
    if (!edit)
        return;
    edit->setToolTip(edit->text());
    // The tool tip follows every text change, including text that UpdateData writes.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) { edit->setToolTip(text); });
}

bool BrowseForArchive(CPropertyPage& page, QWidget* owner, FileDialogKind kind, std::string& field,
                      const std::string& extraFilter)
{
    FilePrompt prompt;
    prompt.extraFilter = extraFilter;
    prompt.owner = owner;
    prompt.kind = kind;
    prompt.defaultSuffix = "zip";
    prompt.initialName = "backup";
    const std::optional<std::string> chosen = AskFileName(prompt);
    if (!chosen)
        return false;
    // On cancel this is never reached, so the field and the wizard buttons stay as they were.
    if (CPropertySheet* sheet = page.GetSheet())
        sheet->PostWizardButtons(CPropertySheet::WizardBack | CPropertySheet::WizardNext);
    field = *chosen;
    page.UpdateData(false);
    return true;
}
