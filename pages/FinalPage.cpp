/*
 * Shows how the run ended. On each activation the page copies up to three result lines and the
 * notes from the wizard's model into its fields. DoDataExchange then puts them into four wrapped
 * plain-text labels, and the sheet's Cancel button is disabled.
 */
#include "pages/FinalPage.h"

#include "pages/ControlIds.h"
#include "pages/WizardModel.h"
#include "procedures/OperationHistory.h"
#include "res/StringTable.h"
#include "ui/PropertySheet.h"

#include <QLabel>
#include <QPushButton>

#include <iterator>

using namespace control_ids;

namespace
{
QLabel* MakeLine(QWidget* page)
{
    auto* line = new QLabel(page);
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->setWordWrap(true);
    return line;
}
} // namespace

CFinalPage::CFinalPage(WizardModel& model)
    : CPropertyPage(107, 307, 181)
    , m_model(model)
{
}

void CFinalPage::CreateControls()
{
    PlaceControl(MakeLine(this), kResultLine1, 7, 7, 293, 12);
    PlaceControl(MakeLine(this), kResultLine2, 7, 25, 293, 12);
    PlaceControl(MakeLine(this), kResultLine3, 7, 45, 293, 13);
    PlaceControl(MakeLine(this), kResultNotes, 7, 65, 293, 110);
}

CFinalPage::~CFinalPage() = default;

bool CFinalPage::OnSetActive()
{
    std::string* lines[] = {&m_strResult1, &m_strResult2, &m_strResult3};
    // Model lines past the third are not shown. A missing line leaves its label empty, so with one
    // result line the second and third labels are blank.
    for (std::size_t i = 0; i < std::size(lines); ++i)
        *lines[i] = i < m_model.resultLines.size() ? m_model.resultLines[i] : std::string();
    // The procedures put every operation into the history: the page says where.
    if (const std::string history = OperationHistoryPath(); !history.empty())
    {
        // The note is looked for in the notes before it is added, so showing the page again does
        // not repeat it.
        if (const std::string line = LoadString(IDS_HISTORY_KEPT, {history});
            m_model.notes.find(line) == std::string::npos)
            m_model.AddNote(line);
    }
    m_strNotes = m_model.notes;
    UpdateData(false);
    CPropertySheet* sheet = GetSheet();
    sheet->PostWizardButtons(CPropertySheet::WizardNext | CPropertySheet::WizardFinish);
    if (QPushButton* cancel = sheet->GetDlgItem(CPropertySheet::IdCancel))
        cancel->setEnabled(false);
    return CPropertyPage::OnSetActive();
}

void CFinalPage::DoDataExchange(bool save)
{
    DDX_Text(save, kResultLine1, m_strResult1);
    DDX_Text(save, kResultLine2, m_strResult2);
    DDX_Text(save, kResultLine3, m_strResult3);
    DDX_Text(save, kResultNotes, m_strNotes);
}
