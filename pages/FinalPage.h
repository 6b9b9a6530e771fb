#pragma once
#include "ui/PropertyPage.h"

#include <string>

// The last page: up to three result lines, Finish only.
class CFinalPage : public CPropertyPage
{
    Q_OBJECT

public:
    CFinalPage();
    ~CFinalPage() override;

    // Puts the string into the first empty line; with all three filled the
    // call does nothing.
    void AddResultLine(unsigned id);
    // A line below the results: what the adapter reported after its restart,
    // or a step that did not finish.
    void AddNote(const std::string& text);

    bool OnSetActive() override;

    std::string m_strResult1;
    std::string m_strResult2;
    std::string m_strResult3;
    std::string m_strNotes; // one line each

protected:
    void DoDataExchange(bool save) override;
};
