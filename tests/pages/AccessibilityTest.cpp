/*
 * Checks the wizard pages for keyboard and screen-reader use, on a sheet that WizardPagesTest sets
 * up. One test pairs each login and path field with its accessible name and with the label whose
 * buddy it is, then checks every edit and button on the five pages, and the sheet's four buttons,
 * for a name or a text. Another sends Tab presses from the name field on the access page and
 * compares the focus order, which skips Next and wraps from Cancel back to the page. The last
 * fills each path field in three ways and checks that its tool tip follows the whole text.
 */
#include "pages/ControlIds.h"
#include "tests/pages/AccessTestSupport.h"
#include "ui/ControlId.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <string>
#include <vector>

using namespace control_ids;

namespace
{
class AccessibilityTest : public WizardPagesTest
{
protected:
    // The five pages of the sheet, for the checks that must hold on every page.
    std::vector<CPropertyPage*> AllPages()
    {
        return {&Intro(), &Access(), &Selection(), &Update(), &Final()};
    }

    // The label whose buddy control is.
    static QLabel* LabelOf(const QWidget* page, const QWidget* control)
    {
        // findChildren searches the whole tree under the page, so a label inside a group box is
        // found too; the first label with that buddy wins, and nullptr means none has it.
        for (QLabel* label : page->findChildren<QLabel*>())
        {
            if (label->buddy() == control)
                return label;
        }
        return nullptr;
    }
};

TEST_F(AccessibilityTest, EveryFieldIsNamedAfterItsLabelAndEveryButtonHasAText)
{
    struct Row
    {
        const char* page;
        std::function<CPropertyPage&()> get;
        int id;
        const char* name;
        const char* label;
    };
    // Label texts are compared exactly as they stand, colon or not.
    const Row rows[] = {
        {"access", [&]() -> CPropertyPage& { return Access(); }, kNameEdit, "Name", "Name:"},
        {"access", [&]() -> CPropertyPage& { return Access(); }, kPasswordEdit, "Password", "Password"},
        {"selection", [&]() -> CPropertyPage& { return Selection(); }, kBackupEdit, "Backup File", "Backup File:"},
        {"selection", [&]() -> CPropertyPage& { return Selection(); }, kRestoreEdit, "Restore File", "Restore File:"},
        {"update", [&]() -> CPropertyPage& { return Update(); }, kBackupFileEdit, "Backup File", "Backup File:"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.page) + " " + row.name);
        QWidget* control = Control(row.get(), row.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->accessibleName().toStdString(), row.name);
        // The label is looked up on the page the row names, so a label elsewhere that names the
        // field does not count.
        const QLabel* label = LabelOf(&row.get(), control);
        ASSERT_NE(label, nullptr) << "no label has the field as its buddy";
        EXPECT_EQ(label->text().toStdString(), row.label);
    }

    // Nothing that takes input is left without a name: edits are named,
    // buttons, check boxes and option buttons speak their text.
    for (CPropertyPage* page : AllPages())
    {
        SCOPED_TRACE(page->GetTemplateId());
        // An edit has no text of its own that a reader could speak, so it needs an accessible
        // name.
        for (QLineEdit* edit : page->findChildren<QLineEdit*>())
            EXPECT_FALSE(edit->accessibleName().isEmpty()) << GetControlId(edit);
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
            EXPECT_FALSE(button->text().trimmed().isEmpty() && button->accessibleName().isEmpty()) << GetControlId(button);
    }
    // The sheet's own buttons are not children of any page, so they are fetched through the sheet.
    for (const int id : {CPropertySheet::IdBack, CPropertySheet::IdNext, CPropertySheet::IdFinish, CPropertySheet::IdCancel})
        EXPECT_FALSE(sheet->GetDlgItem(id)->text().isEmpty()) << id;
}

TEST_F(AccessibilityTest, TabGoesThroughThePageAndThenTheWizardButtons)
{
    ShowPage(kAccessPageIndex);
    SetText(Access(), kNameEdit, "rq880-lab");
    QWidget* start = Control(Access(), kNameEdit);
    // Events are processed so that focusWidget reports the new focus; if focus cannot land, the
    // assertion stops the test before the Tab walk.
    start->setFocus();
    ProcessEvents();
    ASSERT_EQ(sheet->focusWidget(), start);

    std::vector<QWidget*> visited;
    // The widget is recorded before each press, so the seven entries are the start and the results
    // of six presses; the seventh press's result is not checked.
    for (int i = 0; i < 7; ++i)
    {
        visited.push_back(sheet->focusWidget());
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // The key goes to whatever has focus now, as a real key press would.
        QApplication::sendEvent(sheet->focusWidget(), &tab);
        ProcessEvents();
    }
    // Next is not offered before a verification, so Tab passes it by.
    const std::vector<QWidget*> expected{Control(Access(), kNameEdit),       Control(Access(), kPasswordEdit),
                                         Control(Access(), kVerifyButton),   sheet->GetDlgItem(CPropertySheet::IdBack),
                                         sheet->GetDlgItem(CPropertySheet::IdCancel), Control(Access(), kNameEdit),
                                         Control(Access(), kPasswordEdit)};
    EXPECT_EQ(visited, expected);
    // The wizard is left by Cancel before TearDown closes the sheet.
    ClickSheet(CPropertySheet::IdCancel);
}

TEST_F(AccessibilityTest, PathFieldsShowTheirWholeTextAsToolTip)
{
    // About 160 characters, so the path is wider than any of the fields, as checked below.
    const std::string longPath = "/home/someone/" + std::string(40, 'd') + "/backups of the lab adapters/" +
                                 std::string(60, 'e') + "/rq880-lab-backup.zip";
    struct Row
    {
        const char* name;
        std::function<CPropertyPage&()> get;
        int id;
        // Writes the page's data member behind the edit; UpdateData(false) then copies it into the
        // edit, a change no key or typed text makes.
        std::function<void(const std::string&)> setField; // fills the field the edit shows
    };
    const Row rows[] = {
        {"selection, backup", [&]() -> CPropertyPage& { return Selection(); }, kBackupEdit,
         [&](const std::string& path) { SelectionBackupFile() = path; }},
        {"selection, restore", [&]() -> CPropertyPage& { return Selection(); }, kRestoreEdit,
         [&](const std::string& path) { SelectionRestoreFile() = path; }},
        {"update, backup", [&]() -> CPropertyPage& { return Update(); }, kBackupFileEdit,
         [&](const std::string& path) { UpdateBackupFile() = path; }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QLineEdit* edit = Edit(row.get(), row.id);
        ASSERT_NE(edit, nullptr);
        // Before any text is set.
        EXPECT_TRUE(edit->toolTip().isEmpty()) << "an empty field has nothing to show";
        // As its option or check box enables it.
        if (row.id == kBackupFileEdit && &row.get() == &Update())
            qobject_cast<QAbstractButton*>(Control(Update(), kBackupBox))->setChecked(true);
        edit->setEnabled(true);

        // Typed or pasted.
        SetText(row.get(), row.id, longPath);
        // The tool tip holds the whole path, not the part the field shows.
        EXPECT_EQ(edit->toolTip().toStdString(), longPath);
        EXPECT_GT(QFontMetrics(edit->font()).horizontalAdvance(edit->text()), edit->width())
            << "the path is longer than the field shows";

        // Changed by a key.
        TypeKey(row.get(), row.id, 'x');
        // The key lands at the end of the text, and the tool tip follows the edit without waiting
        // for the field to be set again.
        EXPECT_EQ(edit->toolTip().toStdString(), longPath + "x");

        // Filled by the program (a browse button, a page shown again).
        row.setField(longPath + ".old");
        // The data member is copied into the edit, and the tool tip must follow that change too.
        row.get().UpdateData(false);
        EXPECT_EQ(edit->toolTip().toStdString(), longPath + ".old");

        // Clearing the field empties the tool tip again.
        SetText(row.get(), row.id, "");
        EXPECT_TRUE(edit->toolTip().isEmpty());
    }
}
} // namespace
