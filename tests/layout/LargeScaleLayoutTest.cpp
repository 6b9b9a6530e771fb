/*
 * Checks that every wizard page, the sheet's buttons and the progress window stay readable when Qt
 * draws at twice the scale, first with the saved application font and then with it grown by half.
 * The scale comes from the environment before the application exists, so it holds for every case
 * of this executable. Each font round builds a new sheet, walks it through the pages in order with
 * the model set as each page needs, and checks the page's layout, the visible buttons and that the
 * page lies inside the sheet. TearDown puts the saved font back so later cases start from the
 * default.
 */
#include "files/Version.h"
#include "files/WorkFolder.h"
#include "pages/ControlIds.h"
#include "pages/WizardProgress.h"
#include "procedures/PackageCheck.h"
#include "tests/pages/AccessTestSupport.h"
#include "ui/ControlId.h"
#include "ui/ProgressWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>

#include <functional>
#include <string>

using namespace control_ids;

#include <cstdlib>

namespace
{
// Twice the scale, for every case of this executable: set before main()
// makes the application, which reads it once.
const bool g_scaleSet = setenv("QT_SCALE_FACTOR", "2", 1) == 0;

class LargeScaleLayoutTest : public WizardPagesTest
{
protected:
    // Restores the application font the case grew, after the base fixture's own teardown, so any
    // later case in this executable starts from the default font again.
    void TearDown() override
    {
        WizardPagesTest::TearDown();
        QApplication::setFont(m_savedFont);
    }

    // Read when the fixture is made, before the case touches the font; both rounds scale from it,
    // so the 1.5 round is half again the default and not half again the previous round.
    QFont m_savedFont = QApplication::font();
};

// Every visible text of the sheet's buttons can be read whole.
void ExpectReadableButtons(const CPropertySheet& sheet)
{
    // Buttons the current page hides are skipped; a visible one must be at least its text's width
    // plus 8 pixels wide, measured with the ampersand removed because Qt does not draw the
    // mnemonic marker.
    for (const int id : {CPropertySheet::IdBack, CPropertySheet::IdNext, CPropertySheet::IdFinish, CPropertySheet::IdCancel})
    {
        const QPushButton* button = sheet.GetDlgItem(id);
        if (!button->isVisible())
            continue;
        const QString text = button->text().remove(QLatin1Char('&'));
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(text) + 8, button->width()) << text.toStdString();
    }
}

TEST_F(LargeScaleLayoutTest, EveryPageIsReadableAtTwiceTheScaleWithTheDefaultAndALargerFont)
{
    ASSERT_TRUE(g_scaleSet);
    // The environment variable only took effect if the primary screen reports a ratio of 2;
    // without this check every assertion below could pass at the normal scale.
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);

    for (const double growth : {1.0, 1.5})
    {
        SCOPED_TRACE("font grown by " + std::to_string(growth));
        QFont font = m_savedFont;
        font.setPointSizeF(m_savedFont.pointSizeF() * growth);
        QApplication::setFont(font);
        // A fresh sheet for each round, so its widgets are built and laid out with the font just
        // set.
        NewSheet();
        sheet->show();
        ProcessEvents();

        struct Step
        {
            const char* name;
            std::function<void()> show;
        };
        // The steps run in order and build on each other: the restoring step keeps the arrangement
        // the update step made and only clears fromPackage, and the final page shows the result
        // lines and note added just before it.
        const Step steps[] = {
            {"intro", [&] { sheet->SetActivePage(0); }},
            {"access", [&] {
                 sheet->SetActivePage(kAccessPageIndex);
                 SetText(Access(), kNameEdit, "rq880-lab.example.net");
             }},
            {"selection, update offered", [&] {
                 Model().installedBootRom = CVersion("1.02");
                 Model().installedFirmware = CVersion("1.02");
                 // A long user id and the widest fingerprint beside the versions.
                 PackageCheck signedPackage;
                 signedPackage.signature.outcome = SignatureOutcome::Good;
                 signedPackage.signature.userId = "RQ880 Firmware Signing Key <firmware-signing@vendor.example>";
                 signedPackage.signature.fingerprint = std::string(40, 'D');
                 signedPackage.signature.sha256 = std::string(64, '0');
                 Model().TakePackageCheck(signedPackage);
                 Model().packageBootRom = CVersion("1.10");
                 Model().packageFirmware = CVersion("1.10a");
                 Model().packageOffered = true;
                 sheet->SetActivePage(kSelectionPageIndex);
             }},
            {"update page", [&] {
                 sheet->ArrangePagesForOperation(true);
                 sheet->SetActivePage(sheet->GetPageIndex(&Update()));
             }},
            {"update page, restoring", [&] {
                 Model().fromPackage = false;
                 sheet->SetActivePage(sheet->GetPageIndex(&Update()));
             }},
            {"final page", [&] {
                 Model().AddResultLine(IDS_RESULT_BACKUP);
                 Model().AddResultLine(IDS_RESULT_BOOTROM);
                 Model().AddResultLine(IDS_RESULT_FIRMWARE);
                 Model().AddNote(LoadString(IDS_NOT_DONE_SETUP));
                 sheet->SetActivePage(sheet->GetPageIndex(&sheet->GetFinalPage()));
             }},
        };
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.name);
            step.show();
            ProcessEvents();
            CPropertyPage* page = sheet->GetActivePage();
            ASSERT_NE(page, nullptr);
            ExpectReadableLayout(*page);
            ExpectReadableButtons(*sheet);
            // The page lies inside the sheet.
            EXPECT_TRUE(sheet->rect().contains(page->geometry().translated(page->parentWidget()->pos())));
        }

        // The progress window's longest line, a wait's count beside it.
        {
            // The longest wait message, with a 30 s count appended, must fit its label's width and
            // the label must lie inside the progress window.
            CProgressWindow window(sheet.get(), "Update Progress", false);
            CWizardProgress progress(window);
            progress.SetMessage("Waiting for adapter to come back from reboot.");
            window.SetMessage("%s (30 s)", "Waiting for adapter to come back from reboot.");
            auto* text = qobject_cast<QLabel*>(FindControl(window.GetWindow(), 11));
            ASSERT_NE(text, nullptr);
            EXPECT_LE(QFontMetrics(text->font()).horizontalAdvance(text->text()), text->width());
            EXPECT_TRUE(window.GetWindow()->rect().contains(text->geometry()));
        }

        // Clears the recorded messages, hides the sheet and removes the work folder the model
        // names, so the next round starts without them.
        recorder.Clear();
        sheet->hide();
        RemoveWorkFolder(Model().workFolder);
    }
}
} // namespace
