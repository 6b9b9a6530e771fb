#include "pages/AdapterAccessPage.h"

#include "files/PrintableText.h"
#include "files/UpdatePackage.h"
#include "files/WorkFolder.h"
#include "pages/ControlIds.h"
#include "pages/IWizardOperations.h"
#include "pages/PageKit.h"
#include "pages/WizardProgress.h"
#include "pages/WizardPrompts.h"
#include "procedures/AdapterVerification.h"
#include "procedures/FailureMessages.h"
#include "procedures/PackageCheck.h"
#include "procedures/PackageVersions.h"
#include "procedures/UnpackedArchive.h"
#include "res/StringTable.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgressWindow.h"
#include "ui/PropertySheet.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace control_ids;

CAdapterAccessPage::CAdapterAccessPage(IWizardOperations& wizard)
    : CPropertyPage(132, 308, 182)
    , m_wizard(wizard)
{
    PlaceControl(MakeStatic(this, "Enter the name or IP address of the RQ880 Adapter that is to be updated and the "
                                  "password for the administrators account. "),
                 0, 7, 14, 289, 20);
    PlaceControl(MakeFrame(this, " Adapter "), 0, 7, 62, 294, 64);
    auto* nameLabel = PlaceControl(MakeStatic(this, "Name:"), 0, 36, 76, 22, 8);
    auto* name = PlaceControl(new QLineEdit(this), kNameEdit, 64, 74, 232, 12);
    auto* passwordLabel = PlaceControl(MakeStatic(this, "Password"), 0, 26, 93, 32, 8);
    auto* password = PlaceControl(new QLineEdit(this), kPasswordEdit, 64, 91, 232, 12);
    password->setEchoMode(QLineEdit::Password);
    auto* verify = PlaceControl(new QPushButton(QStringLiteral("Verify Connection"), this), kVerifyButton, 226, 108,
                                70, 14);
    verify->setEnabled(false);
    NameAfterLabel(name, nameLabel);
    NameAfterLabel(password, passwordLabel);

    connect(name, &QLineEdit::textChanged, this, [this] { OnChangeAccessField(); });
    connect(password, &QLineEdit::textChanged, this, [this] { OnChangeAccessField(); });
    connect(verify, &QPushButton::clicked, this, [this] { OnVerifyConnection(); });
    // Return in either field verifies while nothing is verified yet (Next,
    // the wizard's default button, is not offered then), and goes on to the
    // next page once Next is.
    for (QLineEdit* edit : {name, password})
        connect(edit, &QLineEdit::returnPressed, this, [this] { OnReturnInField(); });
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
    auto window = std::make_unique<CProgressWindow>(GetSheet(), "Verifying the Connection", false);
    window->SetProgressRange(0, 5, 1);
    window->BeginModal("Progress", false);
    window->Advance();
    window->SetMessage("Establishing Connection.");
    window->UpdateWindow();

    CWizardProgress progress(*window);
    CWizardPrompts prompts(GetSheet());
    const Result<InstalledVersions> verified = VerifyAdapter(m_strAdapterName, m_strAdminPassword, progress, prompts);
    if (!verified)
    {
        ShowFailure(prompts, verified.error());
        // Back in the wizard, in the field to correct, its text selected:
        // typing replaces it and Return tries again.
        window.reset();
        FocusFieldToCorrect(verified.error());
        return;
    }
    const InstalledVersions& installed = *verified;

    // Shown while the progress window, at 100 %, is still on screen.
    // An update of this adapter that did not finish is said at once: the
    // next update or restore finishes it.
    ShowInfoMessage(IDS_VERIFIED, installed.unfinished
                                      ? PrintableText(DescribeUnfinishedUpdate(*installed.unfinished), LineBreaks::Kept)
                                      : std::string());
    m_wizard.SetInstalledVersions(installed.bootRom, installed.firmware, installed.unfinished.has_value());
    GetSheet()->PostWizardButtons(CPropertySheet::WizardBack | CPropertySheet::WizardNext);
    m_bVerified = true;
}

void CAdapterAccessPage::OnReturnInField()
{
    QWidget* verify = GetDlgItem(kVerifyButton);
    if (!m_bVerified && verify && verify->isEnabled())
        OnVerifyConnection();
}

void CAdapterAccessPage::FocusFieldToCorrect(const Failure& failure)
{
    // The only input the verification refuses is a password that cannot be
    // sent; a name that can be no address is one that does not resolve.
    const bool password = failure.kind == FailureKind::BadPassword || failure.kind == FailureKind::BadInput;
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(password ? kPasswordEdit : kNameEdit));
    if (!edit)
        return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

int CAdapterAccessPage::OnWizardNext()
{
    m_wizard.SetSessionAccounts();

    std::string package;
    if (!FindUpdatePackage(package))
    {
        ShowErrorMessage(IDS_NO_PACKAGE);
        return 0;
    }
    // The signature first: a refused package is never unpacked, and the
    // operation page says why it offers no update.
    const PackageCheck check = CheckUpdatePackage(package, false);
    m_wizard.SetPackageCheck(check);
    if (!check.Allowed())
        return 0;

    std::string folder = m_wizard.GetWorkFolder();
    bool unpacked = true;
    if (folder.empty())
    {
        const Result<UnpackedArchive> unpackedPackage = UnpackIntoNewWorkFolder(package);
        if (!unpackedPackage)
        {
            // Without a folder to unpack into, the package's versions cannot
            // be read: say why, rather than silently offer no update.
            CWizardPrompts prompts(GetSheet());
            ShowFailure(prompts, unpackedPackage.error());
            return 0;
        }
        folder = unpackedPackage->folder;
        unpacked = unpackedPackage->whole;
        m_wizard.SetPackage(package, folder);
    }
    const PackageVersions versions = ReadPackageVersions(folder, unpacked);
    RemoveWorkFolder(folder);
    if (versions.Offered())
        m_wizard.SetPackageVersions(*versions.bootRom, *versions.firmware);
    return 0;
}

bool CAdapterAccessPage::FindUpdatePackage(std::string& path)
{
    return ::FindUpdatePackage(path);
}
