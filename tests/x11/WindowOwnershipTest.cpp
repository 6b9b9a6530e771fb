// On a real X display with a window manager (see x11_session.py): the
// progress window and the message boxes belong to the wizard, as the window
// manager sees them.
#include "pages/ControlIds.h"
#include "tests/pages/AccessTestSupport.h"
#include "tests/pages/UpdateTestSupport.h"
#include "tests/x11/X11Probe.h"

#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace control_ids;

namespace
{
// What the window manager made of the windows while a message box was up.
struct BoxScene
{
    std::string text;
    std::string progressTitle; // empty: no progress window on screen
    bool boxOwnedBySheet = false;
    bool progressOwnedBySheet = false;
    bool progressViewable = false;
    bool progressAboveSheet = false;
    bool boxAboveSheet = false;
    std::vector<std::string> boxActions;
    std::vector<std::string> progressActions;
    std::optional<MotifHints> boxHints;
    std::optional<MotifHints> progressHints;
};

bool Has(const std::vector<std::string>& actions, const char* action)
{
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// Looks at every message box once it is on screen, and answers it with its
// default button (Yes for a question).
class BoxInspector : public QObject
{
public:
    BoxInspector(QWidget& sheet, std::string progressCaption)
        : sheet(sheet), m_progressCaption(std::move(progressCaption))
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
        m_timer.start();
    }

    std::vector<BoxScene> scenes;

private:
    void Look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == m_answered)
            return;
        m_timer.stop();
        BoxScene scene;
        scene.text = box->text().toStdString();
        const WindowId sheetId = sheet.winId();
        const WindowId boxId = box->winId();
        scene.boxActions = WaitForAllowedActions(boxId);
        scene.boxOwnedBySheet = TransientFor(boxId) == sheetId;
        scene.boxHints = ReadMotifHints(boxId);
        QWidget* progress = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
        {
            if (widget->isVisible() && widget->windowTitle().startsWith(QString::fromStdString(m_progressCaption)))
                progress = widget;
        }
        const std::vector<WindowId> stacking = StackingOrder();
        const auto level = [&](WindowId id) { return std::find(stacking.begin(), stacking.end(), id) - stacking.begin(); };
        scene.boxAboveSheet = level(boxId) > level(sheetId);
        if (progress)
        {
            const WindowId progressId = progress->winId();
            scene.progressTitle = progress->windowTitle().toStdString();
            scene.progressActions = WaitForAllowedActions(progressId);
            scene.progressOwnedBySheet = TransientFor(progressId) == sheetId;
            scene.progressHints = ReadMotifHints(progressId);
            scene.progressViewable = IsViewable(progressId);
            scene.progressAboveSheet =
                level(progressId) < static_cast<long>(stacking.size()) && level(progressId) > level(sheetId);
        }
        scenes.push_back(std::move(scene));
        m_answered = box;
        QAbstractButton* answer = box->button(QMessageBox::Yes);
        if (!answer)
            answer = box->button(QMessageBox::Ok);
        if (answer)
            answer->click();
        m_timer.start();
    }

    QWidget& sheet;
    std::string m_progressCaption;
    QTimer m_timer;
    QPointer<QMessageBox> m_answered;
};

// The window asks for a frame without minimise and maximise buttons, and
// allows neither function.
void ExpectNoMinimiseOrMaximise(const std::optional<MotifHints>& hints, const std::vector<std::string>& actions)
{
    constexpr unsigned long kFunctions = 1, kDecorations = 2;               // flags
    constexpr unsigned long kAll = 1, kMinimize = 8, kMaximize = 16;        // functions
    constexpr unsigned long kDecorAll = 1, kDecorMinimize = 32, kDecorMaximize = 64;
    ASSERT_TRUE(hints.has_value()) << "no _MOTIF_WM_HINTS";
    EXPECT_EQ(hints->flags & (kFunctions | kDecorations), kFunctions | kDecorations);
    EXPECT_EQ(hints->functions & (kAll | kMinimize | kMaximize), 0u) << hints->functions;
    EXPECT_EQ(hints->decorations & (kDecorAll | kDecorMinimize | kDecorMaximize), 0u) << hints->decorations;
    // What openbox grants: no maximising. It lets every dialog be minimised
    // whatever the window asks, and then minimises the wizard with all its
    // dialogs together, so that is not looked at.
    EXPECT_FALSE(actions.empty()) << "the window manager manages the window";
    EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_MAXIMIZE_VERT"));
}

void ExpectOwnedAndPlain(const BoxScene& scene, const std::string& progressTitle)
{
    SCOPED_TRACE(scene.text);
    EXPECT_TRUE(scene.boxOwnedBySheet) << "the box is transient for the wizard";
    EXPECT_TRUE(scene.boxAboveSheet);
    ExpectNoMinimiseOrMaximise(scene.boxHints, scene.boxActions);
    if (progressTitle.empty())
        return;
    EXPECT_EQ(scene.progressTitle, progressTitle);
    EXPECT_TRUE(scene.progressOwnedBySheet) << "the progress window is transient for the wizard";
    EXPECT_TRUE(scene.progressViewable) << "the progress window is on screen";
    EXPECT_TRUE(scene.progressAboveSheet) << "the progress window is above the wizard";
    ExpectNoMinimiseOrMaximise(scene.progressHints, scene.progressActions);
}

class VerificationOwnershipTest : public WizardPagesTest
{
};

TEST_F(VerificationOwnershipTest, TheVerifiedBoxComesOverTheProgressWindowAtItsEnd)
{
    ASSERT_TRUE(IsRealDisplay()) << "run through x11_session.py";
    SimulatedAdapterOptions options;
    options.adminPassword = "secret";
    StartAdapter({{"version.txt", "2.05\r\n"}}, options);
    ShowPage(kAccessPageIndex);
    SetText(Access(), kNameEdit, adapter->Address());
    SetText(Access(), kPasswordEdit, "secret");

    SetPromptHandler(nullptr); // real boxes, answered by the inspector
    BoxInspector inspector(*sheet, "Verifying the Connection");
    ClickControl(Access(), kVerifyButton);

    ASSERT_EQ(inspector.scenes.size(), 1u);
    EXPECT_EQ(inspector.scenes[0].text, LoadString(IDS_VERIFIED));
    ExpectOwnedAndPlain(inspector.scenes[0], "Verifying the Connection [100%]");
    EXPECT_TRUE(Verified());
    ClickSheet(CPropertySheet::IdCancel);
}

class UpdateOwnershipTest : public update_test::UpdateFixture
{
};

TEST_F(UpdateOwnershipTest, BoxesDuringAnUpdateComeOverTheUpdateProgressWindow)
{
    ASSERT_TRUE(IsRealDisplay()) << "run through x11_session.py";
    StartAdapter();
    OpenForUpdate(MakePackage());
    Tick(kBackupBox);
    // A backup that cannot be written: its failure is reported while the
    // progress window is up.
    TypeBackupFile((m_programFolder.Path() / "no such folder" / "backup.zip").string());
    ASSERT_TRUE(Usable(CPropertySheet::IdNext));

    SetPromptHandler(nullptr);
    BoxInspector inspector(*sheet, "Update Progress");
    ClickSheet(CPropertySheet::IdNext);

    ASSERT_GE(inspector.scenes.size(), 2u);
    EXPECT_EQ(inspector.scenes[0].text, LoadString(IDS_CONFIRM_UPDATE));
    ExpectOwnedAndPlain(inspector.scenes[0], "");
    for (std::size_t i = 1; i < inspector.scenes.size(); ++i)
    {
        EXPECT_EQ(inspector.scenes[i].progressTitle.rfind("Update Progress", 0), 0u) << inspector.scenes[i].text;
        ExpectOwnedAndPlain(inspector.scenes[i], inspector.scenes[i].progressTitle);
    }
    if (sheet->GetActivePage() == &FinalPage())
        ClickSheet(CPropertySheet::IdFinish);
    else
        ClickSheet(CPropertySheet::IdCancel);
}
} // namespace
