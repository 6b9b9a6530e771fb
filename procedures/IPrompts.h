#pragma once
#include <string>

// What a procedure says to the user and asks of them. The wizard shows
// message boxes; the tests record. Texts are the string table's, by id.
class IPrompts
{
public:
    virtual ~IPrompts() = default;

    // A failure, in the program's own words; detail (which file, what the
    // adapter answered) follows the text when there is one.
    virtual void ShowError(unsigned id, const std::string& detail = {}) = 0;
    // Something the user should know, in the program's own words; detail
    // follows the text as it does for an error.
    virtual void ShowInformation(unsigned id, const std::string& detail = {}) = 0;
    // True only for Yes.
    virtual bool AskYesNo(unsigned id) = 0;
    // A message of the FTP layer, in its own words: a refused command shows
    // the adapter's reply as the adapter sent it.
    virtual void ShowAdapterMessage(const std::string& text) = 0;
    // One line of the conversation with the adapter ("> " a command as sent,
    // the password masked; "< " a reply line), for a user who asked to see
    // it. The wizard shows none.
    virtual void ShowFtpLine(const std::string& /*line*/) {}
};
