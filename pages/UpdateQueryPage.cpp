#include "pages/UpdateQueryPage.h"

#include "app/MessageBoxes.h"
#include "app/WizSheet.h"
#include "files/BackupArchive.h"
#include "files/WorkFolder.h"
#include "pages/ControlIds.h"
#include "pages/FirmwareProcedures.h"
#include "platform/Prompts.h"
#include "platform/PropertySheet.h"
#include "res/StringTable.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <unistd.h>

using namespace control_ids;

namespace
{

constexpr int kPackageLines[] = {kPackageHeading, kPackageBootRomLabel, kPackageFirmwareLabel, kPackageBootRom,
                                 kPackageFirmware};
constexpr int kRestoreControls[3] = {kRestoreLabel, kRestoreEdit, kRestoreBrowse};
constexpr int kBackupControls[3] = {kBackupLabel, kBackupEdit, kBackupBrowse};

constexpr char kArchiveSuffix[] = "zip";
constexpr char kArchiveInitialName[] = "backup";

QLabel* MakeStatic(QWidget* page, const char* text, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* label = new QLabel(QString::fromLatin1(text), page);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// An untitled frame whose top line runs half a text line below the top of
// its rectangle: the option button placed there stands in for its title.
QGroupBox* MakeFrame(QWidget* page)
{
    auto* box = new QGroupBox(page);
    const int halfLine = QFontMetrics(box->font()).height() / 2;
    box->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }").arg(halfLine));
    return box;
}

QRadioButton* MakeOption(QWidget* page, const char* text)
{
    auto* option = new QRadioButton(QString::fromLatin1(text), page);
    // The button sits on the top edge of its frame and hides the line
    // behind its text, as the frame's title would.
    option->setAutoFillBackground(true);
    return option;
}
} // namespace

void CUpdateQueryPage::WidenToFit(QLabel* label, int limitDialogUnits)
{
    // The template's widths were measured for a narrower font than the one
    // the page may get. A label that needs more room takes it on its free
    // side, up to limit (a left edge for a right-aligned label, a right
    // edge otherwise), and keeps the edge it is aligned to.
    if (!label)
        return;
    const QRect rect = label->geometry();
    // One pixel to spare: a label cut off at its last pixel wraps.
    const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text()) + 1;
    if (needed <= rect.width())
        return;
    const int limit = MapDialogRect(limitDialogUnits, 0, 0, 0).x();
    if (label->alignment() & Qt::AlignRight)
        label->setGeometry(QRect(QPoint(std::max(limit, rect.right() + 1 - needed), rect.top()), rect.bottomRight()));
    else
        label->setGeometry(QRect(rect.topLeft(), QPoint(std::min(limit, rect.left() + needed) - 1, rect.bottom())));
}

CUpdateQueryPage::CUpdateQueryPage()
    : CPropertyPage(131, 309, 182)
    , m_strPrompt(LoadString(IDS_SELECT_OPERATION))
{
    auto* heading = PlaceControl(
        MakeStatic(this, "The RQ880 adapter currently has the following versions of software installed:"), 0, 7, 7,
        241, 8);
    PlaceControl(MakeStatic(this, "Boot ROM Version:", Qt::AlignRight), kInstalledBootRomLabel, 28, 18, 62, 8);
    PlaceControl(MakeStatic(this, ""), kInstalledBootRom, 95, 18, 43, 8);
    PlaceControl(MakeStatic(this, "Firmware Version:", Qt::AlignRight), kInstalledFirmwareLabel, 144, 18, 56, 8);
    PlaceControl(MakeStatic(this, ""), kInstalledFirmware, 205, 18, 39, 8);
    PlaceControl(MakeStatic(this, "Select one of the following operations:"), kPrompt, 7, 35, 290, 8);
    PlaceControl(MakeFrame(this), 0, 7, 49, 295, 38);
    PlaceControl(MakeFrame(this), 0, 7, 91, 295, 38);
    PlaceControl(MakeFrame(this), 0, 7, 135, 295, 40);
    auto* update = PlaceControl(MakeOption(this, "Update "), kUpdateOption, 11, 49, 41, 8);
    auto* backup = PlaceControl(MakeOption(this, "Backup"), kBackupOption, 11, 91, 39, 8);
    auto* restore = PlaceControl(MakeOption(this, "Restore "), kRestoreOption, 11, 134, 43, 8);
    PlaceControl(MakeStatic(this, "Update the adapter with the following versions of system software:"),
                 kPackageHeading, 20, 60, 277, 10);
    PlaceControl(MakeStatic(this, "Boot ROM Version:", Qt::AlignRight), kPackageBootRomLabel, 28, 72, 62, 8);
    PlaceControl(MakeStatic(this, ""), kPackageBootRom, 95, 72, 46, 8);
    PlaceControl(MakeStatic(this, "Firmware Version:", Qt::AlignRight), kPackageFirmwareLabel, 144, 72, 56, 8);
    PlaceControl(MakeStatic(this, ""), kPackageFirmware, 205, 72, 39, 8);
    PlaceControl(MakeStatic(this, "Backup the adapter's existing run-time firmware."), 0, 20, 101, 277, 9);
    PlaceControl(MakeStatic(this, "Backup File:", Qt::AlignRight), kBackupLabel, 27, 114, 40, 8);
    auto* backupEdit = PlaceControl(new QLineEdit(this), kBackupEdit, 70, 112, 174, 12);
    auto* backupBrowse = PlaceControl(new QPushButton(QStringLiteral("Browse..."), this), kBackupBrowse, 247, 111, 50,
                                      14);
    PlaceControl(MakeStatic(this, "Reinstall a previous version of the system software onto the adapter."), 0, 20, 145,
                 277, 9);
    PlaceControl(MakeStatic(this, "Restore File:", Qt::AlignRight), kRestoreLabel, 28, 160, 40, 8);
    auto* restoreEdit = PlaceControl(new QLineEdit(this), kRestoreEdit, 70, 158, 174, 12);
    auto* restoreBrowse = PlaceControl(new QPushButton(QStringLiteral("Browse..."), this), kRestoreBrowse, 247, 157,
                                       50, 14);

    // Room for the labels' texts in a wider font: the heading may run to the
    // page's right margin, the right-aligned labels left up to the frame or
    // up to the version text before them (a few characters, "Unknown" at
    // most). The package's boot ROM version gets the width of the installed
    // one, so that both "Firmware Version:" labels have the same room.
    PlaceControl(GetDlgItem(kPackageBootRom), kPackageBootRom, 95, 72, 43, 8);
    WidenToFit(heading, 302);
    for (const int id : {kInstalledBootRomLabel, kPackageBootRomLabel, kBackupLabel, kRestoreLabel})
        WidenToFit(qobject_cast<QLabel*>(GetDlgItem(id)), 11);
    for (const int id : {kInstalledFirmwareLabel, kPackageFirmwareLabel})
        WidenToFit(qobject_cast<QLabel*>(GetDlgItem(id)), 138);

    connect(restoreBrowse, &QPushButton::clicked, this, [this] { OnBrowseRestore(); });
    connect(backupBrowse, &QPushButton::clicked, this, [this] { OnBrowseBackup(); });
    connect(update, &QRadioButton::clicked, this, [this] { OnUpdateOption(); });
    connect(restore, &QRadioButton::clicked, this, [this] { OnRestoreOption(); });
    connect(backup, &QRadioButton::clicked, this, [this] { OnBackupOption(); });
    connect(backupEdit, &QLineEdit::textChanged, this, [this] { OnChangeFileName(); });
    connect(restoreEdit, &QLineEdit::textChanged, this, [this] { OnChangeFileName(); });
}

CUpdateQueryPage::~CUpdateQueryPage() = default;

void CUpdateQueryPage::SetSessionAccount(const std::string& adapter, const std::string& user,
                                         const std::string& password)
{
    m_strSessionAdapter = adapter;
    m_strSessionUser = user;
    m_strSessionPassword = password;
}

void CUpdateQueryPage::DoDataExchange(bool save)
{
    const bool filling = m_bFilling;
    m_bFilling = !save;
    DDX_Text(save, kRestoreEdit, m_strRestoreFile);
    DDX_Radio(save, kUpdateOption, m_nOperation);
    DDX_Text(save, kInstalledBootRom, m_strInstalledBootRom);
    DDX_Text(save, kInstalledFirmware, m_strInstalledFirmware);
    DDX_Text(save, kPrompt, m_strPrompt);
    DDX_Text(save, kBackupEdit, m_strBackupFile);
    DDX_Text(save, kPackageBootRom, m_strPackageBootRom);
    DDX_Text(save, kPackageFirmware, m_strPackageFirmware);
    m_bFilling = filling;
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
    m_strPackageBootRom = m_verPackageBootRom.Format();
    m_strPackageFirmware = m_verPackageFirmware.Format();
    m_strInstalledBootRom = m_verInstalledBootRom.Format();
    m_strInstalledFirmware = m_verInstalledFirmware.Format();

    const bool updateAvailable = m_verPackageBootRom.Compare(m_verInstalledBootRom) < Same ||
                                 m_verPackageFirmware.Compare(m_verInstalledFirmware) < Same;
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

    UpdateData(false);
    GetSheet()->PostWizardButtons(ButtonsForOperation());
    return CPropertyPage::OnSetActive();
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

void CUpdateQueryPage::OnChangeFileName()
{
    // An edit filled from its field reports the change in the middle of the
    // exchange, while other controls still show old values: the buttons
    // then follow the fields, which are what is being shown.
    if (m_bFilling)
        GetSheet()->PostWizardButtons(ButtonsForOperation());
    else
        UpdateButtons();
}

void CUpdateQueryPage::OnBrowseRestore()
{
    UpdateData(true);
    FilePrompt prompt;
    prompt.owner = GetSheet();
    prompt.kind = FileDialogKind::Open;
    prompt.defaultSuffix = kArchiveSuffix;
    prompt.initialName = kArchiveInitialName;
    if (const std::optional<std::string> chosen = AskFileName(prompt))
    {
        GetSheet()->PostWizardButtons(CPropertySheet::WizardBack | CPropertySheet::WizardNext);
        m_strRestoreFile = *chosen;
        UpdateData(false);
    }
}

void CUpdateQueryPage::OnBrowseBackup()
{
    UpdateData(true);
    FilePrompt prompt;
    prompt.owner = GetSheet();
    prompt.kind = FileDialogKind::SaveAs;
    prompt.defaultSuffix = kArchiveSuffix;
    prompt.initialName = kArchiveInitialName;
    if (const std::optional<std::string> chosen = AskFileName(prompt))
    {
        GetSheet()->PostWizardButtons(CPropertySheet::WizardBack | CPropertySheet::WizardNext);
        m_strBackupFile = *chosen;
        UpdateData(false);
    }
}

int CUpdateQueryPage::OnWizardNext()
{
    UpdateData(true);
    CWizSheet* sheet = CWizSheet::FromPage(*this);
    if (!sheet)
        return -1;
    CUpdatePage& updatePage = sheet->GetUpdatePage();

    switch (m_nOperation)
    {
    case OperationUpdate:
        updatePage.m_bFromPackage = true;
        sheet->SetSessionAccounts();
        sheet->ArrangePagesForOperation(true);
        return 0;

    case OperationBackup:
    {
        const bool complete = RunBackup();
        sheet->ArrangePagesForOperation(false);
        if (complete)
            sheet->GetFinalPage().AddResultLine(IDS_RESULT_BACKUP);
        return 0;
    }

    case OperationRestore:
    {
        if (::access(m_strRestoreFile.c_str(), R_OK) != 0)
        {
            ShowErrorMessage(IDS_RESTORE_NO_ACCESS);
            return -1;
        }
        updatePage.m_bFromPackage = false;
        updatePage.SetRestorePath(m_strRestoreFile);
        sheet->SetSessionAccounts();
        sheet->ArrangePagesForOperation(true);

        // The archive is tried out only in a working folder of our own
        // making: without an update package the update page has none yet,
        // and the archive must never land in whatever folder is current.
        std::string folder = updatePage.GetWorkFolder();
        if (folder.empty())
        {
            folder = CreateWorkFolder();
            updatePage.SetWorkFolder(folder);
        }
        const int unpacked = ExtractArchive(m_strRestoreFile, folder);
        RemoveWorkFolder(folder);
        if (unpacked != 0)
        {
            ShowErrorMessage(IDS_RESTORE_INVALID);
            return -1;
        }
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
    const bool complete = CFirmwareProcedures({m_strSessionAdapter, m_strSessionUser, m_strSessionPassword},
                                              m_pProgress.get())
                              .BackupAdapter(m_strBackupFile, true);
    m_pProgress.reset();
    return complete;
}

void CUpdateQueryPage::OnCancel()
{
    if (CWizSheet* sheet = CWizSheet::FromPage(*this))
        RemoveWorkFolder(sheet->GetUpdatePage().GetWorkFolder());
    CPropertyPage::OnCancel();
}
