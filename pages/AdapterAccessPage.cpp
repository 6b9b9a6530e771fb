#include "pages/AdapterAccessPage.h"

#include "adapter/AdapterFtpConnection.h"
#include "app/MessageBoxes.h"
#include "app/ProgressWindow.h"
#include "app/WizSheet.h"
#include "files/BackupArchive.h"
#include "files/UpdatePackage.h"
#include "files/WorkFolder.h"
#include "pages/ConnectAdapter.h"
#include "pages/ControlIds.h"
#include "platform/PropertySheet.h"
#include "res/StringTable.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

using namespace control_ids;

namespace
{

constexpr char kAdminUser[] = "rq880";

QLabel* MakeStatic(QWidget* page, const char* text)
{
    auto* label = new QLabel(QString::fromLatin1(text), page);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// A frame whose title sits on its top line, half a text line below the
// top of its rectangle, as dialog templates lay group boxes out.
QGroupBox* MakeGroupBox(QWidget* page, const char* title)
{
    auto* box = new QGroupBox(QString::fromLatin1(title), page);
    const int halfLine = QFontMetrics(box->font()).height() / 2;
    box->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                                      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                                      " left: %2px; padding: 0px; }")
                           .arg(halfLine)
                           .arg(halfLine));
    return box;
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The package's files are named without regard to letter case, as on the
// system the packages are made on: "BOOTROM.TXT" is the boot ROM's version
// file too. An exact match wins over one that differs in case.
std::string FileInFolder(const std::string& folder, const std::string& name)
{
    const std::string exact = folder + "/" + name;
    std::error_code ec;
    if (fs::exists(exact, ec))
        return exact;
    std::string found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string entry = it->path().filename().string();
        if (SameIgnoringCase(entry, name) && (found.empty() || entry < fs::path(found).filename().string()))
            found = it->path().string();
    }
    return found.empty() ? exact : found;
}
} // namespace

CAdapterAccessPage::CAdapterAccessPage()
    : CPropertyPage(132, 308, 182)
{
    PlaceControl(MakeStatic(this, "Enter the name or IP address of the RQ880 Adapter that is to be updated and the "
                                  "password for the administrators account. "),
                 0, 7, 14, 289, 20);
    PlaceControl(MakeGroupBox(this, " Adapter "), 0, 7, 62, 294, 64);
    PlaceControl(MakeStatic(this, "Name:"), 0, 36, 76, 22, 8);
    auto* name = PlaceControl(new QLineEdit(this), kNameEdit, 64, 74, 232, 12);
    PlaceControl(MakeStatic(this, "Password"), 0, 26, 93, 32, 8);
    auto* password = PlaceControl(new QLineEdit(this), kPasswordEdit, 64, 91, 232, 12);
    password->setEchoMode(QLineEdit::Password);
    auto* verify = PlaceControl(new QPushButton(QStringLiteral("Verify Connection"), this), kVerifyButton, 226, 108,
                                70, 14);
    verify->setEnabled(false);

    connect(name, &QLineEdit::textChanged, this, [this] { OnChangeAccessField(); });
    connect(password, &QLineEdit::textChanged, this, [this] { OnChangeAccessField(); });
    connect(verify, &QPushButton::clicked, this, [this] { OnVerifyConnection(); });
}

CAdapterAccessPage::~CAdapterAccessPage() = default;

void CAdapterAccessPage::DoDataExchange(bool save)
{
    // A field changed by the program and written into its edit makes that
    // edit report a change; the field, not the other edit, is then what
    // counts (see OnChangeAccessField).
    const bool filling = m_bFilling;
    m_bFilling = !save;
    DDX_Text(save, kPasswordEdit, m_strAdminPassword);
    DDX_Text(save, kNameEdit, m_strAdapterName);
    m_bFilling = filling;
}

bool CAdapterAccessPage::OnSetActive()
{
    UpdateButtons();
    return CPropertyPage::OnSetActive();
}

void CAdapterAccessPage::UpdateButtons()
{
    GetSheet()->PostWizardButtons(m_bVerified ? CPropertySheet::WizardBack | CPropertySheet::WizardNext
                                              : CPropertySheet::WizardBack);
    if (QWidget* verify = GetDlgItem(kVerifyButton))
        verify->setEnabled(!m_strAdapterName.empty());
}

void CAdapterAccessPage::OnChangeAccessField()
{
    if (!m_bFilling)
        UpdateData(true);
    m_bVerified = false;
    UpdateButtons();
}

void CAdapterAccessPage::OnVerifyConnection()
{
    CWizSheet* sheet = CWizSheet::FromPage(*this);
    auto progress = std::make_unique<CProgressWindow>(GetSheet(), "Verifying the Connection", false);
    progress->SetProgressRange(0, 5, 1);
    progress->BeginModal("Progress", false);
    progress->Advance();
    progress->SetMessage("Establishing Connection.");
    progress->UpdateWindow();

    // Declared after the window, so it goes first: the window outlives the
    // login on every way out.
    CAdapterFtpConnection connection;
    if (const unsigned failure = ConnectAdapter(connection, m_strAdapterName, kAdminUser, m_strAdminPassword))
    {
        ShowErrorMessage(failure);
        return;
    }
    progress->Advance();
    const CVersion firmware = connection.QueryFirmwareVersion();
    progress->Advance();
    const CVersion bootRom = connection.QueryBootRomVersion();
    progress->Advance();
    connection.Close();
    progress->Advance();

    ShowInfoMessage(IDS_VERIFIED);

    if (sheet)
    {
        sheet->GetUpdateQueryPage().m_verInstalledBootRom = bootRom;
        sheet->GetUpdateQueryPage().m_verInstalledFirmware = firmware;
    }
    GetSheet()->PostWizardButtons(CPropertySheet::WizardBack | CPropertySheet::WizardNext);
    m_bVerified = true;
}

int CAdapterAccessPage::OnWizardNext()
{
    CWizSheet* sheet = CWizSheet::FromPage(*this);
    if (!sheet)
        return 0;
    sheet->SetSessionAccounts();

    std::string package;
    if (!FindUpdatePackage(package))
    {
        ShowErrorMessage(IDS_NO_PACKAGE);
        return 0;
    }

    CUpdatePage& updatePage = sheet->GetUpdatePage();
    std::string folder = updatePage.GetWorkFolder();
    // A package with a member that cannot be unpacked still yields its
    // version files, but an update from it would format the adapter and
    // install only part of the firmware: it offers no versions at all.
    bool unpacked = true;
    if (folder.empty())
    {
        folder = CreateWorkFolder();
        unpacked = ExtractArchive(package, folder) == 0;
        updatePage.SetPackagePath(package);
        updatePage.SetWorkFolder(folder);
    }

    const std::optional<CVersion> bootRom = ReadVersionFile(FileInFolder(folder, "bootrom.txt"));
    const std::optional<CVersion> firmware = ReadVersionFile(FileInFolder(folder, "version.txt"));
    RemoveWorkFolder(updatePage.GetWorkFolder());

    if (unpacked && bootRom && firmware)
    {
        sheet->GetUpdateQueryPage().m_verPackageBootRom = *bootRom;
        sheet->GetUpdateQueryPage().m_verPackageFirmware = *firmware;
    }
    return 0;
}

bool CAdapterAccessPage::FindUpdatePackage(std::string& path)
{
    return ::FindUpdatePackage(path);
}

std::optional<CVersion> CAdapterAccessPage::ReadVersionFile(const std::string& path)
{
    return ::ReadVersionFile(m_versionFile, path);
}

std::optional<std::string_view> CAdapterAccessPage::MapFileForReading(const std::string& path)
{
    return m_versionFile.MapFileForReading(path);
}

void CAdapterAccessPage::UnmapFile(std::optional<std::string_view> view)
{
    m_versionFile.UnmapFile(view);
}
