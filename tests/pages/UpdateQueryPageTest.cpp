/*
 * Tests the wizard's selection page, where the user picks Update, Backup or Restore. The tests
 * check control placement against the dialog template and which option is enabled and checked for
 * given package and installed versions. They also check when Next is usable, how Browse fills in
 * file names, and what Next does for each option. Versions and earlier choices go into the shared
 * model before the page is shown, and the page reads them as it comes up. Next with Update, or
 * with a readable restore archive, adds the update and final pages. Backup runs from this page and
 * adds only the final page. A saved setup copy is put back from here without leaving the page
 * until it succeeds.
 */
#include "files/WorkFolder.h"
#include "pages/ControlIds.h"
#include "tests/pages/AccessTestSupport.h"
#include "tests/support/LoopbackPort.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

using namespace control_ids;

namespace
{
// Controls that are enabled only while Update is offered.
constexpr int kPackageLines[] = {kPackageHeading, kPackageBootRomLabel, kPackageFirmwareLabel, kPackageBootRom, kPackageFirmware};
// Backup's label, edit and Browse button, enabled only while Backup is chosen.
constexpr int kBackupControls[] = {kBackupLabel, kBackupEdit, kBackupBrowse};
// Restore's controls, enabled only while Restore is chosen.
constexpr int kRestoreControls[] = {kRestoreLabel, kRestoreEdit, kRestoreBrowse};

// Gives the text of a label, button or line edit; any other widget gives an empty string, so rows
// expecting "" also match controls without text.
std::string Text(QWidget* control)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text().toStdString();
    return {};
}

// Runs the test with another folder as the current one, and back.
class CurrentFolder
{
public:
    // The previous folder is saved before switching, and the destructor puts it back even when an
    // assertion leaves the scope early.
    explicit CurrentFolder(const fs::path& folder) : m_saved(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(m_saved); }
    // Copies are deleted so the saved folder is restored exactly once.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    fs::path m_saved;
};

class UpdateQueryPageTest : public WizardPagesTest
{
protected:
    // Versions are set in the model before ShowPage because the page reads them when it comes up.
    void ShowSelectionPage(const char* packageBoot, const char* packageFirmware, const char* installedBoot,
                           const char* installedFirmware)
    {
        Model().packageBootRom = CVersion(packageBoot);
        Model().packageFirmware = CVersion(packageFirmware);
        Model().installedBootRom = CVersion(installedBoot);
        Model().installedFirmware = CVersion(installedFirmware);
        ShowPage(kSelectionPageIndex);
    }

    // No package beside the program, an adapter at adapterName.
    void ShowSelectionPageWithoutPackage(const std::string& adapterName = "127.0.0.1:2121")
    {
        // Installed 1.02 with no package versions leaves Update disabled and Backup chosen, as the
        // "no package" row below shows.
        Model().adapter = adapterName;
        ShowSelectionPage("", "", "1.02", "1.02");
    }

    // Looks a control up on the selection page by id.
    bool Enabled(int id) { return Control(Selection(), id)->isEnabled(); }

    // Takes exactly three ids, the size of both kBackupControls and kRestoreControls.
    void ExpectEnabled(const int (&ids)[3], bool enabled)
    {
        for (const int id : ids)
            EXPECT_EQ(Enabled(id), enabled) << "control " << id;
    }

    void Choose(int option) { ClickControl(Selection(), option); }

    // Pages in sheet order, used to see which pages Next added.
    std::vector<const CPropertyPage*> PageList() const
    {
        std::vector<const CPropertyPage*> list;
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            list.push_back(sheet->GetPage(i));
        return list;
    }

    // Folder for the archives and setup copies the tests make or choose.
    TempFolder files;
};

TEST_F(UpdateQueryPageTest, ControlsFollowTheTemplate)
{
    ShowSelectionPageWithoutPackage();
    // How far a control may stray from its template rectangle.
    enum Fit
    {
        Exact,      // the template's rectangle
        GrowsLeft,  // keeps its right edge, may take more room on the left
        Narrower,   // leaves room for the label after it
    };
    struct Row
    {
        int id;
        const char* text;
        QRect rect;
        Fit fit;
    };
    // Rectangles are in template units as x, y, width, height; the loop below scales them to the
    // page's pixels.
    const Row rows[] = {
        {kInstalledBootRomLabel, "Boot ROM Version:", {28, 18, 62, 8}, GrowsLeft},
        {kInstalledBootRom, "1.02 ", {95, 18, 43, 8}, Exact},
        {kInstalledFirmwareLabel, "Firmware Version:", {144, 18, 56, 8}, GrowsLeft},
        {kInstalledFirmware, "1.02 ", {205, 18, 39, 8}, Exact},
        {kPrompt, "Select one of the following options:", {7, 35, 290, 8}, Exact},
        {kUpdateOption, "Update ", {11, 49, 41, 8}, Exact},
        {kBackupOption, "Backup", {11, 103, 39, 8}, Exact},
        {kRestoreOption, "Restore ", {11, 146, 43, 8}, Exact},
        {kPackageHeading, "Update the adapter with the following versions of system software:", {20, 60, 277, 10}, Exact},
        {kPackageBootRomLabel, "Boot ROM Version:", {28, 72, 62, 8}, GrowsLeft},
        {kPackageBootRom, "Unknown", {95, 72, 46, 8}, Narrower},
        {kPackageFirmwareLabel, "Firmware Version:", {144, 72, 56, 8}, GrowsLeft},
        {kPackageFirmware, "Unknown", {205, 72, 39, 8}, Exact},
        // Ours: the package's signature, below its versions in their frame.
        {kPackageSignature, "", {20, 81, 277, 16}, Exact},
        {kBackupLabel, "Backup File:", {27, 126, 40, 8}, GrowsLeft},
        {kBackupEdit, "", {70, 124, 174, 12}, Exact},
        {kBackupBrowse, "Browse...", {247, 123, 50, 14}, Exact},
        {kRestoreLabel, "Restore File:", {28, 172, 40, 8}, GrowsLeft},
        {kRestoreEdit, "", {70, 170, 174, 12}, Exact},
        {kRestoreBrowse, "Browse...", {247, 169, 50, 14}, Exact},
    };
    // Pixel size of the page; x() scales by width/309 and heights by height/194, so a
    // 618-pixel-wide page gives x(28) = 28 * 618 / 309 = 56.
    const QSize pixels = Selection().GetPixelSize();
    const auto x = [&](int du) { return du * pixels.width() / 309; };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        QWidget* control = Control(Selection(), row.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(Text(control), row.text);
        const QRect rect = control->geometry();
        // A tolerance of 2 pixels allows for integer rounding in the scaling.
        EXPECT_NEAR(rect.y(), row.rect.y() * pixels.height() / 194, 2);
        EXPECT_NEAR(rect.height(), row.rect.height() * pixels.height() / 194, 2);
        if (row.fit == GrowsLeft)
        {
            // A GrowsLeft label keeps its right edge at the template's, and may be wider but not
            // narrower, within rounding.
            EXPECT_NEAR(rect.x() + rect.width(), x(row.rect.x() + row.rect.width()), 2);
            EXPECT_GE(rect.width() + 2, x(row.rect.width()));
        }
        else
        {
            EXPECT_NEAR(rect.x(), x(row.rect.x()), 2);
            if (row.fit == Exact)
                EXPECT_NEAR(rect.width(), x(row.rect.width()), 2);
            else
                EXPECT_LT(rect.width(), x(row.rect.width()));
        }
    }
    // Right alignment keeps each label's text against the value it names, whatever its width.
    for (const int id : {kInstalledBootRomLabel, kInstalledFirmwareLabel, kPackageBootRomLabel, kPackageFirmwareLabel, kBackupLabel, kRestoreLabel})
        EXPECT_TRUE(qobject_cast<QLabel*>(Control(Selection(), id))->alignment() & Qt::AlignRight) << id;

    // Exactly three direct group boxes on the page.
    EXPECT_EQ(Selection().findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly).size(), 3);
    std::vector<std::string> unnamed;
    // Labels with no object name are the template's fixed texts; they must be exactly these three,
    // in child order.
    for (QLabel* label : Selection().findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    {
        if (label->objectName().isEmpty())
            unnamed.push_back(label->text().toStdString());
    }
    EXPECT_EQ(unnamed, (std::vector<std::string>{
                           "The RQ880 adapter currently has the following versions of software installed:",
                           "Backup the adapter's existing run-time firmware.",
                           "Reinstall a previous version of the system software onto the adapter."}));
    ExpectReadableLayout(Selection());
    ClickSheet(CPropertySheet::IdCancel);
}

TEST_F(UpdateQueryPageTest, UpdateIsOfferedOnlyForANewerPackage)
{
    struct Row
    {
        const char* name;
        const char* packageBoot;
        const char* packageFirmware;
        const char* installedBoot;
        const char* installedFirmware;
        bool offered;
    };
    const Row rows[] = {
        {"no package", "", "", "1.02", "1.02", false},
        {"package equal to the adapter", "1.10", "1.10", "1.10", "1.10", false},
        {"package older", "1.01", "1.01", "1.02", "1.02", false},
        {"newer run-time firmware alone", "1.02", "1.10", "1.02", "1.02", true},
        {"newer boot ROM alone", "1.02a", "1.02", "1.02", "1.02", true},
        {"boot ROM query gave its default", "1.10", "1.10", "0.0v", "1.10", true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh sheet for each row, so no earlier choice carries over.
        NewSheet();
        ShowSelectionPage(row.packageBoot, row.packageFirmware, row.installedBoot, row.installedFirmware);

        EXPECT_EQ(Enabled(kUpdateOption), row.offered);
        for (const int id : kPackageLines)
            EXPECT_EQ(Enabled(id), row.offered) << id;
        // Operation 0 is Update and 1 is Backup; with no update offered, Backup is chosen.
        EXPECT_EQ(Operation(), row.offered ? 0 : 1);
        EXPECT_EQ(qobject_cast<QRadioButton*>(Control(Selection(), row.offered ? kUpdateOption : kBackupOption))
                      ->isChecked(),
                  true);
        EXPECT_EQ(NextUsable(), row.offered) << "Backup waits for a file name";
        EXPECT_TRUE(Usable(CPropertySheet::IdBack));
        ExpectEnabled(kBackupControls, !row.offered);
        ExpectEnabled(kRestoreControls, false);
        // Shown versions go through CVersion::Format, which gives e.g. "1.10 " with a trailing
        // space.
        EXPECT_EQ(Text(Control(Selection(), kPackageBootRom)), CVersion(row.packageBoot).Format());
        EXPECT_EQ(Text(Control(Selection(), kInstalledFirmware)), CVersion(row.installedFirmware).Format());
        // Hiding the sheet closes it before the next row builds a new one.
        sheet->hide();
    }
}

TEST_F(UpdateQueryPageTest, OptionsAndFileNamesDecideNext)
{
    ShowSelectionPage("1.10", "1.10", "1.02", "1.02");
    ASSERT_TRUE(NextUsable());

    Choose(kBackupOption);
    EXPECT_FALSE(NextUsable());
    ExpectEnabled(kBackupControls, true);
    ExpectEnabled(kRestoreControls, false);
    // Any non-empty backup name makes Next usable; clearing the name turns it off again.
    SetText(Selection(), kBackupEdit, "b");
    EXPECT_TRUE(NextUsable());
    SetText(Selection(), kBackupEdit, "");
    EXPECT_FALSE(NextUsable());

    Choose(kRestoreOption);
    // Restore is operation 2.
    EXPECT_EQ(Operation(), 2);
    ExpectEnabled(kBackupControls, false);
    ExpectEnabled(kRestoreControls, true);
    EXPECT_FALSE(NextUsable());
    // A typed key must reach the model's restore file too, not only a text set directly.
    TypeKey(Selection(), kRestoreEdit, 'r');
    EXPECT_TRUE(NextUsable());
    EXPECT_EQ(SelectionRestoreFile(), "r");
    SetText(Selection(), kRestoreEdit, "");
    EXPECT_FALSE(NextUsable());

    Choose(kUpdateOption);
    ExpectEnabled(kBackupControls, false);
    ExpectEnabled(kRestoreControls, false);
    EXPECT_TRUE(NextUsable());

    // The choice and the names outlive a visit to the access page.
    Choose(kBackupOption);
    SetText(Selection(), kBackupEdit, "kept.zip");
    // Back goes to the access page; Verified and OfferNextOnAccessPage let the test pass through
    // it again.
    ClickSheet(CPropertySheet::IdBack);
    Verified() = true;
    OfferNextOnAccessPage();
    ProcessEvents();
    // Jumping straight back to the selection page must show the kept choice and name.
    sheet->SetActivePage(kSelectionPageIndex);
    ProcessEvents();
    EXPECT_EQ(Operation(), 1);
    EXPECT_EQ(Text(Control(Selection(), kBackupEdit)), "kept.zip");
    EXPECT_TRUE(NextUsable());
    ClickSheet(CPropertySheet::IdCancel);
}

TEST_F(UpdateQueryPageTest, FieldsSetBeforeTheFirstVisitAreShownAsSet)
{
    // Restore and both names are set before the first visit; the page must show them rather than
    // pick Update, even though the newer package would offer it.
    Operation() = 2;
    SelectionRestoreFile() = "/somewhere/backup.zip";
    SelectionBackupFile() = "/somewhere/new.zip";
    ShowSelectionPage("1.10", "1.10", "1.02", "1.02");
    EXPECT_EQ(Operation(), 2);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(Control(Selection(), kRestoreOption))->isChecked());
    EXPECT_EQ(Text(Control(Selection(), kRestoreEdit)), "/somewhere/backup.zip");
    EXPECT_EQ(Text(Control(Selection(), kBackupEdit)), "/somewhere/new.zip");
    EXPECT_EQ(Text(Control(Selection(), kPackageBootRom)), "1.10 ");
    ExpectEnabled(kRestoreControls, true);
    ExpectEnabled(kBackupControls, false);
    EXPECT_TRUE(NextUsable());
    ClickSheet(CPropertySheet::IdCancel);
}

TEST_F(UpdateQueryPageTest, BrowseFillsTheNameOnlyWhenConfirmed)
{
    struct Row
    {
        int option;
        int browse;
        int edit;
        FileDialogKind kind;
    };
    const Row rows[] = {
        {kRestoreOption, kRestoreBrowse, kRestoreEdit, FileDialogKind::Open},
        {kBackupOption, kBackupBrowse, kBackupEdit, FileDialogKind::SaveAs},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.browse);
        NewSheet();
        recorder.Clear();
        ShowSelectionPageWithoutPackage();
        Choose(row.option);
        ASSERT_FALSE(NextUsable());

        // A nullopt answer is a cancelled dialog, which must leave the edit and Next as they were.
        recorder.QueueFileName(std::nullopt);
        ClickControl(Selection(), row.browse);
        EXPECT_EQ(Text(Control(Selection(), row.edit)), "");
        EXPECT_FALSE(NextUsable()) << "cancelled: nothing changes";

        const std::string chosen = (files.Path() / "chosen.zip").string();
        recorder.QueueFileName(chosen);
        ClickControl(Selection(), row.browse);
        EXPECT_EQ(Text(Control(Selection(), row.edit)), chosen);
        EXPECT_EQ(row.edit == kRestoreEdit ? SelectionRestoreFile() : SelectionBackupFile(), chosen);
        EXPECT_TRUE(NextUsable());

        // Both the cancelled and the confirmed dialog are recorded, each with the same kind,
        // suffix, name and owner.
        ASSERT_EQ(recorder.FileDialogs().size(), 2u);
        for (const FilePrompt& dialog : recorder.FileDialogs())
        {
            EXPECT_EQ(dialog.kind, row.kind);
            EXPECT_EQ(dialog.defaultSuffix, "zip");
            EXPECT_EQ(dialog.initialName, "backup");
            EXPECT_EQ(dialog.owner, sheet.get());
        }
        EXPECT_TRUE(recorder.Messages().empty());
        ClickSheet(CPropertySheet::IdCancel);
    }
}

TEST_F(UpdateQueryPageTest, RestoreTriesTheArchiveInAWorkingFolderOfItsOwn)
{
    // A small archive with the files a backup holds.
    const fs::path backup = files.Path() / "backup.zip";
    WriteZip(backup, {{"QRB.o", "q"}, {"setup", "s"}, {"startup", "t"}, {"version.txt", "1.02"},
                      {"HTML/index.html", "<html/>"}});
    // A file with a .zip name that holds no archive.
    files.WriteFile("no.zip", "this is no zip archive");
    // An empty folder made current during Next, to catch unpacking relative to the current folder.
    fs::create_directory(files.Path() / "cwd");

    struct Row
    {
        const char* name;
        std::string path;
        unsigned message; // 0: none, goes on
        // Whether the update and final pages were added to the sheet.
        bool pagesAppended;
    };
    // A missing file is refused before any page is added; a file that is no archive still adds the
    // pages but stays on the selection page with a message; a real backup moves on to the update
    // page.
    const Row rows[] = {
        {"nothing there", (files.Path() / "missing.zip").string(), IDS_RESTORE_NO_ACCESS, false},
        {"no zip archive", (files.Path() / "no.zip").string(), IDS_RESTORE_INVALID, true},
        {"a backup", backup.string(), 0, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NewSheet();
        recorder.Clear();
        ShowSelectionPageWithoutPackage();
        Choose(kRestoreOption);
        SetText(Selection(), kRestoreEdit, row.path);
        {
            // The current folder is switched only around the click and restored when the block
            // ends.
            CurrentFolder current(files.Path() / "cwd");
            ClickSheet(CPropertySheet::IdNext);
        }

        EXPECT_EQ(recorder.Texts(), row.message ? std::vector<std::string>{LoadString(row.message)}
                                                : std::vector<std::string>{});
        EXPECT_EQ(sheet->GetActivePage(), row.message ? static_cast<CPropertyPage*>(&Selection()) : &Update());
        std::vector<const CPropertyPage*> pages{&sheet->GetIntroPage(), &Access(), &Selection()};
        if (row.pagesAppended)
        {
            pages.push_back(&Update());
            pages.push_back(&sheet->GetFinalPage());
        }
        EXPECT_EQ(PageList(), pages);
        if (row.pagesAppended)
        {
            EXPECT_FALSE(Model().fromPackage);
            EXPECT_EQ(Model().restorePath, row.path);
            // The restore sets up the session with the expected user.
            EXPECT_EQ(Model().Session().user, "JTV_GHI");
        }
        if (!row.message)
        {
            // The archive was unpacked once, into a working folder of the
            // program's own, which the update page goes on with.
            const fs::path work = Model().workFolder;
            EXPECT_EQ(work.parent_path(), program.Path());
            EXPECT_EQ(work.filename().string().rfind("$T$", 0), 0u) << work;
            EXPECT_FALSE(fs::is_empty(work)) << work;
        }
        // Nothing may land in the current folder, in any row.
        EXPECT_TRUE(fs::is_empty(files.Path() / "cwd")) << "nothing unpacked into the current folder";
        if (row.message)
        {
            // After a refusal no working folder is left behind.
            EXPECT_EQ(WorkFolders(), std::vector<std::string>{});
        }
        else
        {
            // The update page unpacks the archive afresh into its own folder
            // when it comes up; Cancel removes it again.
            EXPECT_EQ(WorkFolders(), std::vector<std::string>{fs::path(Model().workFolder).filename().string()});
            // Cancel removes the update page's working folder.
            ClickSheet(CPropertySheet::IdCancel);
            EXPECT_EQ(WorkFolders(), std::vector<std::string>{});
        }
        sheet->hide();
    }
}

TEST_F(UpdateQueryPageTest, NextWithUpdateGoesOnToTheUpdatePage)
{
    Model().adapter = "127.0.0.1:2121";
    ShowSelectionPage("1.10", "1.10", "1.02", "1.02");
    // Forced false so the test can see Next set it back for Update.
    Model().fromPackage = false;
    ClickSheet(CPropertySheet::IdNext);
    EXPECT_EQ(sheet->GetActivePage(), &Update());
    EXPECT_TRUE(Model().fromPackage);
    EXPECT_EQ(Model().Session().adapter, "127.0.0.1:2121");
    EXPECT_EQ(PageList(), (std::vector<const CPropertyPage*>{&sheet->GetIntroPage(), &Access(), &Selection(), &Update(),
                                                             &sheet->GetFinalPage()}));
    sheet->hide();
}

TEST_F(UpdateQueryPageTest, CancelRemovesTheUpdatePagesWorkingFolder)
{
    // A working folder with content, as the update page would leave it, set in the model before
    // the page is shown.
    const std::string work = CreateWorkFolder().value_or(std::string());
    program.WriteFile(fs::path(work).filename().string() + "/BURNROM", "image");
    Model().workFolder = work;
    ShowSelectionPageWithoutPackage();
    ClickSheet(CPropertySheet::IdCancel);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(UpdateQueryPageTest, BackupRunsFromThePageAndEndsOnTheFinalPage)
{
    // The adapter needs an admin password, so each backup has to log in.
    SimulatedAdapterOptions options;
    options.adminPassword = "secret";
    StartAdapter(AdapterFiles("1.02"), options);
    const fs::path archive = files.Path() / "out" / "backup.zip";
    fs::create_directory(archive.parent_path());

    struct Row
    {
        const char* name;
        std::function<std::string()> server;
        unsigned message; // 0: the backup runs to its end
    };
    const Row rows[] = {
        {"adapter answers", [&] { return adapter->Address(); }, 0},
        {"name under .invalid", [] { return std::string("rq880.invalid"); }, IDS_ERR_NAME_RESOLUTION},
        {"closed port", [] { return "127.0.0.1:" + std::to_string(FindFreeLoopbackPort()); }, IDS_ERR_CONNECT},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NewSheet();
        recorder.Clear();
        // Screens are cleared with the messages so each row counts only its own.
        recorder.screens.clear();
        // Each row starts without an archive, so the failing rows can check none was written.
        fs::remove(archive);
        ShowSelectionPageWithoutPackage(row.server());
        SetText(Selection(), kBackupEdit, archive.string());
        ClickSheet(CPropertySheet::IdNext);

        CFinalPage& final = sheet->GetFinalPage();
        EXPECT_EQ(sheet->GetActivePage(), &final);
        // Backup adds only the final page after the selection page.
        EXPECT_EQ(PageList(), (std::vector<const CPropertyPage*>{&sheet->GetIntroPage(), &Access(), &Selection(), &final}));
        EXPECT_EQ(SelectionProgress(), nullptr);
        EXPECT_TRUE(sheet->isEnabled());
        EXPECT_EQ(WorkFolders(), std::vector<std::string>{}) << "the download folder is gone";
        if (row.message == 0)
        {
            EXPECT_TRUE(recorder.Messages().empty());
            EXPECT_EQ(ResultLines(), Lines({IDS_RESULT_BACKUP}));
            EXPECT_EQ(Text(Control(final, kResultLine1)), LoadString(IDS_RESULT_BACKUP));
            std::vector<std::string> names = ZipNames(archive);
            std::sort(names.begin(), names.end());
            // The sorted names include directory entries, which end in a slash.
            EXPECT_EQ(names, (std::vector<std::string>{"HTML/", "HTML/images/", "HTML/images/logo.gif",
                                                       "HTML/index.html", "QRB.o", "setup", "startup", "version.txt"}));
            EXPECT_EQ(ReadZip(archive).at("QRB.o"), AdapterFiles("1.02").at("QRB.o"));
            // The backup logged in with the expected user; the command list is printed on failure.
            EXPECT_TRUE(adapter->SawCommand("USER JTV_GHI")) << testing::PrintToString(adapter->Commands());
        }
        else
        {
            EXPECT_EQ(recorder.Texts(), std::vector<std::string>{LoadString(row.message)});
            // The failing rows expect exactly one recorded screen, with both the progress window
            // and the sheet up.
            ASSERT_EQ(recorder.screens.size(), 1u);
            EXPECT_EQ(recorder.screens.front().windows.size(), 2u) << "the backup's progress window is up";
            EXPECT_FALSE(recorder.screens.front().sheetEnabled) << "and the wizard takes no clicks meanwhile";
            EXPECT_TRUE(ResultLines().empty());
            EXPECT_FALSE(fs::exists(archive));
        }
        // Finish on the final page closes the wizard.
        ClickSheet(CPropertySheet::IdFinish);
        EXPECT_FALSE(sheet->isVisible());
    }
}

// A copy of the adapter's setup saved on this PC goes back by itself, from
// the Restore choice: asked first, then "/setup" and a sync, no format.
TEST_F(UpdateQueryPageTest, RestoreOfASavedSetupCopyPutsOnlyTheSetupBack)
{
    SimulatedAdapterOptions options;
    options.adminPassword = "secret";
    StartAdapter(AdapterFiles("1.02"), options);
    const std::string before = ReadWholeFile(adapterRoot.Path() / "setup");
    // A setup copy on this PC, put back through the Restore choice.
    const fs::path copy = files.WriteFile("setup-20261213T101010Z-001.rq880-setup", "hostname=saved\r\n");

    struct Row
    {
        const char* name;
        PromptAnswer answer;
        std::string setupAfter;
        unsigned result; // 0: no line, nothing sent
    };
    const Row rows[] = {
        {"answered No", PromptAnswer::No, before, 0},
        {"answered Yes", PromptAnswer::Yes, "hostname=saved\r\n", IDS_RESULT_SETUP_PUT_BACK},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NewSheet();
        recorder.Clear();
        // The queued answer replies to the put-back question.
        recorder.QueueAnswer(row.answer);
        ShowSelectionPageWithoutPackage(adapter->Address());
        Choose(kRestoreOption);
        SetText(Selection(), kRestoreEdit, copy.string());
        ClickSheet(CPropertySheet::IdNext);

        ASSERT_FALSE(recorder.Messages().empty());
        // The question names the copy's path, and it must be the only message.
        EXPECT_EQ(recorder.Messages().front().text, LoadString(IDS_CONFIRM_PUT_BACK_SETUP, {copy.string()}));
        EXPECT_EQ(recorder.Messages().size(), 1u) << recorder.Texts().back();
        EXPECT_EQ(ReadWholeFile(adapterRoot.Path() / "setup"), row.setupAfter);
        // The setup is stored on the adapter only after a Yes.
        EXPECT_EQ(adapter->SawCommand("STOR /setup"), row.result != 0);
        // Putting a setup back never formats or reboots the adapter.
        EXPECT_FALSE(adapter->SawCommand("site ffs format"));
        EXPECT_FALSE(adapter->SawCommand("site reboot"));
        EXPECT_EQ(WorkFolders(), std::vector<std::string>{});
        if (row.result)
        {
            EXPECT_TRUE(adapter->SawCommand("site ffs sync"));
            EXPECT_EQ(sheet->GetActivePage(), &sheet->GetFinalPage());
            ASSERT_FALSE(ResultLines().empty());
            EXPECT_EQ(ResultLines().front(), LoadString(row.result));
        }
        else
        {
            EXPECT_EQ(sheet->GetActivePage(), &Selection()) << "a No stays on the page";
        }
        sheet->hide();
    }
}

// What cannot be a setup file is refused on the page, before the question
// and before any login: the adapter sees nothing.
TEST_F(UpdateQueryPageTest, RestoreRefusesWhatCannotBeASetupCopyBeforeAsking)
{
    SimulatedAdapterOptions options;
    options.adminPassword = "secret";
    StartAdapter(AdapterFiles("1.02"), options);
    const std::string before = ReadWholeFile(adapterRoot.Path() / "setup");

    struct Row
    {
        const char* name;
        std::function<fs::path()> make;
        const char* why;
    };
    const Row rows[] = {
        {"empty", [&] { return files.WriteFile("empty.rq880-setup", ""); }, "empty"},
        {"64 MiB",
         [&] {
             const fs::path path = files.WriteFile("large.rq880-setup", "");
             // 64u << 20 is 67108864 bytes, well over the limit the message names.
             fs::resize_file(path, 64u << 20);
             return path;
         },
         "a setup file holds at most 65536"},
        {"a zip archive", [&] { return files.WriteFile("zip.rq880-setup", std::string("PK\x03\x04\x14\0\0\0", 8)); },
         "binary data"},
        {"a FIFO",
         [&] {
             const fs::path path = files.Path() / "fifo.rq880-setup";
             ::mkfifo(path.c_str(), 0600);
             return path;
         },
         "not a regular file"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const fs::path copy = row.make();
        NewSheet();
        recorder.Clear();
        ShowSelectionPageWithoutPackage(adapter->Address());
        // Commands from before Next are excluded, so any command sent by the click shows up.
        const std::size_t commandsBefore = adapter->Commands().size();
        Choose(kRestoreOption);
        SetText(Selection(), kRestoreEdit, copy.string());
        ClickSheet(CPropertySheet::IdNext);

        ASSERT_EQ(recorder.Messages().size(), 1u);
        const std::string text = recorder.Messages().front().text;
        // The message starts with the refusal text and must also name the reason.
        EXPECT_EQ(text.rfind(LoadString(IDS_SETUP_NOT_PUT_BACK), 0), 0u) << text;
        EXPECT_NE(text.find(row.why), std::string::npos) << text;
        EXPECT_EQ(adapter->Commands().size(), commandsBefore) << "nothing reached the adapter";
        EXPECT_EQ(ReadWholeFile(adapterRoot.Path() / "setup"), before);
        // A refusal leaves the wizard on the selection page.
        EXPECT_EQ(sheet->GetActivePage(), &Selection());
        sheet->hide();
    }
}
} // namespace
