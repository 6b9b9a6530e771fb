#include "pages/AdapterAccessPage.h"

#include "files/PrintableText.h"
#include "files/UpdatePackage.h"
#include "files/WorkFolder.h"
#include "pages/ControlIds.h"
#include "pages/PageKit.h"
#include "pages/WizardModel.h"
#include "pages/WizardProgress.h"
#include "pages/WizardPrompts.h"
#include "procedures/AdapterVerification.h"
#include "procedures/FailureMessages.h"
#include "procedures/PackageCheck.h"
#include "procedures/PackageVersions.h"
#include "procedures/UnpackedArchive.h"
#include "res/StringTable.h"
#include "ui/MessageBoxes.h"
#include "ui/OperationThread.h"
#include "ui/ProgressWindow.h"
#include "ui/PropertySheet.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <optional>

using namespace control_ids;

CAdapterAccessPage::CAdapterAccessPage(WizardModel& model)
    : CPropertyPage(132, 308, 182)
    , m_model(model)
{
}

void CAdapterAccessPage::CreateControls()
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

    connect(name, &QLineEdit::textChanged, this, [this] { OnChangeAccessField(kNameEdit); });
    connect(password, &QLineEdit::textChanged, this, [this] { OnChangeAccessField(kPasswordEdit); });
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
    DDX_Text(save, kPasswordEdit, m_strAdminPassword);
    DDX_Text(save, kNameEdit, m_model.adapter);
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
        verify->setEnabled(!m_model.adapter.empty());
}

void CAdapterAccessPage::OnChangeAccessField(int id)
{
    // Only the edit that changed is read: one filled by the program reports
    // its change while the other may not show its field yet.
    if (id == kNameEdit)
        DDX_Text(true, kNameEdit, m_model.adapter);
    else
        DDX_Text(true, kPasswordEdit, m_strAdminPassword);
    m_bVerified = false;
    UpdateButtons();
}

void CAdapterAccessPage::OnVerifyConnection()
{
    auto window = std::make_unique<CProgressWindow>(GetSheet(), "Verifying the Connection", false);
    window->BeginModal("Progress", false);
    window->SetMessage("Establishing Connection.");
    window->UpdateWindow();

    CWizardProgress progress(*window);
    CWizardPrompts prompts(GetSheet());
    // The fields cannot change meanwhile (the wizard is disabled), but the
    // worker gets copies all the same.
    std::optional<Result<InstalledVersions>> verifiedOnWorker;
    RunOffGuiThread(*window, [&, adapter = m_model.adapter, password = m_strAdminPassword] {
        verifiedOnWorker = VerifyAdapter(adapter, password, progress, prompts);
    });
    const Result<InstalledVersions>& verified = *verifiedOnWorker;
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
    m_model.installedBootRom = installed.bootRom;
    m_model.installedFirmware = installed.firmware;
    m_model.unfinishedUpdate = installed.unfinished.has_value();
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
    std::string package;
    if (!::FindUpdatePackage(package))
    {
        ShowErrorMessage(IDS_NO_PACKAGE);
        return 0;
    }
    // The signature first: a refused package is never unpacked, and the
    // operation page says why it offers no update.
    const PackageCheck check = CheckUpdatePackage(package, false);
    m_model.TakePackageCheck(check);
    if (!check.Allowed())
        return 0;

    std::string folder = m_model.workFolder;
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
        m_model.packagePath = package;
        m_model.workFolder = folder;
    }
    const PackageVersions versions = ReadPackageVersions(folder, unpacked);
    RemoveWorkFolder(folder);
    if (versions.Offered())
    {
        m_model.packageBootRom = *versions.bootRom;
        m_model.packageFirmware = *versions.firmware;
        m_model.packageOffered = true;
    }
    return 0;
}
