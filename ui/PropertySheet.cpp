#include "ui/PropertySheet.h"

#include "ui/ControlId.h"
#include "ui/DialogUnits.h"
#include "ui/PropertyPage.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

CPropertySheet::CPropertySheet(const std::string& caption, QWidget* parent, int startPage)
    : QDialog(parent)
    , m_startPage(startPage)
{
    setWindowTitle(QString::fromLocal8Bit(caption));
    // A title bar with the close box only: the sheet has a fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    m_stack = new QStackedWidget(this);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    m_back = new QPushButton(tr("< &Back"), this);
    m_next = new QPushButton(tr("&Next >"), this);
    m_finish = new QPushButton(tr("Finish"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    SetControlId(m_back, IdBack);
    SetControlId(m_next, IdNext);
    SetControlId(m_finish, IdFinish);
    SetControlId(m_cancel, IdCancel);

    // Buttons of 50 x 14 dialog units, Back and Next side by side, as wizard
    // users know them.
    const QSize buttonSize = MapDialogSize(font(), QSize(50, 14));
    const QSize margin = MapDialogSize(font(), QSize(7, 7));
    for (QPushButton* button : {m_back, m_next, m_finish, m_cancel})
        button->setFixedSize(buttonSize);
    m_finish->hide();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_finish);
    buttons->addSpacing(margin.width());
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(0, 0, margin.width(), margin.height());
    layout->setSpacing(margin.height());
    layout->addWidget(m_stack);
    layout->addWidget(line);
    layout->addLayout(buttons);

    connect(m_back, &QPushButton::clicked, this, &CPropertySheet::OnBack);
    connect(m_next, &QPushButton::clicked, this, &CPropertySheet::OnNext);
    connect(m_finish, &QPushButton::clicked, this, &CPropertySheet::OnFinish);
    connect(m_cancel, &QPushButton::clicked, this, &CPropertySheet::OnCancelButton);

    m_next->setDefault(true);
}

CPropertySheet::~CPropertySheet()
{
    // The pages belong to whoever made them; Qt must not delete them with
    // the sheet's children.
    for (const QPointer<CPropertyPage>& page : m_everAdded)
    {
        if (page)
            page->setParent(nullptr);
    }
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (!page || GetPageIndex(page) >= 0)
        return;
    m_pages.push_back(page);
    m_everAdded.emplace_back(page);
    m_stack->addWidget(page);
    GrowPageArea(page);
    KeepButtonsLastInTabOrder();
}

void CPropertySheet::KeepButtonsLastInTabOrder()
{
    // A page added to the stack joins the end of the tab order, after the
    // sheet's buttons; Tab should go through the page first.
    QWidget* last = this;
    while (last->nextInFocusChain() != this)
        last = last->nextInFocusChain();
    QWidget* previous = last;
    for (QPushButton* button : {m_back, m_next, m_finish, m_cancel})
    {
        if (button != previous)
            QWidget::setTabOrder(previous, button);
        previous = button;
    }
}

void CPropertySheet::RemovePage(CPropertyPage* page)
{
    const int index = GetPageIndex(page);
    if (index < 0)
        return;
    m_pages.erase(m_pages.begin() + index);
    // The page stays a (hidden) child of the stack, so it still finds its sheet.
    m_stack->removeWidget(page);
    if (index < m_activeIndex)
    {
        --m_activeIndex;
    }
    else if (index == m_activeIndex)
    {
        m_activeIndex = -1;
        if (!m_pages.empty())
            SetActivePage(std::min(index, GetPageCount() - 1));
    }
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pages[static_cast<std::size_t>(index)];
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const
{
    const auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

bool CPropertySheet::SetActivePage(int index)
{
    CPropertyPage* page = GetPage(index);
    if (!page)
        return false;
    if (CPropertyPage* current = GetActivePage(); current && current != page && !current->OnKillActive())
        return false;

    m_activeIndex = index;
    // Controls made after the page joined the sheet (pages make theirs when
    // first needed) follow its buttons in the tab order until they are put
    // back last.
    page->EnsureControls();
    KeepButtonsLastInTabOrder();
    if (!page->m_bInitialized)
    {
        page->m_bInitialized = true;
        page->OnInitDialog();
    }
    page->m_bShown = true;
    page->OnSetActive();
    m_stack->setCurrentWidget(page);
    FocusActivePage();
    return true;
}

void CPropertySheet::SetWizardButtons(unsigned flags)
{
    const bool finish = (flags & (WizardFinish | WizardDisabledFinish)) != 0;
    QWidget* focused = focusWidget();

    m_back->setEnabled((flags & WizardBack) != 0);
    m_next->setEnabled((flags & WizardNext) != 0);
    m_finish->setEnabled((flags & WizardFinish) != 0);
    m_next->setVisible(!finish);
    m_finish->setVisible(finish);

    QPushButton* forward = finish ? m_finish : m_next;
    forward->setDefault(true);
    (finish ? m_next : m_finish)->setDefault(false);

    // The focus must not stay on a button that has just gone away.
    if (focused == m_next || focused == m_finish || !focused)
    {
        if (forward->isEnabled())
            forward->setFocus();
        else if (focused && !focused->isVisible())
            FocusActivePage();
    }
}

void CPropertySheet::PostWizardButtons(unsigned flags)
{
    QMetaObject::invokeMethod(this, [this, flags] { SetWizardButtons(flags); }, Qt::QueuedConnection);
}

void CPropertySheet::SetTitle(const std::string& title)
{
    setWindowTitle(QString::fromLocal8Bit(title));
}

QPushButton* CPropertySheet::GetDlgItem(int id) const
{
    return qobject_cast<QPushButton*>(FindControl(this, id));
}

void CPropertySheet::showEvent(QShowEvent* event)
{
    // The first page comes up before the sheet is on screen, so its
    // activation (title, buttons) is the first thing the user sees.
    if (m_activeIndex < 0 && !m_pages.empty())
        SetActivePage(std::clamp(m_startPage, 0, GetPageCount() - 1));
    QDialog::showEvent(event);
}

void CPropertySheet::closeEvent(QCloseEvent* event)
{
    // The close box is Cancel; it is refused where Cancel is not offered.
    event->ignore();
    reject();
}

void CPropertySheet::reject()
{
    OnCancelButton();
}

void CPropertySheet::OnBack()
{
    if (m_back->isEnabled() && m_activeIndex > 0)
        SetActivePage(m_activeIndex - 1);
}

void CPropertySheet::OnNext()
{
    CPropertyPage* page = GetActivePage();
    if (!page || !m_next->isEnabled() || !m_next->isVisible())
        return;
    const int result = page->OnWizardNext();
    if (result == 0 && m_activeIndex + 1 < GetPageCount())
        SetActivePage(m_activeIndex + 1);
}

void CPropertySheet::OnFinish()
{
    if (m_finish->isEnabled() && m_finish->isVisible())
        done(QDialog::Accepted);
}

void CPropertySheet::OnCancelButton()
{
    if (!m_cancel->isEnabled() || !isEnabled())
        return;
    for (CPropertyPage* page : m_pages)
    {
        if (page->HasBeenShown())
            page->OnCancel();
    }
    done(QDialog::Rejected);
}

void CPropertySheet::GrowPageArea(const CPropertyPage* page)
{
    const QSize size = m_stack->minimumSize().expandedTo(page->GetPixelSize());
    m_stack->setMinimumSize(size);
}

void CPropertySheet::FocusActivePage()
{
    CPropertyPage* page = GetActivePage();
    if (!page)
        return;
    // The first control of the page that takes the focus by Tab, as the
    // template orders them; a page without one leaves it on the buttons.
    for (QObject* child : page->children())
    {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && !widget->isHidden())
        {
            widget->setFocus();
            return;
        }
    }
    QPushButton* forward = m_finish->isVisible() ? m_finish : m_next;
    if (forward->isEnabled())
        forward->setFocus();
    else if (m_cancel->isEnabled())
        m_cancel->setFocus();
}
