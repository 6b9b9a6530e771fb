#include "pages/UpdatePage.h"

#include "files/WorkFolder.h"
#include "pages/ControlIds.h"
#include "pages/PageKit.h"
#include "pages/WizardModel.h"
#include "pages/WizardProgress.h"
#include "pages/WizardPrompts.h"
#include "procedures/FirmwareProcedures.h"
#include "procedures/FailureMessages.h"
#include "procedures/PackageCheck.h"
#include "procedures/UnpackedArchive.h"
#include "procedures/UpdateRun.h"
#include "res/StringTable.h"
#include "ui/MessageBoxes.h"
#include "ui/OperationThread.h"
#include "ui/ProgressWindow.h"
#include "ui/PropertySheet.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <initializer_list>

using namespace control_ids;

namespace
{
constexpr int kNoId = 0;
// Edges, in dialog units, that widened texts stay within.
constexpr int kRightMargin = 302;
constexpr int kFrameInside = 11;
} // namespace

CUpdatePage::CUpdatePage(WizardModel& model)
    : CPropertyPage(139, 309, 183)
    , m_model(model)
{
}

void CUpdatePage::CreateControls()
{
    auto* heading =
        PlaceControl(MakeStatic(this, "Select one or more of the following options:", Qt::AlignLeft, false), kNoId, 7, 7, 136, 8);
    auto* bootRom = PlaceControl(new QCheckBox(QStringLiteral("Update Boot ROM")), kBootRomBox, 14, 40, 75, 10);
    auto* firmware =
        PlaceControl(new QCheckBox(QStringLiteral("Update Runtime Firmware")), kFirmwareBox, 14, 61, 99, 10);
    PlaceControl(MakeFrame(this), kNoId, 7, 83, 295, 41);
    auto* backup = PlaceControl(new QCheckBox(QStringLiteral("Backup ")), kBackupBox, 14, 82, 43, 10);
    // The box sits on the frame's top line and hides that stretch of it.
    backup->setAutoFillBackground(true);
    auto* description =
        PlaceControl(MakeStatic(this, "Backup the adapter's existing run-time firmware.", Qt::AlignLeft, false), kNoId, 20, 93, 274, 8);
    auto* backupLabel = PlaceControl(MakeStatic(this, "Backup File:", Qt::AlignRight, false), kBackupFileLabel, 29, 108, 40, 8);
    auto* backupFile = PlaceControl(new QLineEdit, kBackupFileEdit, 71, 106, 176, 12);
    auto* browse = PlaceControl(new QPushButton(QStringLiteral("Browse...")), kBrowseButton, 250, 105, 50, 14);
    browse->setAutoDefault(false);

    // Texts may run up to the page's right margin, the label before the
    // file name left up to the frame's inside.
    for (QWidget* control : std::initializer_list<QWidget*>{heading, description, bootRom, firmware, backup})
        WidenToFit(*this, control, kRightMargin);
    WidenToFit(*this, backupLabel, kFrameInside);

    NameAfterLabel(backupFile, backupLabel);
    ShowWholeTextAsToolTip(backupFile);

    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(backupFile, &QLineEdit::textChanged, this, [this] { OnOptionChanged(); });
    // Toggled, not clicked: a box ticked by an assistive tool counts as well.
    for (QCheckBox* box : {backup, bootRom, firmware})
        connect(box, &QCheckBox::toggled, this, [this] { OnOptionChanged(); });
}

CUpdatePage::~CUpdatePage() = default;

void CUpdatePage::DoDataExchange(bool save)
{
    DDX_Text(save, kBackupFileEdit, m_strBackupFile);
    DDX_Check(save, kBackupBox, m_bBackup);
    DDX_Check(save, kBootRomBox, m_bBootRom);
    DDX_Check(save, kFirmwareBox, m_bFirmware);
}

void CUpdatePage::SetButtonText(int id, const char* text)
{
    if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
    {
        button->setText(QString::fromLatin1(text));
        WidenToFit(*this, button, kRightMargin);
    }
}

void CUpdatePage::RefreshControls()
{
    SetButtonText(kBootRomBox, m_model.fromPackage ? "Update Boot ROM" : "Restore Boot ROM");
    SetButtonText(kFirmwareBox, m_model.fromPackage ? "Update Run-Time Firmware" : "Restore Run-Time Firmware");

    const bool bootRomUsable = HasBootRomImage(m_model.workFolder);
    GetDlgItem(kBootRomBox)->setEnabled(bootRomUsable);
    GetDlgItem(kFirmwareBox)->setEnabled(true);

    unsigned buttons = CPropertySheet::WizardBack;
    for (int id : {kBackupFileLabel, kBackupFileEdit, kBrowseButton})
        GetDlgItem(id)->setEnabled(m_bBackup != 0);
    if (m_bBackup)
    {
        if (!m_strBackupFile.empty())
            buttons |= CPropertySheet::WizardNext;
    }
    else if ((m_bBootRom && bootRomUsable) || m_bFirmware)
    {
        // A ticked boot ROM box without an image to burn runs nothing.
        buttons |= CPropertySheet::WizardNext;
    }
    if (CPropertySheet* sheet = GetSheet())
        sheet->PostWizardButtons(buttons);
}

void CUpdatePage::OnOptionChanged()
{
    UpdateData(true);
    RefreshControls();
}

void CUpdatePage::OnBrowse()
{
    BrowseForArchive(*this, nullptr, FileDialogKind::SaveAs, m_strBackupFile);
}

Result<UnpackedArchive> CUpdatePage::UnpackForUpdate()
{
    // The package is checked again as it is now, since it may have been
    // replaced since the access page looked at it: a refused one is not
    // unpacked, and the history names the bytes that were checked.
    if (m_model.fromPackage)
    {
        const PackageCheck check = CheckUpdatePackage(m_model.packagePath, false);
        if (const Result<> verdict = check.Verdict(); !verdict)
            return verdict.error();
        m_model.packageSha256 = check.signature.sha256;
    }
    return UnpackIntoNewWorkFolder(m_model.fromPackage ? m_model.packagePath : m_model.restorePath);
}

bool CUpdatePage::OnSetActive()
{
    if (!m_model.handedOver)
    {
        // Every activation works from a working folder made for it: a name
        // once removed is never taken up again, since by then it may be
        // somebody else's. The archive is unpacked only into a folder of the
        // program's own making, never into an empty path (the current
        // folder): the firmware procedure uploads and deletes what it finds.
        RemoveWorkFolder(m_model.workFolder);
        const Result<UnpackedArchive> unpacked = UnpackForUpdate();
        m_model.workFolder = unpacked ? unpacked->folder : std::string();
        m_model.unpackedWhole = unpacked && unpacked->whole;
        if (!unpacked)
        {
            CWizardPrompts prompts(GetSheet());
            ShowFailure(prompts, unpacked.error());
        }
    }
    m_model.handedOver = false;
    RefreshControls();
    return CPropertyPage::OnSetActive();
}

bool CUpdatePage::OnKillActive()
{
    // Every activation unpacks afresh, so nothing is lost; without this a
    // user who goes back and chooses a backup would leave the unpacked
    // archive beside the program.
    RemoveWorkFolder(m_model.workFolder);
    return CPropertyPage::OnKillActive();
}

int CUpdatePage::OnWizardNext()
{
    UpdateData(true);

    CWizardPrompts prompts(GetSheet());
    if (!prompts.AskYesNo(IDS_CONFIRM_UPDATE))
        return -1;

    try
    {
        RunProcedures();
    }
    catch (...)
    {
        // Nothing of the run may outlive it: the wizard must be usable again
        // and no unpacked firmware may stay beside the program.
        m_pProgress.reset();
        if (CPropertySheet* sheet = GetSheet())
            sheet->setEnabled(true);
        RemoveWorkFolder(m_model.workFolder);
        RefreshControls();
        return -1;
    }
    return CPropertyPage::OnWizardNext();
}

void CUpdatePage::RunProcedures()
{
    m_pProgress = std::make_unique<CProgressWindow>(this, "Update Progress", false);
    m_pProgress->BeginModal("Progress", false);
    m_pProgress->UpdateWindow();

    CWizardProgress progress(*m_pProgress);
    CWizardPrompts prompts(GetSheet());
    const UpdateChoice choice{m_bBackup != 0, m_strBackupFile, m_bBootRom != 0, m_bFirmware != 0,
                              m_model.fromPackage ? "update" : "restore",
                              m_model.fromPackage ? m_model.packagePath : m_model.restorePath,
                              m_model.fromPackage ? m_model.packageSha256 : std::string()};
    UpdateOutcome outcome;
    RunOffGuiThread(*m_pProgress, [&, account = m_model.Session(), workFolder = m_model.workFolder,
                                   unpacked = m_model.unpackedWhole] {
        outcome = RunUpdate(account, choice, workFolder, unpacked, progress, prompts);
    });
    if (outcome.backedUp)
        m_model.AddResultLine(IDS_RESULT_BACKUP);
    if (outcome.bootRomUpdated())
        m_model.AddResultLine(IDS_RESULT_BOOTROM);
    if (outcome.firmwareUpdated())
        m_model.AddResultLine(IDS_RESULT_FIRMWARE);
    m_model.AddNote(DescribeAdapterCheck(outcome.check));
    for (const unsigned id : outcome.notDone)
        m_model.AddNote(LoadString(id));
    // A firmware step that stopped after saving the adapter's setup leaves
    // the way back on the page too, not only in the box the user closed.
    if (!outcome.firmwareUpdated() && !outcome.setupCopy.empty())
        m_model.AddNote(LoadString(IDS_SETUP_COPY_KEPT, {outcome.setupCopy}));

    RemoveWorkFolder(m_model.workFolder);
    m_pProgress.reset();
}

void CUpdatePage::OnCancel()
{
    RemoveWorkFolder(m_model.workFolder);
    CPropertyPage::OnCancel();
}
