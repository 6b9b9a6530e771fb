/*
 * The welcome page: it shows a picture, offers Next and gives the sheet its title each time it
 * becomes active.
 */
#include "pages/IntroPage.h"

#include "res/StringTable.h"
#include "ui/IntroPicture.h"
#include "ui/PropertySheet.h"

#include <QLabel>

CIntroPage::CIntroPage()
    : CPropertyPage(106, 309, 182)
{
}

void CIntroPage::CreateControls()
{
    // The picture is shown at its own size, whatever its template box says.
    auto* picture = new QLabel(this);
    picture->setPixmap(LoadIntroPicture());
    const QRect box = MapDialogRect(14, 7, 295, 168);
    // Only the top-left corner comes from the template's dialog units; the width and height are
    // the pixmap's, in pixels.
    picture->setGeometry(QRect(box.topLeft(), picture->pixmap().size()));
}

CIntroPage::~CIntroPage() = default;

bool CIntroPage::OnSetActive()
{
    CPropertySheet* sheet = GetSheet();
    sheet->PostWizardButtons(CPropertySheet::WizardNext);
    // An empty string leaves the sheet's title as it was.
    if (const std::string title = LoadString(IDS_WIZARD_TITLE); !title.empty())
        sheet->SetTitle(title);
    return CPropertyPage::OnSetActive();
}

void CIntroPage::DoDataExchange(bool)
{
}
