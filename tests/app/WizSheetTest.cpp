/*
 * Drives a wizard sheet directly and checks its page list, buttons, title, model and close
 * behaviour. SetUp makes a fresh sheet the main window for each test. Start shows it and pumps
 * events, Click presses a sheet button by id, and Forward jumps to the next page index. This lets
 * a test reach later pages without running the pages' own Next handling. The page list past the
 * update query page changes only through ArrangePagesForOperation, which the tests call on that
 * page before moving on.
 */
#include "app/WizSheet.h"
#include "pages/ControlIds.h"
#include "res/StringTable.h"
#include "tests/support/GuiTestFixture.h"
#include "ui/MainWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace
{
class WizSheetTest : public GuiTestFixture
{
protected:
    void SetUp() override
    {
        // The placeholder title is replaced on show, as the first test checks.
        sheet = std::make_unique<CWizSheet>(IDS_TITLE_PLACEHOLDER);
        SetMainWindow(sheet.get());
    }

    void TearDown() override
    {
        sheet.reset();
        GuiTestFixture::TearDown();
    }

    void Start()
    {
        sheet->show();
        ProcessEvents();
    }

    void Click(int id)
    {
        sheet->GetDlgItem(id)->click();
        ProcessEvents();
    }

    // Moves on as a page's Next does once it let the user through, without
    // what the pages do on Next themselves.
    void Forward()
    {
        // Going by index skips any Next handler that would refuse or do work, so only the sheet's
        // own page switching is tested.
        sheet->SetActivePage(sheet->GetActiveIndex() + 1);
        ProcessEvents();
    }

    bool Usable(int id) const
    {
        const QPushButton* button = sheet->GetDlgItem(id);
        // Hidden and disabled both count as not usable; Finish is hidden rather than disabled on
        // the earlier pages.
        return button->isVisible() && button->isEnabled();
    }

    std::vector<const CPropertyPage*> PageList() const
    {
        std::vector<const CPropertyPage*> list;
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            list.push_back(sheet->GetPage(i));
        return list;
    }

    std::unique_ptr<CWizSheet> sheet;
};

TEST_F(WizSheetTest, StartsOnTheIntroPageWithTheWizardTitle)
{
    // Before any operation is chosen only three pages exist; the update and final pages are added
    // later by ArrangePagesForOperation.
    EXPECT_EQ(PageList(), (std::vector<const CPropertyPage*>{&sheet->GetIntroPage(), &sheet->GetAccessPage(),
                                                              &sheet->GetUpdateQueryPage()}));
    sheet->show();
    // The title is in place before the first event reaches the window.
    EXPECT_EQ(sheet->windowTitle().toStdString(), LoadString(IDS_WIZARD_TITLE));
    ProcessEvents();
    EXPECT_EQ(sheet->GetActivePage(), &sheet->GetIntroPage());
    EXPECT_FALSE(Usable(CPropertySheet::IdBack));
    EXPECT_TRUE(Usable(CPropertySheet::IdNext));
    EXPECT_TRUE(Usable(CPropertySheet::IdCancel));
    EXPECT_FALSE(sheet->GetDlgItem(CPropertySheet::IdFinish)->isVisible());

    // Coming back to the intro page sets the title and disables Back again.
    Click(CPropertySheet::IdNext);
    EXPECT_EQ(sheet->GetActivePage(), &sheet->GetAccessPage());
    // A different title here lets the step back prove that the intro page sets the wizard title
    // again rather than just keeping it.
    sheet->SetTitle("elsewhere");
    Click(CPropertySheet::IdBack);
    EXPECT_EQ(sheet->GetActivePage(), &sheet->GetIntroPage());
    EXPECT_EQ(sheet->windowTitle().toStdString(), LoadString(IDS_WIZARD_TITLE));
    EXPECT_FALSE(Usable(CPropertySheet::IdBack));
    Click(CPropertySheet::IdCancel);
}

TEST_F(WizSheetTest, PageListFollowsTheChosenOperations)
{
    struct Row
    {
        const char* name;
        std::vector<bool> choices; // true: Update or Restore, false: Backup; Back in between
        bool endsOnUpdatePage;
    };
    // Each row is a sequence of choices on the update query page, with Back between them. For
    // example, "Update, Back, Backup" first adds the update page, returns, and then must remove it
    // again, leaving the final page straight after the query page.
    const Row rows[] = {
        {"Update", {true}, true},
        {"Update, Back, Update", {true, true}, true},
        {"Update, Back, Backup", {true, false}, false},
        {"Backup", {false}, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sheet = std::make_unique<CWizSheet>(IDS_TITLE_PLACEHOLDER);
        SetMainWindow(sheet.get());
        Start();
        // Two jumps: intro to access, then access to the update query page at index 2.
        Forward();
        Forward();
        ASSERT_EQ(sheet->GetActivePage(), &sheet->GetUpdateQueryPage());

        for (std::size_t i = 0; i < row.choices.size(); ++i)
        {
            if (i > 0)
            {
                Click(CPropertySheet::IdBack);
                ASSERT_EQ(sheet->GetActivePage(), &sheet->GetUpdateQueryPage());
            }
            // True puts the update page before the final page, and false leaves only the final
            // page. A second call after Back must replace the earlier arrangement, so the expected
            // list holds each page once.
            sheet->ArrangePagesForOperation(row.choices[i]);
            Forward();
        }

        std::vector<const CPropertyPage*> expected{&sheet->GetIntroPage(), &sheet->GetAccessPage(),
                                                   &sheet->GetUpdateQueryPage()};
        if (row.endsOnUpdatePage)
            expected.push_back(&sheet->GetUpdatePage());
        expected.push_back(&sheet->GetFinalPage());
        EXPECT_EQ(PageList(), expected);
        EXPECT_EQ(sheet->GetActivePage(), row.endsOnUpdatePage ? static_cast<const CPropertyPage*>(&sheet->GetUpdatePage())
                                                                : &sheet->GetFinalPage());
        if (row.endsOnUpdatePage)
        {
            Forward();
            EXPECT_EQ(sheet->GetActivePage(), &sheet->GetFinalPage());
        }
        // Finish closes the sheet on both paths, with or without the update page.
        Click(CPropertySheet::IdFinish);
        EXPECT_FALSE(sheet->isVisible());
    }
}

TEST_F(WizSheetTest, FinalPageOffersOnlyFinishAndShowsTheLines)
{
    CFinalPage& final = sheet->GetFinalPage();
    // The fourth call repeats the first id, and the model's lines stay at the three distinct ones.
    for (const unsigned id : {IDS_RESULT_BACKUP, IDS_RESULT_BOOTROM, IDS_RESULT_FIRMWARE, IDS_RESULT_BACKUP})
        sheet->Model().AddResultLine(id);
    EXPECT_EQ(sheet->Model().resultLines,
              (std::vector<std::string>{LoadString(IDS_RESULT_BACKUP), LoadString(IDS_RESULT_BOOTROM),
                                        LoadString(IDS_RESULT_FIRMWARE)}))
        << "a fourth line changes nothing";

    Start();
    Forward();
    Forward();
    // False means Backup, so the next page is the final page with no update page in between.
    sheet->ArrangePagesForOperation(false);
    Forward();
    ASSERT_EQ(sheet->GetActivePage(), &final);

    EXPECT_FALSE(Usable(CPropertySheet::IdBack));
    EXPECT_FALSE(Usable(CPropertySheet::IdNext));
    EXPECT_FALSE(Usable(CPropertySheet::IdCancel));
    EXPECT_TRUE(Usable(CPropertySheet::IdFinish));
    const int lineIds[] = {control_ids::kResultLine1, control_ids::kResultLine2, control_ids::kResultLine3};
    const unsigned texts[] = {IDS_RESULT_BACKUP, IDS_RESULT_BOOTROM, IDS_RESULT_FIRMWARE};
    for (int i = 0; i < 3; ++i)
    {
        auto* line = qobject_cast<QLabel*>(final.GetDlgItem(lineIds[i]));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text().toStdString(), LoadString(texts[i]));
    }

    sheet->close();
    // A close request is treated as Cancel, and with Cancel unusable on the final page the sheet
    // stays open.
    EXPECT_TRUE(sheet->isVisible()) << "the close box is Cancel, which this page does not offer";
    Click(CPropertySheet::IdFinish);
    EXPECT_FALSE(sheet->isVisible());
    // Finish ends the dialog as accepted, not rejected.
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(WizSheetTest, SessionAccountsTakeTheAdapterNameOfTheAccessPage)
{
    Start();
    Forward();
    ASSERT_EQ(sheet->GetActivePage(), &sheet->GetAccessPage());
    auto* name = qobject_cast<QLineEdit*>(sheet->GetAccessPage().GetDlgItem(control_ids::kNameEdit));
    ASSERT_NE(name, nullptr);
    // No Next is clicked, so Session reads the edit as it is now; the user and password are
    // expected without any input.
    name->setText(QStringLiteral("127.0.0.1:2121"));
    const SessionAccount account = sheet->Model().Session();
    EXPECT_EQ(account.adapter, "127.0.0.1:2121");
    EXPECT_EQ(account.user, "JTV_GHI");
    EXPECT_EQ(account.password, "halyard");
    Click(CPropertySheet::IdCancel);
}
} // namespace
