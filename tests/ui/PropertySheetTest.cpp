/*
 * Tests CPropertySheet as a wizard through three ProbePage pages that log, into the fixture's
 * shared vector, each activation, deactivation, Next and Cancel call the sheet makes, and that
 * exchange an edit, an option group and a check box with their fields. The fixture adds the pages
 * to a sheet in its constructor; Start shows the sheet, enables Back and Next, runs pending events
 * and clears the log. Tests then click the sheet's buttons and compare the active page, button
 * states, dialog result and log.
 */
#include "tests/support/GuiTestFixture.h"
#include "ui/PropertyPage.h"
#include "ui/PropertySheet.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A page with one edit (1004) bound to m_strText, an option group 1002,
// 1010, 1003 bound to m_nChoice and a check box 1022 bound to m_bTick;
// it records what the sheet asks of it.
class ProbePage : public CPropertyPage
{
public:
    explicit ProbePage(std::string name, std::vector<std::string>& log)
        : CPropertyPage(200, 300, 180)
        , m_name(std::move(name))
        , m_log(log)
    {
        edit = PlaceControl(new QLineEdit(this), 1004, 7, 7, 100, 12);
        PlaceControl(new QRadioButton(QStringLiteral("A"), this), 1002, 7, 30, 40, 10);
        PlaceControl(new QRadioButton(QStringLiteral("B"), this), 1010, 7, 42, 40, 10);
        PlaceControl(new QRadioButton(QStringLiteral("C"), this), 1003, 7, 54, 40, 10);
        PlaceControl(new QCheckBox(QStringLiteral("D"), this), 1022, 7, 66, 40, 10);
        // Every textChanged counts, whether from the test's setText or from the page writing
        // m_strText into the edit, so refreshes can be counted.
        QObject::connect(edit, &QLineEdit::textChanged, this, [this] { ++textChanges; });
    }

    bool OnSetActive() override
    {
        m_log.push_back(m_name + ".SetActive");
        // The base call keeps the page's own activation handling, which the refresh test depends
        // on.
        return CPropertyPage::OnSetActive();
    }
    bool OnKillActive() override
    {
        m_log.push_back(m_name + ".KillActive");
        return CPropertyPage::OnKillActive();
    }
    int OnWizardNext() override
    {
        m_log.push_back(m_name + ".Next");
        // The rows of NextAsksTheActivePage expect 0 to move to the next page and -1 to keep this
        // one.
        return nextResult;
    }
    // Cancel is only logged, so the tests see which pages the sheet told.
    void OnCancel() override { m_log.push_back(m_name + ".Cancel"); }

    std::string m_strText;
    int m_nChoice = 0;
    int m_bTick = 0;
    int nextResult = 0;
    int textChanges = 0;
    QLineEdit* edit = nullptr;

protected:
    void DoDataExchange(bool save) override
    {
        DDX_Text(save, 1004, m_strText);
        // The group is named by its first button, 1002; the index follows the order the buttons
        // were placed (1002, 1010, 1003), so choice 2 is 1003 although 1010 has the larger id.
        DDX_Radio(save, 1002, m_nChoice);
        DDX_Check(save, 1022, m_bTick);
    }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

class PropertySheetTest : public GuiTestFixture
{
protected:
    PropertySheetTest()
    {
        for (const char* name : {"A", "B", "C"})
            pages.push_back(std::make_unique<ProbePage>(name, log));
        sheet = std::make_unique<CPropertySheet>("Sheet");
        for (auto& page : pages)
            sheet->AddPage(page.get());
    }

    void TearDown() override
    {
        // The sheet goes first, since it was given the pages as raw pointers.
        sheet.reset();
        pages.clear();
        GuiTestFixture::TearDown();
    }

    void Start()
    {
        sheet->show();
        sheet->SetWizardButtons(CPropertySheet::WizardBack | CPropertySheet::WizardNext);
        ProcessEvents();
        // Showing activates page A; clearing the log leaves only what the test itself causes.
        log.clear();
    }

    QPushButton* Button(int id) const { return sheet->GetDlgItem(id); }

    // Declared before pages and sheet so it is destroyed after them, since each page keeps a
    // reference to it.
    std::vector<std::string> log;
    std::vector<std::unique_ptr<ProbePage>> pages;
    std::unique_ptr<CPropertySheet> sheet;
};

TEST_F(PropertySheetTest, NextAsksTheActivePage)
{
    struct Row
    {
        int result;
        int expectedIndex;
        std::vector<std::string> expectedLog;
    };
    const Row rows[] = {
        {0, 1, {"A.Next", "A.KillActive", "B.SetActive"}},
        {-1, 0, {"A.Next"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.result);
        sheet = std::make_unique<CPropertySheet>("Sheet");
        for (auto& page : pages)
            sheet->AddPage(page.get());
        Start();
        pages[0]->nextResult = row.result;
        Button(CPropertySheet::IdNext)->click();
        EXPECT_EQ(sheet->GetActiveIndex(), row.expectedIndex);
        EXPECT_EQ(log, row.expectedLog);
    }
}

TEST_F(PropertySheetTest, BackFollowsThePageListAsItStands)
{
    Start();
    Button(CPropertySheet::IdNext)->click();
    Button(CPropertySheet::IdNext)->click();
    ASSERT_EQ(sheet->GetActivePage(), pages[2].get());

    // Removing B while C is active moves C from index 2 to 1.
    sheet->RemovePage(pages[1].get());
    EXPECT_EQ(sheet->GetPageCount(), 2);
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    EXPECT_EQ(pages[1]->GetSheet(), sheet.get()) << "a removed page still finds its sheet";

    // Back uses the list as it now stands, so from C it lands on A, not on the removed B.
    Button(CPropertySheet::IdBack)->click();
    EXPECT_EQ(sheet->GetActivePage(), pages[0].get());
    Button(CPropertySheet::IdBack)->click();
    EXPECT_EQ(sheet->GetActivePage(), pages[0].get()) << "no page before the first";
}

TEST_F(PropertySheetTest, PostedButtonsWaitForTheHandlerToReturn)
{
    struct Row
    {
        unsigned flags;
        bool backEnabled;
        bool nextUsable;
        bool finishShown;
        bool finishEnabled;
    };
    const Row rows[] = {
        {0, false, false, false, false},
        {1, true, false, false, false},
        {2, false, true, false, false},
        {3, true, true, false, false},
        {6, false, false, true, true},
        {1 | 8, true, false, true, false},
    };
    Start();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.flags);
        // Each row starts from Back and Next so its own change shows; for example 3 expects both
        // usable, while 1 | 8 expects Back plus a shown but disabled Finish.
        sheet->SetWizardButtons(CPropertySheet::WizardBack | CPropertySheet::WizardNext);
        sheet->PostWizardButtons(row.flags);
        // PostWizardButtons defers the change, so Next is still enabled until the queued call runs
        // in ProcessEvents.
        EXPECT_TRUE(Button(CPropertySheet::IdNext)->isEnabled()) << "changed before the handler returned";
        ProcessEvents();
        QPushButton* next = Button(CPropertySheet::IdNext);
        EXPECT_EQ(Button(CPropertySheet::IdBack)->isEnabled(), row.backEnabled);
        EXPECT_EQ(next->isVisible() && next->isEnabled(), row.nextUsable);
        EXPECT_EQ(Button(CPropertySheet::IdFinish)->isVisible(), row.finishShown);
        EXPECT_EQ(Button(CPropertySheet::IdFinish)->isEnabled(), row.finishEnabled);
    }
    Button(CPropertySheet::IdCancel)->click();
}

TEST_F(PropertySheetTest, FinishAcceptsWhereItIsOffered)
{
    Start();
    Button(CPropertySheet::IdFinish)->click();
    EXPECT_TRUE(sheet->isVisible()) << "Finish is not offered yet";
    sheet->SetWizardButtons(CPropertySheet::WizardFinish);
    Button(CPropertySheet::IdFinish)->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_TRUE(log.empty()) << "Finish cancels no page";
}

TEST_F(PropertySheetTest, CancelReachesEveryShownPageHoweverItIsAsked)
{
    struct Row
    {
        const char* how;
        std::function<void(CPropertySheet&)> cancel;
    };
    const Row rows[] = {
        {"button", [](CPropertySheet& s) { s.GetDlgItem(CPropertySheet::IdCancel)->click(); }},
        {"close box", [](CPropertySheet& s) { s.close(); }},
        {"Escape",
         [](CPropertySheet& s) {
             // sendEvent delivers at once, so the result can be checked right after without
             // running the queue.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&s, &escape);
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.how);
        for (const bool cancelEnabled : {true, false})
        {
            SCOPED_TRACE(cancelEnabled ? "Cancel enabled" : "Cancel disabled");
            // Each of the six combinations gets new pages and a new sheet, so only A and B, shown
            // by Start and one Next, are told to cancel.
            pages.clear();
            for (const char* name : {"A", "B", "C"})
                pages.push_back(std::make_unique<ProbePage>(name, log));
            sheet = std::make_unique<CPropertySheet>("Sheet");
            for (auto& page : pages)
                sheet->AddPage(page.get());
            Start();
            Button(CPropertySheet::IdNext)->click();
            // Disabling Cancel is expected to block every route, the close box and Escape
            // included.
            Button(CPropertySheet::IdCancel)->setEnabled(cancelEnabled);
            log.clear();

            row.cancel(*sheet);
            EXPECT_EQ(sheet->isVisible(), !cancelEnabled);
            if (cancelEnabled)
            {
                EXPECT_EQ(sheet->result(), QDialog::Rejected);
                EXPECT_EQ(log, (std::vector<std::string>{"A.Cancel", "B.Cancel"})) << "C was never shown";
            }
            else
            {
                EXPECT_TRUE(log.empty());
                // The sheet that refused to close is hidden by hand before the next combination.
                sheet->hide();
            }
        }
    }
}

TEST_F(PropertySheetTest, ActivationRefreshesTheControlsFromTheSecondTimeOn)
{
    ProbePage& page = *pages[0];
    page.m_strText = "first";
    Start();
    EXPECT_EQ(page.edit->text(), QStringLiteral("first"));
    // Start's activation wrote "first" into the edit, the first text change.
    EXPECT_EQ(page.textChanges, 1);

    // Leaving saves what the user typed; coming back finds the control
    // already equal to its field and leaves it alone.
    page.edit->setText(QStringLiteral("typed"));
    Button(CPropertySheet::IdNext)->click();
    EXPECT_EQ(page.m_strText, "typed");
    Button(CPropertySheet::IdBack)->click();
    // The second change is the test's own setText; coming back to an unchanged field writes
    // nothing.
    EXPECT_EQ(page.textChanges, 2);

    // A field changed behind the page's back shows on the next activation.
    Button(CPropertySheet::IdNext)->click();
    // The field changes while B is active, so the next activation of A must write it and count a
    // third change.
    page.m_strText = "changed";
    Button(CPropertySheet::IdBack)->click();
    EXPECT_EQ(page.edit->text(), QStringLiteral("changed"));
    EXPECT_EQ(page.textChanges, 3);
    sheet->hide();
}

TEST_F(PropertySheetTest, OptionGroupAndCheckBoxExchange)
{
    ProbePage& page = *pages[0];
    auto radio = [&](int id) { return static_cast<QRadioButton*>(page.GetDlgItem(id)); };
    const int groupIds[] = {1002, 1010, 1003};

    for (const int choice : {2, 0, 1, -1})
    {
        SCOPED_TRACE(choice);
        page.m_nChoice = choice;
        // The check box is ticked only for choice 1, so it varies independently of the group.
        page.m_bTick = choice == 1 ? 1 : 0;
        page.UpdateData(false);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(radio(groupIds[i])->isChecked(), i == choice);
        EXPECT_EQ(static_cast<QCheckBox*>(page.GetDlgItem(1022))->isChecked(), choice == 1)
            << "the check box is not part of the group";

        // 7 fits neither field, so any other value after saving proves both were read back from
        // the controls.
        page.m_nChoice = 7;
        page.m_bTick = 7;
        page.UpdateData(true);
        EXPECT_EQ(page.m_nChoice, choice);
        EXPECT_EQ(page.m_bTick, choice == 1 ? 1 : 0);
    }

    // The buttons still exclude each other for the user.
    page.m_nChoice = 0;
    page.UpdateData(false);
    // Clicking 1003 unchecks 1002 through the buttons' own exclusivity, and saving yields index 2.
    radio(1003)->click();
    page.UpdateData(true);
    EXPECT_EQ(page.m_nChoice, 2);
    EXPECT_FALSE(radio(1002)->isChecked());
}
} // namespace
