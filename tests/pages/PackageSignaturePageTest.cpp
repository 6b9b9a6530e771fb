// The update package's signature in the wizard: what the operation page says
// of a package signed by a trusted key and of a refused one, that a refused
// package offers no update and is never unpacked, and that nothing reaches
// the adapter from it. The keys are made here (tests/files/SigningKeyring)
// and trusted through the user's keys folder, $XDG_DATA_HOME/rq880/keys.
#include "pages/ControlIds.h"
#include "tests/files/SigningKeyring.h"
#include "tests/pages/AccessTestSupport.h"
#include "tests/support/ScopedEnvironment.h"

#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <memory>

namespace fs = std::filesystem;

using namespace control_ids;

namespace
{
constexpr char kVendor[] = "RQ880 Test Vendor <vendor@example.org>";
constexpr char kStranger[] = "Stranger <stranger@example.org>";

// The keys, made once for the suite: the vendor's is trusted, the
// stranger's is not.
struct Keys
{
    SigningKeyring publisher;
    TempFolder dataHome;
    std::string vendor = publisher.MakeKey(kVendor);
    std::string stranger = publisher.MakeKey(kStranger);

    Keys()
    {
        fs::create_directories(dataHome.Path() / "rq880" / "keys");
        publisher.Export(vendor, dataHome.Path() / "rq880" / "keys" / "vendor.asc", true);
    }
};

class PackageSignaturePageTest : public WizardPagesTest
{
public:
    static void SetUpTestSuite() { s_keys = std::make_unique<Keys>(); }
    static void TearDownTestSuite() { s_keys.reset(); }

protected:
    static std::unique_ptr<Keys> s_keys;

    // The package beside the program, signed by `signer` (none: unsigned).
    fs::path WriteSignedPackage(const std::string& signer)
    {
        WritePackage("v1.10.zip", {{"bootrom.txt", "1.10"}, {"version.txt", "1.10"}, {"QRB.o", "new firmware"}});
        const fs::path package = program.Path() / "v1.10.zip";
        fs::remove(package.string() + ".sig");
        if (!signer.empty())
            s_keys->publisher.Sign(signer, package, package.string() + ".sig", false);
        return package;
    }

    // Verify Connection against the adapter, then Next to the operation page.
    void VerifyAndGoOn()
    {
        ShowPage(kAccessPageIndex);
        SetText(Access(), kNameEdit, adapter->Address());
        SetText(Access(), kPasswordEdit, "secret");
        ClickControl(Access(), kVerifyButton);
        ASSERT_EQ(recorder.Texts(), std::vector<std::string>{LoadString(IDS_VERIFIED)});
        recorder.Clear();
        ASSERT_TRUE(Next());
        ASSERT_EQ(sheet->GetActivePage(), &Selection());
    }

    std::string SignatureShown()
    {
        auto* line = qobject_cast<QLabel*>(Control(Selection(), kPackageSignature));
        return line ? line->text().toStdString() : std::string();
    }

    std::string SignatureToolTip() { return Control(Selection(), kPackageSignature)->toolTip().toStdString(); }

    bool UpdateOffered() { return Control(Selection(), kUpdateOption)->isEnabled(); }

    // The adapter saw anything beyond the verification's login with the
    // administrator's account: the session account, an upload, a SITE
    // command other than the verification's version query.
    std::vector<std::string> BeyondTheVerification()
    {
        std::vector<std::string> beyond;
        for (const std::string& line : adapter->Commands())
        {
            std::string command = line.substr(line.find(' ') + 1);
            std::transform(command.begin(), command.end(), command.begin(), ::tolower);
            if (command.starts_with("user jtv_ghi") || command.starts_with("stor") ||
                (command.starts_with("site") && !command.starts_with("site version")))
                beyond.push_back(line);
        }
        return beyond;
    }

    ScopedEnvironment m_dataHome{"XDG_DATA_HOME", s_keys->dataHome.Str()};
    ScopedEnvironment m_required{"RQ880_REQUIRE_SIGNATURE", std::nullopt};
};

std::unique_ptr<Keys> PackageSignaturePageTest::s_keys;

TEST_F(PackageSignaturePageTest, TheOperationPageSaysWhoSignedThePackageOrWhyItIsRefused)
{
    SimulatedAdapterOptions options;
    options.adminPassword = "secret";
    StartAdapter(AdapterFiles("1.02"), options);

    struct Row
    {
        const char* name;
        std::string signer;   // empty: unsigned
        bool required;        // RQ880_REQUIRE_SIGNATURE=1
        std::string shown;    // the operation page's line
        bool offered;         // Update can be chosen
    };
    const Row rows[] = {
        {"signed by the trusted key", s_keys->vendor, false,
         std::string("Signed by ") + kVendor + ", fingerprint " + s_keys->vendor + ".", true},
        {"signed by a key that is not trusted", s_keys->stranger, false,
         "Refused: signed by a key that is not trusted (fingerprint " + s_keys->stranger + ").", false},
        {"unsigned", "", false, LoadString(IDS_SIGNATURE_UNSIGNED), true},
        {"unsigned, a signature required", "", true, LoadString(IDS_SIGNATURE_UNSIGNED_REQUIRED), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NewSheet();
        recorder.Clear();
        const ScopedEnvironment required("RQ880_REQUIRE_SIGNATURE",
                                         row.required ? std::optional<std::string>("1") : std::nullopt);
        WriteSignedPackage(row.signer);
        const std::size_t verification = adapter->Commands().size();
        VerifyAndGoOn();

        EXPECT_EQ(SignatureShown(), row.shown);
        EXPECT_EQ(SignatureToolTip().size(), std::string("SHA-256 of the update package: ").size() + 64)
            << SignatureToolTip();
        EXPECT_EQ(UpdateOffered(), row.offered);
        EXPECT_TRUE(recorder.Messages().empty()) << "the page tells it, no box";
        if (row.offered)
        {
            EXPECT_EQ(Model().packageFirmware.Format(), "1.10 ");
            EXPECT_TRUE(Selection().GetDlgItem(kPackageFirmware)->isEnabled());
        }
        else
        {
            // Not unpacked: no working folder was ever made for it, its
            // versions are unknown, and the user is left Backup and Restore.
            EXPECT_EQ(Model().workFolder, "");
            EXPECT_EQ(Model().packagePath, "");
            EXPECT_EQ(Model().packageFirmware.Format(), "Unknown");
            EXPECT_TRUE(qobject_cast<QRadioButton*>(Control(Selection(), kBackupOption))->isChecked());
            EXPECT_FALSE(TryClick(Selection(), kUpdateOption));
            // Next goes no further than a backup would: without a file it
            // cannot be pressed.
            EXPECT_FALSE(NextUsable());
        }
        EXPECT_EQ(BeyondTheVerification(), std::vector<std::string>{});
        EXPECT_GT(adapter->Commands().size(), verification) << "the verification logged in";
        ClickSheet(CPropertySheet::IdCancel);
    }
}

// A package refused on the way back: the signed package the access page saw
// is replaced by one signed by a stranger before Update goes on. The update
// page checks it again, says why it is refused, and unpacks nothing.
TEST_F(PackageSignaturePageTest, APackageReplacedAfterTheCheckIsRefusedByTheUpdatePage)
{
    SimulatedAdapterOptions options;
    options.adminPassword = "secret";
    StartAdapter(AdapterFiles("1.02"), options);
    const fs::path package = WriteSignedPackage(s_keys->vendor);
    VerifyAndGoOn();
    ASSERT_TRUE(UpdateOffered());

    WriteSignedPackage(s_keys->stranger);
    ClickControl(Selection(), kUpdateOption);
    ASSERT_TRUE(Next());

    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{LoadString(IDS_PACKAGE_REFUSED)});
    const std::string why = package.string() + ": Refused: signed by a key that is not trusted (fingerprint " +
                            s_keys->stranger + ").";
    ASSERT_EQ(recorder.FullTexts().size(), 1u);
    EXPECT_NE(recorder.FullTexts()[0].find(why), std::string::npos) << recorder.FullTexts()[0];
    EXPECT_EQ(Model().workFolder, "");
    EXPECT_EQ(WorkFolders(), std::vector<std::string>{});
    EXPECT_EQ(BeyondTheVerification(), std::vector<std::string>{});
    ClickSheet(CPropertySheet::IdCancel);
}
} // namespace
