#pragma once
// The message boxes of the pages: a string-table text, captioned with the
// wizard's title and owned by the main window (the sheet while it runs).
#include "platform/Prompts.h"

void ShowErrorMessage(unsigned id);
PromptAnswer ShowInfoMessage(unsigned id);
