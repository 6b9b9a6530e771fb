#pragma once
// The small floating window that long operations show: one line of text, a
// progress bar and the percentage done in the caption. It lives on the GUI
// thread. An operation run off that thread (RunOffGuiThread) reaches it
// through queued calls and reads IsCancelled from its own thread; one run on
// the GUI thread itself lets the window answer the user (Escape cancels)
// only when it processes the waiting events.
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QObject;
class QProgressBar;
class QWidget;

class CProgressWindow
{
public:
    // The ids of the text line and the bar.
    static constexpr int kTextId = 11;
    static constexpr int kBarId = 12;

    // owner null: the application's main window, if there is one.
    CProgressWindow(QWidget* owner, const std::string& caption, bool smooth);
    virtual ~CProgressWindow();
    CProgressWindow(const CProgressWindow&) = delete;
    CProgressWindow& operator=(const CProgressWindow&) = delete;

    // Makes the window modal over the main window (creating it first, with
    // title and smooth, when there is none). False when that creation fails.
    bool BeginModal(const std::string& caption, bool smooth);

    void SetProgressRange(std::int32_t lower, std::int32_t upper, std::int32_t stepSize);
    std::int32_t Advance();
    // Returns the bar's previous position.
    std::int32_t SetProgressPos(std::int32_t pos);

    // printf-style; the text is cut at 511 characters. A hidden window stays
    // hidden.
    void SetMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Delivers the events that are waiting, for every window of the program.
    // With cancelOnEscape, an Escape key meant for any of them cancels (and is
    // swallowed, so that it does not cancel the wizard behind as well).
    void ProcessPendingMessages(bool cancelOnEscape);
    // While on, Escape cancels whenever this thread handles it (an operation
    // runs on another thread meanwhile); a message box on screen keeps its
    // own Escape.
    void SetEscapeCancels(bool on);
    // The modal window keeps the keyboard, so that Escape reaches it.
    void HoldFocus();

    void ShowProgress();
    void HideProgress();
    void RequestCancel();
    // Paints the window now, so that it is readable while the thread blocks.
    void UpdateWindow();
    virtual void DestroyWindow();

    // Any thread may ask.
    bool IsCancelled() const { return m_bCancelled.load(); }
    // The window, or null when it was never made or is gone.
    QWidget* GetWindow() const { return m_window.data(); }

private:
    class CEscapeFilter;
    class CFrame;

    bool Create(QWidget* owner, const std::string& caption, bool smooth);
    void LayoutWindow(int lines, int width);
    void CentreOverOwner();

    std::atomic<bool> m_bCancelled = false;
    bool m_bModal = false;
    std::int32_t m_nPosition = 0;
    std::int32_t m_nLastPercent = 0;
    std::int32_t m_nStep = 1;
    std::int32_t m_nUpperBound = 100;
    std::int32_t m_nLowerBound = 0;
    std::int32_t m_nLineCount = 4;
    std::string m_strTitle;
    std::string m_strCancelLabel = " Cancel ";

    std::unique_ptr<CEscapeFilter> m_escapeWatch; // SetEscapeCancels
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_closedWindow; // closed by Escape, not yet deleted
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
};
