#include "pages/UpdatePage.h"

#include "app/MessageBoxes.h"
#include "app/ProgressWindow.h"
#include "app/WizSheet.h"
#include "files/BackupArchive.h"
#include "files/WorkFolder.h"
#include "pages/ControlIds.h"
#include "pages/FindFileNoCase.h"
#include "pages/FirmwareProcedures.h"
#include "platform/Prompts.h"
#include "res/StringTable.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>

using namespace control_ids;

namespace
{
constexpr int kNoId = 0;
// Edges, in dialog units, that widened texts stay within.
constexpr int kRightMargin = 302;
constexpr int kFrameInside = 11;

QLabel* MakeStatic(const char* text, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* label = new QLabel(QString::fromLatin1(text));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

// An untitled frame whose top line runs half a text line below the top of
// its rectangle: the check box placed there stands in for its title.
QGroupBox* MakeFrame()
{
    auto* box = new QGroupBox;
    const int halfLine = QFontMetrics(box->font()).height() / 2;
    box->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }").arg(halfLine));
    return box;
}
} // namespace

CUpdatePage::CUpdatePage()
    : CPropertyPage(139, 309, 183)
{
    auto* heading =
        PlaceControl(MakeStatic("Select one or more of the following options:"), kNoId, 7, 7, 136, 8);
    auto* bootRom = PlaceControl(new QCheckBox(QStringLiteral("Update Boot ROM")), kBootRomBox, 14, 40, 75, 10);
    auto* firmware =
        PlaceControl(new QCheckBox(QStringLiteral("Update Runtime Firmware")), kFirmwareBox, 14, 61, 99, 10);
    PlaceControl(MakeFrame(), kNoId, 7, 83, 295, 41);
    auto* backup = PlaceControl(new QCheckBox(QStringLiteral("Backup ")), kBackupBox, 14, 82, 43, 10);
    // The box sits on the frame's top line and hides that stretch of it.
    backup->setAutoFillBackground(true);
    auto* description =
        PlaceControl(MakeStatic("Backup the adapter's existing run-time firmware."), kNoId, 20, 93, 274, 8);
    auto* backupLabel = PlaceControl(MakeStatic("Backup File:", Qt::AlignRight), kBackupFileLabel, 29, 108, 40, 8);
    auto* backupFile = PlaceControl(new QLineEdit, kBackupFileEdit, 71, 106, 176, 12);
    auto* browse = PlaceControl(new QPushButton(QStringLiteral("Browse...")), kBrowseButton, 250, 105, 50, 14);
    browse->setAutoDefault(false);

    // Texts may run up to the page's right margin, the label before the
    // file name left up to the frame's inside.
    for (QWidget* control : std::initializer_list<QWidget*>{heading, description, bootRom, firmware, backup})
        WidenToFit(control, kRightMargin);
    WidenToFit(backupLabel, kFrameInside);

    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(backupFile, &QLineEdit::textChanged, this, [this] { OnOptionChanged(); });
    for (QCheckBox* box : {backup, bootRom, firmware})
        connect(box, &QCheckBox::clicked, this, [this] { OnOptionChanged(); });
}

CUpdatePage::~CUpdatePage() = default;

void CUpdatePage::SetSessionAccount(const std::string& adapter, const std::string& user,
                                    const std::string& password)
{
    m_strSessionAdapter = adapter;
    m_strSessionUser = user;
    m_strSessionPassword = password;
}

void CUpdatePage::DoDataExchange(bool save)
{
    DDX_Text(save, kBackupFileEdit, m_strBackupFile);
    DDX_Check(save, kBackupBox, m_bBackup);
    DDX_Check(save, kBootRomBox, m_bBootRom);
    DDX_Check(save, kFirmwareBox, m_bFirmware);
}

bool CUpdatePage::HasBootRomImage() const
{
    return !FindFileNoCase(m_strWorkFolder, "Burnrom").empty();
}

void CUpdatePage::SetButtonText(int id, const char* text)
{
    if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
    {
        button->setText(QString::fromLatin1(text));
        WidenToFit(button, kRightMargin);
    }
}

void CUpdatePage::WidenToFit(QWidget* control, int limitDialogUnits)
{
    // The template's widths were measured for a narrower font than the one
    // the page may get. A control that needs more room takes it on its free
    // side, up to limit (a left edge for a right-aligned label, a right edge
    // otherwise), and keeps the edge its text is aligned to. It never shrinks.
    const QRect rect = control->geometry();
    const int needed = control->sizeHint().width() + 1;
    if (needed <= rect.width())
        return;
    const int limit = MapDialogRect(limitDialogUnits, 0, 0, 0).x();
    const auto* label = qobject_cast<QLabel*>(control);
    if (label && (label->alignment() & Qt::AlignRight))
        control->setGeometry(QRect(QPoint(std::max(limit, rect.right() + 1 - needed), rect.top()), rect.bottomRight()));
    else
        control->setGeometry(QRect(rect.topLeft(), QPoint(std::min(limit, rect.left() + needed) - 1, rect.bottom())));
}

void CUpdatePage::RefreshControls()
{
    SetButtonText(kBootRomBox, m_bFromPackage ? "Update Boot ROM" : "Restore Boot ROM");
    SetButtonText(kFirmwareBox, m_bFromPackage ? "Update Run-Time Firmware" : "Restore Run-Time Firmware");

    const bool bootRomUsable = HasBootRomImage();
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
    FilePrompt prompt;
    prompt.kind = FileDialogKind::SaveAs;
    prompt.defaultSuffix = "zip";
    prompt.initialName = "backup";
    const std::optional<std::string> chosen = AskFileName(prompt);
    if (!chosen)
        return;
    if (CPropertySheet* sheet = GetSheet())
        sheet->PostWizardButtons(CPropertySheet::WizardBack | CPropertySheet::WizardNext);
    m_strBackupFile = *chosen;
    UpdateData(false);
}

bool CUpdatePage::OnSetActive()
{
    // Without an update package nobody made a working folder; the archive
    // is unpacked only into one of the program's own making, never into an
    // empty path (the current folder), since the firmware procedure uploads
    // and deletes what it finds there.
    if (m_strWorkFolder.empty())
        m_strWorkFolder = CreateWorkFolder();
    RemoveWorkFolder(m_strWorkFolder);
    m_bUnpacked = ExtractArchive(m_bFromPackage ? m_strPackagePath : m_strRestorePath, m_strWorkFolder) == 0;
    RefreshControls();
    return CPropertyPage::OnSetActive();
}

bool CUpdatePage::OnKillActive()
{
    // Every activation unpacks afresh, so nothing is lost; without this a
    // user who goes back and chooses a backup would leave the unpacked
    // archive beside the program.
    RemoveWorkFolder(m_strWorkFolder);
    return CPropertyPage::OnKillActive();
}

int CUpdatePage::OnWizardNext()
{
    UpdateData(true);

    MessagePrompt warning;
    warning.owner = GetSheet();
    warning.caption = LoadString(IDS_WIZARD_TITLE);
    warning.text = LoadString(IDS_CONFIRM_UPDATE);
    warning.icon = PromptIcon::Information;
    warning.buttons = PromptButtons::YesNo;
    if (ShowPromptMessage(warning) != PromptAnswer::Yes)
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
        RemoveWorkFolder(m_strWorkFolder);
        RefreshControls();
        return -1;
    }
    return CPropertyPage::OnWizardNext();
}

void CUpdatePage::RunProcedures()
{
    m_pProgress = std::make_unique<CProgressWindow>(this, "Update Progress", false);
    m_pProgress->BeginModal("Progress", false);
    m_pProgress->SetProgressRange(0, 25, 1);
    m_pProgress->UpdateWindow();

    CFinalPage* finalPage = nullptr;
    if (CWizSheet* sheet = CWizSheet::FromPage(*this))
        finalPage = &sheet->GetFinalPage();
    const auto addResult = [finalPage](unsigned id) {
        if (finalPage)
            finalPage->AddResultLine(id);
    };

    const bool bootRom = m_bBootRom && HasBootRomImage();
    if (m_bBackup && BackupAdapter())
        addResult(IDS_RESULT_BACKUP);
    if ((bootRom || m_bFirmware) && !m_bUnpacked)
    {
        // Part of the archive is missing from the working folder: installing
        // from it would leave the adapter with an incomplete system.
        ShowErrorMessage(IDS_FILES_MISSING);
    }
    else if (bootRom || m_bFirmware)
    {
        m_pProgress->SetMessage("Updating the Firmware.");
        m_pProgress->Advance();
        if (bootRom && UpdateBootRom(m_strWorkFolder))
            addResult(IDS_RESULT_BOOTROM);
        if (m_bFirmware && UpdateFirmware(m_strWorkFolder))
            addResult(IDS_RESULT_FIRMWARE);
    }

    RemoveWorkFolder(m_strWorkFolder);
    m_pProgress.reset();
}

void CUpdatePage::OnCancel()
{
    RemoveWorkFolder(m_strWorkFolder);
    CPropertyPage::OnCancel();
}

bool CUpdatePage::BackupAdapter()
{
    CFirmwareProcedures procedures({m_strSessionAdapter, m_strSessionUser, m_strSessionPassword}, m_pProgress.get());
    return procedures.BackupAdapter(m_strBackupFile);
}

bool CUpdatePage::UpdateBootRom(const std::string& folder)
{
    CFirmwareProcedures procedures({m_strSessionAdapter, m_strSessionUser, m_strSessionPassword}, m_pProgress.get());
    return procedures.UpdateBootRom(folder);
}

bool CUpdatePage::UpdateFirmware(const std::string& folder)
{
    CFirmwareProcedures procedures({m_strSessionAdapter, m_strSessionUser, m_strSessionPassword}, m_pProgress.get());
    return procedures.UpdateFirmware(folder);
}
