#pragma once
#include <functional>

class CProgressWindow;

// Runs work (a procedure, with its progress and prompts) on a thread of its
// own and returns when it has returned. Meanwhile this thread, the GUI's,
// goes on with its events: the windows repaint, move and answer assistive
// tools, the progress and the questions that work sends over are shown, and
// Escape cancels through window (IsCancelled, read by work at once). Nothing
// else of the wizard reacts: the progress window's BeginModal has disabled
// it. An exception that work lets out is thrown again here.
void RunOffGuiThread(CProgressWindow& window, const std::function<void()>& work);
