#pragma once
// Drives the wizard's sheet as a user does, for every test that runs pages:
// the sheet and its pages, the controls by their ids (pages/ControlIds.h),
// clicks that only land where a user could click, typing, and what the final
// page shows. What the pages share is the sheet's model (Model()); what a
// page keeps to itself, the tests reach only through the named accessors
// below (the pages name this class their friend). The fixtures of the page and fault tests hold one; time-outs,
// the program folder and the sleep are theirs (tests/support/Scoped*.h).
#include "app/WizSheet.h"
#include "pages/ControlIds.h"
#include "procedures/OperationHistory.h"
#include "res/StringTable.h"
#include "tests/support/GuiTestFixture.h"
#include "ui/MainWindow.h"
#include "ui/ProgressWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WizardDriver
{
public:
    WizardDriver() = default;
    ~WizardDriver() { CloseSheet(); }
    WizardDriver(const WizardDriver&) = delete;
    WizardDriver& operator=(const WizardDriver&) = delete;

    // A new sheet, the program's main window; the old one goes first.
    void NewSheet()
    {
        CloseSheet();
        sheet = std::make_unique<CWizSheet>(IDS_TITLE_PLACEHOLDER);
        SetMainWindow(sheet.get());
    }

    void CloseSheet()
    {
        if (!sheet)
            return;
        SetMainWindow(nullptr);
        sheet.reset();
    }

    // Shows the sheet on the page of the list at index.
    void ShowPage(int index)
    {
        sheet->show();
        Deliver();
        sheet->SetActivePage(index);
        Deliver();
    }

    // The pages, with their controls made (a page makes them when first
    // shown; a test may look at them before).
    CIntroPage& Intro() { return Built(sheet->GetIntroPage()); }
    CAdapterAccessPage& Access() { return Built(sheet->GetAccessPage()); }
    CUpdateQueryPage& Selection() { return Built(sheet->GetUpdateQueryPage()); }
    CUpdatePage& Update() { return Built(sheet->GetUpdatePage()); }
    CFinalPage& Final() { return Built(sheet->GetFinalPage()); }
    WizardModel& Model() { return sheet->Model(); }

    // The access page: whether the adapter counts as verified (Next is
    // offered), and the password field as the page holds it.
    bool& Verified() { return Access().m_bVerified; }
    std::string& AdminPassword() { return Access().m_strAdminPassword; }
    // The access page's buttons as its verification state says (after a
    // test set Verified()).
    void OfferNextOnAccessPage() { Access().UpdateButtons(); }
    // The selection page's fields: the chosen operation (Update, Backup,
    // Restore: 0, 1, 2) and the two file names.
    std::int32_t& Operation() { return Selection().m_nOperation; }
    std::string& SelectionRestoreFile() { return Selection().m_strRestoreFile; }
    std::string& SelectionBackupFile() { return Selection().m_strBackupFile; }
    // The update page's backup file field.
    std::string& UpdateBackupFile() { return Update().m_strBackupFile; }
    // The progress window of an operation of the selection or the update
    // page, while one is open.
    CProgressWindow* SelectionProgress() { return Selection().m_pProgress.get(); }
    CProgressWindow* UpdateProgress() { return Update().m_pProgress.get(); }

    QWidget* Control(const CPropertyPage& page, int id)
    {
        QWidget* control = page.GetDlgItem(id);
        EXPECT_NE(control, nullptr) << "no control " << id;
        return control;
    }

    QLineEdit* Edit(const CPropertyPage& page, int id) { return qobject_cast<QLineEdit*>(Control(page, id)); }
    QAbstractButton* ButtonOf(const CPropertyPage& page, int id)
    {
        return qobject_cast<QAbstractButton*>(Control(page, id));
    }

    // A click as the user makes it: only on a button that can be clicked.
    bool TryClick(const CPropertyPage& page, int id)
    {
        QAbstractButton* button = ButtonOf(page, id);
        if (!button || !button->isEnabled() || !button->isVisibleTo(sheet.get()))
            return false;
        button->click();
        Deliver();
        return true;
    }

    // The same, failing the test when the button cannot be clicked.
    void ClickControl(const CPropertyPage& page, int id)
    {
        EXPECT_TRUE(TryClick(page, id)) << "button " << id << " cannot be clicked";
    }

    // A button of the sheet (Back, Next, Finish, Cancel).
    void ClickSheet(int id)
    {
        sheet->GetDlgItem(id)->click();
        Deliver();
    }

    bool Usable(int sheetButton) const
    {
        const QPushButton* button = sheet->GetDlgItem(sheetButton);
        return button->isVisible() && button->isEnabled();
    }

    bool NextUsable() const { return Usable(CPropertySheet::IdNext); }

    // Next, when the user could press it.
    bool Next()
    {
        if (!NextUsable())
            return false;
        ClickSheet(CPropertySheet::IdNext);
        return true;
    }

    void SetText(const CPropertyPage& page, int id, const std::string& text)
    {
        Edit(page, id)->setText(QString::fromStdString(text));
        Deliver();
    }

    // One key typed into an edit at its end.
    void TypeKey(const CPropertyPage& page, int id, char key)
    {
        QLineEdit* edit = Edit(page, id);
        edit->setFocus();
        edit->end(false);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar::fromLatin1(key)));
        QApplication::sendEvent(edit, &press);
        Deliver();
    }

    // The final page's result lines, top down.
    std::vector<std::string> ResultLines() { return Model().resultLines; }

    // The final page's lines below the results.
    std::string Notes() { return Model().notes; }
    // The notes as the final page shows them: those given, then the line
    // that says where the update history is.
    static std::string WithHistoryNote(const std::string& notes)
    {
        const std::string history = LoadString(IDS_HISTORY_KEPT, {OperationHistoryPath()});
        return notes.empty() ? history : notes + "\n" + history;
    }

    static std::vector<std::string> Lines(std::initializer_list<unsigned> ids)
    {
        return Lines(std::vector<unsigned>(ids));
    }
    static std::vector<std::string> Lines(const std::vector<unsigned>& ids)
    {
        std::vector<std::string> lines;
        for (unsigned id : ids)
            lines.push_back(LoadString(id));
        return lines;
    }

    std::unique_ptr<CWizSheet> sheet;

private:
    static void Deliver() { GuiTestFixture::ProcessEvents(); }

    template <class Page>
    static Page& Built(Page& page)
    {
        page.EnsureControls();
        return page;
    }
};
