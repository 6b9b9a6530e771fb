/*
 * A page whose size, control rectangles and ids come from a dialog template measured in units of
 * its font. Controls are built lazily: the first GetDlgItem or UpdateData runs CreateControls
 * once. A subclass overrides DoDataExchange with DDX_ calls, which find controls by id and copy
 * between them and the fields in either direction. The sheet drives the hooks: OnInitDialog fills
 * the controls on first activation, OnSetActive refills them on later ones, and OnKillActive saves
 * them when the page is left.
 */
#include "ui/PropertyPage.h"

#include "ui/ControlId.h"
#include "ui/DialogUnits.h"
#include "ui/PropertySheet.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

#include <vector>

namespace
{
QString ToQt(const std::string& text)
{
    return QString::fromLocal8Bit(text);
}

std::string FromQt(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}
} // namespace

CPropertyPage::CPropertyPage(int templateId, int widthDialogUnits, int heightDialogUnits)
    : m_templateId(templateId)
    , m_templateSize(widthDialogUnits, heightDialogUnits)
{
    // The size is fixed from the font at construction; a later font change does not resize the
    // page.
    setFixedSize(GetPixelSize());
}

CPropertyPage::~CPropertyPage() = default;

QSize CPropertyPage::GetPixelSize() const
{
    return MapDialogSize(font(), m_templateSize);
}

CPropertySheet* CPropertyPage::GetSheet() const
{
    // The whole parent chain is searched, since the page sits inside the sheet's stacked widget,
    // not directly under the sheet.
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget())
    {
        if (auto* sheet = qobject_cast<CPropertySheet*>(parent))
            return sheet;
    }
    return nullptr;
}

QWidget* CPropertyPage::GetDlgItem(int id) const
{
    EnsureControls();
    return FindControl(this, id);
}

void CPropertyPage::EnsureControls() const
{
    if (m_bControlsMade)
        return;
    // Set before CreateControls runs, so a GetDlgItem call made from inside it does not build the
    // controls a second time.
    m_bControlsMade = true;
    // The controls are the page's own widgets; making them on demand changes
    // nothing a caller of a const function can see but the time it takes.
    auto* page = const_cast<CPropertyPage*>(this);
    page->CreateControls();
}

bool CPropertyPage::UpdateData(bool save)
{
    EnsureControls();
    DoDataExchange(save);
    // Never false, so an OnKillActive override that wants to keep the page must return false
    // itself.
    return true;
}

bool CPropertyPage::OnInitDialog()
{
    return UpdateData(false);
}

bool CPropertyPage::OnSetActive()
{
    // The sheet calls OnInitDialog just before the first OnSetActive, so filling the controls
    // again then would be redundant.
    if (m_bFirstSetActive)
        m_bFirstSetActive = false;
    else
        UpdateData(false);
    return true;
}

bool CPropertyPage::OnKillActive()
{
    return UpdateData(true);
}

int CPropertyPage::OnWizardNext()
{
    // Zero lets the sheet move on to the next page.
    return 0;
}

void CPropertyPage::OnCancel()
{
}

void CPropertyPage::DoDataExchange(bool)
{
}

QRect CPropertyPage::MapDialogRect(int x, int y, int width, int height) const
{
    return ::MapDialogRect(font(), QRect(x, y, width, height));
}

void CPropertyPage::PlaceWidget(QWidget* control, int id, int x, int y, int width, int height)
{
    if (control->parentWidget() != this)
        control->setParent(this);
    SetControlId(control, id);
    control->setGeometry(MapDialogRect(x, y, width, height));
}

void CPropertyPage::DDX_Text(bool save, int id, std::string& value)
{
    QWidget* control = GetDlgItem(id);
    // Tried in this order: edit, label, button; an id with no control or another kind of widget
    // leaves value unchanged.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
    {
        if (save)
            value = FromQt(edit->text());
        else if (edit->text() != ToQt(value))
            edit->setText(ToQt(value));
    }
    else if (auto* label = qobject_cast<QLabel*>(control))
    {
        if (save)
            value = FromQt(label->text());
        else if (label->text() != ToQt(value))
            label->setText(ToQt(value));
    }
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
    {
        if (save)
            value = FromQt(button->text());
        else if (button->text() != ToQt(value))
            button->setText(ToQt(value));
    }
}

void CPropertyPage::DDX_Check(bool save, int id, int& value)
{
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id));
    if (!button)
        return;
    if (save)
    {
        // A partially checked tri-state box is not checked, so it saves as 0.
        value = button->isChecked() ? 1 : 0;
    }
    else if (button->isChecked() != (value != 0))
    {
        // The page hears of the user's ticks only, not of its own.
        const QSignalBlocker quiet(button);
        button->setChecked(value != 0);
    }
}

void CPropertyPage::DDX_Radio(bool save, int firstId, int& value)
{
    QWidget* first = GetDlgItem(firstId);
    if (!qobject_cast<QRadioButton*>(first))
        return;

    // The group runs from the first button over the option buttons that
    // follow it directly among the page's children (template order).
    std::vector<QRadioButton*> group;
    bool inGroup = false;
    // children() is in creation order. With children label, r1, r2, r3, edit and firstId naming
    // r1, the group is r1, r2, r3; the edit ends it.
    for (QObject* child : children())
    {
        if (child == first)
            inGroup = true;
        if (!inGroup)
            continue;
        auto* radio = qobject_cast<QRadioButton*>(child);
        if (!radio)
            break;
        group.push_back(radio);
    }

    if (save)
    {
        // -1 when no button in the group is checked.
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i)
        {
            if (group[i]->isChecked())
            {
                value = static_cast<int>(i);
                break;
            }
        }
        return;
    }

    // A value outside the group, for example 5 with three buttons, or -1, leaves every button
    // cleared.
    for (std::size_t i = 0; i < group.size(); ++i)
    {
        QRadioButton* radio = group[i];
        const bool checked = static_cast<int>(i) == value;
        if (radio->isChecked() == checked)
            continue;
        // An exclusive button refuses to be cleared on its own; that is
        // what "none" needs.
        const QSignalBlocker quiet(radio);
        const bool exclusive = radio->autoExclusive();
        radio->setAutoExclusive(false);
        radio->setChecked(checked);
        // Exclusivity is restored once this one button has been set, so the user's clicks still
        // behave as a group.
        radio->setAutoExclusive(exclusive);
    }
}
