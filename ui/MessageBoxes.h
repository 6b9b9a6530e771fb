#pragma once
// The message boxes of the pages: a string-table text, captioned with the
// wizard's title and owned by the main window (the sheet while it runs).
#include "ui/Prompts.h"

void ShowErrorMessage(unsigned id);
// The text, then detail (which file, what the adapter answered) below it.
void ShowErrorMessage(unsigned id, const std::string& detail);
PromptAnswer ShowInfoMessage(unsigned id, const std::string& detail = {});

// The FTP layer's own box: the text as given (a server's reply as it was
// sent), captioned with the program's name, warning icon, OK.
void ShowFtpMessage(const std::string& text);
