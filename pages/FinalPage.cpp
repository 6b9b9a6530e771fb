#include "pages/FinalPage.h"

#include "files/PrintableText.h"
#include "pages/ControlIds.h"
#include "procedures/OperationHistory.h"
#include "res/StringTable.h"
#include "ui/PropertySheet.h"

#include <QLabel>
#include <QPushButton>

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

CFinalPage::CFinalPage()
    : CPropertyPage(107, 307, 181)
{
    PlaceControl(MakeLine(this), kResultLine1, 7, 7, 293, 12);
    PlaceControl(MakeLine(this), kResultLine2, 7, 25, 293, 12);
    PlaceControl(MakeLine(this), kResultLine3, 7, 45, 293, 13);
    PlaceControl(MakeLine(this), kResultNotes, 7, 65, 293, 110);
}

CFinalPage::~CFinalPage() = default;

void CFinalPage::AddResultLine(unsigned id)
{
    for (std::string* line : {&m_strResult1, &m_strResult2, &m_strResult3})
    {
        if (line->empty())
        {
            *line = LoadString(id);
            return;
        }
    }
}

void CFinalPage::AddNote(const std::string& text)
{
    if (text.empty())
        return;
    // A note may carry what the adapter answered: shown printable.
    m_strNotes += (m_strNotes.empty() ? "" : "\n") + PrintableText(text, LineBreaks::Kept);
}

bool CFinalPage::OnSetActive()
{
    CPropertySheet* sheet = GetSheet();
    sheet->PostWizardButtons(CPropertySheet::WizardNext | CPropertySheet::WizardFinish);
    if (QPushButton* cancel = sheet->GetDlgItem(CPropertySheet::IdCancel))
        cancel->setEnabled(false);
    // The procedures put every operation into the history: the page says where.
    if (const std::string history = OperationHistoryPath(); !history.empty())
    {
        if (const std::string line = LoadString(IDS_HISTORY_KEPT, {history}); m_strNotes.find(line) == std::string::npos)
            AddNote(line);
    }
    return CPropertyPage::OnSetActive();
}

void CFinalPage::DoDataExchange(bool save)
{
    DDX_Text(save, kResultLine1, m_strResult1);
    DDX_Text(save, kResultLine2, m_strResult2);
    DDX_Text(save, kResultLine3, m_strResult3);
    DDX_Text(save, kResultNotes, m_strNotes);
}
