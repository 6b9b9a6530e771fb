#pragma once
// One page of a wizard sheet, built on a dialog template: its size and its
// controls' rectangles are given in dialog units of the page's font, and every
// control carries the template's numeric id.
#include <QRect>
#include <QSize>
#include <QWidget>

#include <string>

class CPropertySheet;

class CPropertyPage : public QWidget
{
    Q_OBJECT

public:
    CPropertyPage(int templateId, int widthDialogUnits, int heightDialogUnits);
    ~CPropertyPage() override;

    int GetTemplateId() const { return m_templateId; }
    QSize GetTemplateSize() const { return m_templateSize; } // dialog units
    QSize GetPixelSize() const;

    // The sheet that holds the page; null until the page was first added.
    CPropertySheet* GetSheet() const;

    // The page's control with this template id, or null.
    QWidget* GetDlgItem(int id) const;

    // Makes the page's controls unless they were made: the first time the
    // page is shown or anything asks for a control. A wizard starts with
    // only the page it shows built.
    void EnsureControls() const;

    // Runs DoDataExchange: save = true copies the controls into the fields,
    // false fills the controls from the fields. Always succeeds.
    bool UpdateData(bool save = true);

    // Called once, when the page is about to be shown for the first time:
    // fills the controls from the fields.
    virtual bool OnInitDialog();
    // Every activation; the default refreshes the controls from the fields
    // on every activation but the first, and accepts it.
    virtual bool OnSetActive();
    // Leaving the page by Back or Next; the default copies the controls into
    // the fields. Returning false keeps the page.
    virtual bool OnKillActive();
    // Next pressed: 0 goes to the next page of the list, -1 stays.
    virtual int OnWizardNext();
    // The sheet is cancelled; called on every page that has been shown.
    virtual void OnCancel();

    bool HasBeenShown() const { return m_bShown; }

    // The template rectangle (dialog units) in pixels of the page's font.
    QRect MapDialogRect(int x, int y, int width, int height) const;

protected:
    virtual void DoDataExchange(bool save);
    // Builds the controls (PlaceControl) and connects them; called once, by
    // EnsureControls. A page's fields are set up by its constructor.
    virtual void CreateControls() {}

    // Makes control a child of the page at a template rectangle, with its id
    // (zero or below: none). Returns the control.
    template <class Control>
    Control* PlaceControl(Control* control, int id, int x, int y, int width, int height)
    {
        PlaceWidget(control, id, x, y, width, height);
        return control;
    }

    // Data exchange. Filling a control leaves it untouched when it already
    // shows the field, so that its change signal fires only for real changes;
    // a check box or option button filled from its field signals nothing.
    // Text works with edits, labels and buttons; Check with check boxes
    // (0 clear, 1 ticked); Radio with the option buttons that follow firstId
    // one after another in template order (0 = the first, -1 = none).
    void DDX_Text(bool save, int id, std::string& value);
    void DDX_Check(bool save, int id, int& value);
    void DDX_Radio(bool save, int firstId, int& value);

private:
    friend class CPropertySheet;

    void PlaceWidget(QWidget* control, int id, int x, int y, int width, int height);

    int m_templateId;
    QSize m_templateSize;
    bool m_bInitialized = false;
    bool m_bFirstSetActive = true;
    bool m_bShown = false;
    mutable bool m_bControlsMade = false;
};
