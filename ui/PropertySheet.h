#pragma once
// A wizard: a modal dialog that shows one page of its page list at a time,
// with Back, Next (or Finish) and Cancel below the pages.
#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

class CPropertyPage;
class QPushButton;
class QStackedWidget;

class CPropertySheet : public QDialog
{
    Q_OBJECT

public:
    // Wizard button flags: Finish takes the place of Next.
    enum : unsigned
    {
        WizardBack = 1,
        WizardNext = 2,
        WizardFinish = 4,
        WizardDisabledFinish = 8,
    };

    // Ids of the sheet's own buttons (GetDlgItem).
    enum : int
    {
        IdCancel = 2,
        IdBack = 0x3023,
        IdNext = 0x3024,
        IdFinish = 0x3025,
    };

    CPropertySheet(const std::string& caption, QWidget* parent = nullptr, int startPage = 0);
    ~CPropertySheet() override;

    // Appends the page to the list; a page is in the list at most once. The
    // sheet shows the page but does not own it.
    void AddPage(CPropertyPage* page);
    // Takes the page out of the list; the page object itself lives on.
    void RemovePage(CPropertyPage* page);

    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const; // -1 when not in the list
    CPropertyPage* GetActivePage() const { return GetPage(m_activeIndex); }
    int GetActiveIndex() const { return m_activeIndex; }

    // Leaves the active page (which may refuse) and activates the page at
    // index. False when nothing changed.
    bool SetActivePage(int index);

    // Sets Back, Next and Finish at once from the flags above.
    void SetWizardButtons(unsigned flags);
    // The same, once the current handler has returned to the event loop: a
    // page that posts its buttons during activation or a click wins over
    // whatever else that handler sets.
    void PostWizardButtons(unsigned flags);

    void SetTitle(const std::string& title);

    // The sheet's button with one of the ids above, or null.
    QPushButton* GetDlgItem(int id) const;

    // Tab goes through the page's controls first, then Back, Next/Finish
    // and Cancel; a page calls it when it made its controls late.
    void KeepButtonsLastInTabOrder();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public slots:
    // Escape; a disabled Cancel button also stops Escape.
    void reject() override;

private:
    void OnBack();
    void OnNext();
    void OnFinish();
    void OnCancelButton();
    void GrowPageArea(const CPropertyPage* page);
    void FocusActivePage();

    QStackedWidget* m_stack = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    QPushButton* m_cancel = nullptr;
    std::vector<CPropertyPage*> m_pages;
    std::vector<QPointer<CPropertyPage>> m_everAdded; // given back on destruction
    int m_startPage = 0;
    int m_activeIndex = -1;
};
