#include "pages/UpdateQueryPage.h"

#include "files/PrintableText.h"
#include "files/SetupCopies.h"
#include "files/WorkFolder.h"
#include "pages/ControlIds.h"
#include "pages/IWizardOperations.h"
#include "pages/PageKit.h"
#include "pages/WizardModel.h"
#include "pages/WizardProgress.h"
#include "pages/WizardPrompts.h"
#include "procedures/FailureMessages.h"
#include "procedures/FirmwareProcedures.h"
#include "procedures/PackageVersions.h"
#include "procedures/RestoreArchive.h"
#include "res/StringTable.h"
#include "ui/MessageBoxes.h"
#include "ui/OperationThread.h"
#include "ui/ProgressWindow.h"
#include "ui/Prompts.h"
#include "ui/PropertySheet.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace control_ids;

namespace
{
constexpr int kPackageLines[] = {kPackageHeading, kPackageBootRomLabel, kPackageFirmwareLabel, kPackageBootRom,
                                 kPackageFirmware};
constexpr int kRestoreControls[3] = {kRestoreLabel, kRestoreEdit, kRestoreBrowse};
constexpr int kBackupControls[3] = {kBackupLabel, kBackupEdit, kBackupBrowse};
} // namespace

CUpdateQueryPage::CUpdateQueryPage(WizardModel& model, IWizardOperations& wizard)
    : CPropertyPage(131, 309, 194)
    , m_model(model)
    , m_wizard(wizard)
    , m_strPrompt(LoadString(IDS_SELECT_OPERATION))
{
}

void CUpdateQueryPage::CreateControls()
{
    auto* heading = PlaceControl(
        MakeStatic(this, "The RQ880 adapter currently has the following versions of software installed:"), 0, 7, 7,
        241, 8);
    PlaceControl(MakeStatic(this, "Boot ROM Version:", Qt::AlignRight), kInstalledBootRomLabel, 28, 18, 62, 8);
    PlaceControl(MakeStatic(this, ""), kInstalledBootRom, 95, 18, 43, 8);
    PlaceControl(MakeStatic(this, "Firmware Version:", Qt::AlignRight), kInstalledFirmwareLabel, 144, 18, 56, 8);
    PlaceControl(MakeStatic(this, ""), kInstalledFirmware, 205, 18, 39, 8);
    PlaceControl(MakeStatic(this, "Select one of the following operations:"), kPrompt, 7, 35, 290, 8);
    PlaceControl(MakeFrame(this), 0, 7, 49, 295, 50);
    PlaceControl(MakeFrame(this), 0, 7, 103, 295, 38);
    PlaceControl(MakeFrame(this), 0, 7, 147, 295, 40);
    auto* update = PlaceControl(MakeOption(this, "Update "), kUpdateOption, 11, 49, 41, 8);
    auto* backup = PlaceControl(MakeOption(this, "Backup"), kBackupOption, 11, 103, 39, 8);
    auto* restore = PlaceControl(MakeOption(this, "Restore "), kRestoreOption, 11, 146, 43, 8);
    PlaceControl(MakeStatic(this, "Update the adapter with the following versions of system software:"),
                 kPackageHeading, 20, 60, 277, 10);
    PlaceControl(MakeStatic(this, "Boot ROM Version:", Qt::AlignRight), kPackageBootRomLabel, 28, 72, 62, 8);
    PlaceControl(MakeStatic(this, ""), kPackageBootRom, 95, 72, 46, 8);
    PlaceControl(MakeStatic(this, "Firmware Version:", Qt::AlignRight), kPackageFirmwareLabel, 144, 72, 56, 8);
    PlaceControl(MakeStatic(this, ""), kPackageFirmware, 205, 72, 39, 8);
    PlaceSignatureLine();
    PlaceControl(MakeStatic(this, "Backup the adapter's existing run-time firmware."), 0, 20, 113, 277, 9);
    auto* backupLabel = PlaceControl(MakeStatic(this, "Backup File:", Qt::AlignRight), kBackupLabel, 27, 126, 40, 8);
    auto* backupEdit = PlaceControl(new QLineEdit(this), kBackupEdit, 70, 124, 174, 12);
    auto* backupBrowse = PlaceControl(new QPushButton(QStringLiteral("Browse..."), this), kBackupBrowse, 247, 123, 50,
                                      14);
    PlaceControl(MakeStatic(this, "Reinstall a previous version of the system software onto the adapter."), 0, 20, 157,
                 277, 9);
    auto* restoreLabel = PlaceControl(MakeStatic(this, "Restore File:", Qt::AlignRight), kRestoreLabel, 28, 172, 40, 8);
    auto* restoreEdit = PlaceControl(new QLineEdit(this), kRestoreEdit, 70, 170, 174, 12);
    auto* restoreBrowse = PlaceControl(new QPushButton(QStringLiteral("Browse..."), this), kRestoreBrowse, 247, 169,
                                       50, 14);

    // Room for the labels' texts in a wider font: the heading may run to the
    // page's right margin, the right-aligned labels left up to the frame or
    // up to the version text before them (a few characters, "Unknown" at
    // most). The package's boot ROM version gets the width of the installed
    // one, so that both "Firmware Version:" labels have the same room.
    PlaceControl(GetDlgItem(kPackageBootRom), kPackageBootRom, 95, 72, 43, 8);
    WidenToFit(*this, heading, 302);
    for (const int id : {kInstalledBootRomLabel, kPackageBootRomLabel, kBackupLabel, kRestoreLabel})
        WidenToFit(*this, GetDlgItem(id), 11);
    for (const int id : {kInstalledFirmwareLabel, kPackageFirmwareLabel})
        WidenToFit(*this, GetDlgItem(id), 138);

    NameAfterLabel(backupEdit, backupLabel);
    NameAfterLabel(restoreEdit, restoreLabel);
    ShowWholeTextAsToolTip(backupEdit);
    ShowWholeTextAsToolTip(restoreEdit);

    connect(restoreBrowse, &QPushButton::clicked, this, [this] { OnBrowseRestore(); });
    connect(backupBrowse, &QPushButton::clicked, this, [this] { OnBrowseBackup(); });
    connect(update, &QRadioButton::clicked, this, [this] { OnUpdateOption(); });
    connect(restore, &QRadioButton::clicked, this, [this] { OnRestoreOption(); });
    connect(backup, &QRadioButton::clicked, this, [this] { OnBackupOption(); });
    connect(backupEdit, &QLineEdit::textChanged, this, [this] { OnChangeFileName(kBackupEdit); });
    connect(restoreEdit, &QLineEdit::textChanged, this, [this] { OnChangeFileName(kRestoreEdit); });
}

CUpdateQueryPage::~CUpdateQueryPage() = default;

void CUpdateQueryPage::DoDataExchange(bool save)
{
    DDX_Text(save, kRestoreEdit, m_strRestoreFile);
    DDX_Radio(save, kUpdateOption, m_nOperation);
    DDX_Text(save, kInstalledBootRom, m_strInstalledBootRom);
    DDX_Text(save, kInstalledFirmware, m_strInstalledFirmware);
    DDX_Text(save, kPrompt, m_strPrompt);
    DDX_Text(save, kBackupEdit, m_strBackupFile);
    DDX_Text(save, kPackageBootRom, m_strPackageBootRom);
    DDX_Text(save, kPackageFirmware, m_strPackageFirmware);
    DDX_Text(save, kPackageSignature, m_strPackageSignature);
}

unsigned CUpdateQueryPage::ButtonsForOperation() const
{
    const bool next = (m_nOperation == OperationUpdate) ||
                      (m_nOperation == OperationBackup && !m_strBackupFile.empty()) ||
                      (m_nOperation == OperationRestore && !m_strRestoreFile.empty());
    return next ? CPropertySheet::WizardBack | CPropertySheet::WizardNext : CPropertySheet::WizardBack;
}

void CUpdateQueryPage::EnableControls(const int (&ids)[3], bool enable)
{
    for (const int id : ids)
    {
        if (QWidget* control = GetDlgItem(id))
            control->setEnabled(enable);
    }
}

bool CUpdateQueryPage::OnSetActive()
{
    m_strPackageBootRom = m_model.packageBootRom.Format();
    m_strPackageFirmware = m_model.packageFirmware.Format();
    m_strInstalledBootRom = m_model.installedBootRom.Format();
    m_strInstalledFirmware = m_model.installedFirmware.Format();
    m_strPackageSignature = m_model.packageSignature;

    // A refused package offers nothing, whatever its versions would say.
    const bool updateAvailable =
        !m_model.packageRefused &&
        (CompareWithInstalled(m_model.packageBootRom, m_model.packageFirmware, m_model.installedBootRom,
                              m_model.installedFirmware)
             .Any() ||
         (m_model.packageOffered && m_model.unfinishedUpdate));
    if (m_nOperation == OperationUpdate && !updateAvailable)
        m_nOperation = OperationBackup;

    m_strPrompt = LoadString(IDS_SELECT_OPERATION);

    if (QWidget* option = GetDlgItem(kUpdateOption))
        option->setEnabled(updateAvailable);
    for (const int id : kPackageLines)
    {
        if (QWidget* line = GetDlgItem(id))
            line->setEnabled(updateAvailable);
    }
    EnableControls(kBackupControls, m_nOperation == OperationBackup);
    EnableControls(kRestoreControls, m_nOperation == OperationRestore);

    ShowSignatureLine();
    UpdateData(false);
    GetSheet()->PostWizardButtons(ButtonsForOperation());
    return CPropertyPage::OnSetActive();
}

void CUpdateQueryPage::PlaceSignatureLine()
{
    // Below the package's versions, in their frame: who signed the package,
    // that it is not signed, or why it is refused; two lines, for a user id
    // and a fingerprint.
    PlaceControl(MakeStatic(this, ""), kPackageSignature, 20, 81, 277, 16);
}

void CUpdateQueryPage::ShowSignatureLine()
{
    // Never greyed with the versions: for a refused package it is what the
    // user has to read. The package's SHA-256 as its tool tip.
    if (QWidget* line = GetDlgItem(kPackageSignature))
    {
        line->setToolTip(QString::fromStdString(m_model.packageSha256Line));
        line->setAccessibleDescription(QString::fromStdString(m_model.packageSha256Line));
    }
}

void CUpdateQueryPage::UpdateButtons()
{
    UpdateData(true);
    GetSheet()->PostWizardButtons(ButtonsForOperation());
}

void CUpdateQueryPage::OnUpdateOption()
{
    UpdateButtons();
    EnableControls(kRestoreControls, false);
    EnableControls(kBackupControls, false);
}

void CUpdateQueryPage::OnBackupOption()
{
    UpdateButtons();
    EnableControls(kRestoreControls, false);
    EnableControls(kBackupControls, true);
}

void CUpdateQueryPage::OnRestoreOption()
{
    UpdateButtons();
    EnableControls(kRestoreControls, true);
    EnableControls(kBackupControls, false);
}

void CUpdateQueryPage::OnChangeFileName(int id)
{
    // Only the edit that changed is read, and the buttons follow the fields:
    // an edit filled by the program reports its change in the middle of the
    // exchange, while other controls may still show old values.
    DDX_Text(true, id, id == kBackupEdit ? m_strBackupFile : m_strRestoreFile);
    GetSheet()->PostWizardButtons(ButtonsForOperation());
}

void CUpdateQueryPage::OnBrowseRestore()
{
    UpdateData(true);
    std::string filter = "RQ880 Setup Copies (*";
    filter += kSetupCopySuffix;
    filter += ")";
    BrowseForArchive(*this, GetSheet(), FileDialogKind::Open, m_strRestoreFile, filter);
}

void CUpdateQueryPage::OnBrowseBackup()
{
    UpdateData(true);
    BrowseForArchive(*this, GetSheet(), FileDialogKind::SaveAs, m_strBackupFile);
}

int CUpdateQueryPage::OnWizardNext()
{
    UpdateData(true);
    switch (m_nOperation)
    {
    case OperationUpdate:
        m_model.fromPackage = true;
        m_wizard.ArrangePagesForOperation(true);
        return 0;

    case OperationBackup:
    {
        const bool complete = RunBackup();
        m_wizard.ArrangePagesForOperation(false);
        if (complete)
            m_model.AddResultLine(IDS_RESULT_BACKUP);
        else
            m_model.AddNote(LoadString(IDS_NOT_DONE_BACKUP));
        return 0;
    }

    case OperationRestore:
    {
        if (!RestoreArchiveReadable(m_strRestoreFile))
        {
            ShowErrorMessage(IDS_RESTORE_NO_ACCESS);
            return -1;
        }
        if (IsSetupCopyName(m_strRestoreFile))
        {
            // What cannot be a setup file is refused here, before the
            // question and before any login.
            if (const Result<> checked = CheckSetupCopyToPutBack(m_strRestoreFile); !checked)
            {
                CWizardPrompts prompts(GetSheet());
                ShowFailure(prompts, checked.error());
                return -1;
            }
            return PutBackSetup() ? 0 : -1;
        }
        m_model.fromPackage = false;
        m_model.restorePath = m_strRestoreFile;
        m_wizard.ArrangePagesForOperation(true);
        // Unpacked once, here, into a working folder of the program's own
        // making (never the current folder); the update page goes on from
        // that folder.
        const Result<std::string> folder = UnpackRestoreArchive(m_strRestoreFile);
        if (!folder)
        {
            CWizardPrompts prompts(GetSheet());
            ShowFailure(prompts, folder.error());
            return -1;
        }
        // The update page goes on from it instead of unpacking the archive a
        // second time.
        if (*folder != m_model.workFolder)
            RemoveWorkFolder(m_model.workFolder);
        m_model.workFolder = *folder;
        m_model.unpackedWhole = true;
        m_model.handedOver = true;
        return 0;
    }

    default:
        return -1;
    }
}

bool CUpdateQueryPage::RunBackup()
{
    if (m_strBackupFile.empty())
        return false;
    m_pProgress = std::make_unique<CProgressWindow>(GetSheet(), "Backup Progress", false);
    // The backup lets the waiting events through once per file: with the
    // wizard open to clicks meanwhile, a second Next would start a second
    // backup inside the first, or Back and Cancel would leave the page
    // under it.
    m_pProgress->BeginModal("Backup Progress", false);
    CWizardProgress progress(*m_pProgress);
    CWizardPrompts prompts(GetSheet());
    bool complete = false;
    RunOffGuiThread(*m_pProgress, [&, account = m_model.Session(), archive = m_strBackupFile] {
        complete = CFirmwareProcedures(account, progress, prompts).BackupAdapter(archive).has_value();
    });
    m_pProgress.reset();
    return complete;
}

bool CUpdateQueryPage::PutBackSetup()
{
    // A saved copy of an adapter's setup file, not a backup: the small step
    // that puts it back as "/setup", after the user agreed to it.
    MessagePrompt question;
    question.owner = GetSheet();
    question.caption = LoadString(IDS_WIZARD_TITLE);
    question.text = LoadString(IDS_CONFIRM_PUT_BACK_SETUP, {m_strRestoreFile});
    question.icon = PromptIcon::Information;
    question.buttons = PromptButtons::YesNo;
    if (ShowPromptMessage(question) != PromptAnswer::Yes)
        return false;

    m_pProgress = std::make_unique<CProgressWindow>(GetSheet(), "Update Progress", false);
    m_pProgress->BeginModal("Progress", false);
    CWizardProgress progress(*m_pProgress);
    CWizardPrompts prompts(GetSheet());
    bool putBack = false;
    RunOffGuiThread(*m_pProgress, [&, account = m_model.Session(), setupCopy = m_strRestoreFile] {
        putBack = CFirmwareProcedures(account, progress, prompts).PutBackSetup(setupCopy).has_value();
    });
    m_pProgress.reset();
    m_wizard.ArrangePagesForOperation(false);
    if (putBack)
        m_model.AddResultLine(IDS_RESULT_SETUP_PUT_BACK);
    else
        m_model.AddNote(LoadString(IDS_NOT_DONE_SETUP));
    return true;
}

void CUpdateQueryPage::OnCancel()
{
    RemoveWorkFolder(m_model.workFolder);
    CPropertyPage::OnCancel();
}
