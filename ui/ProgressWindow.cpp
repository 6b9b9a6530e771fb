#include "ui/ProgressWindow.h"

#include "ui/ControlId.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <thread>

namespace
{
constexpr int kWidth = 390;

std::int32_t Saturate(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}
} // namespace

// A dialog of its owner: the window manager keeps it above the wizard (a
// transient window) and offers neither minimise nor maximise. Without the
// close box X11 window managers take the window for one that allows every
// action, so it has one, and ignores the close request.
class CProgressWindow::CFrame : public QWidget
{
public:
    explicit CFrame(QWidget* owner)
        : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    {
    }

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Seen by every object of the program while the pending events are handed
// out, so an Escape meant for the wizard behind cancels the operation too.
class CProgressWindow::CEscapeFilter : public QObject
{
public:
    explicit CEscapeFilter(CProgressWindow& progress) : m_progress(progress) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        {
            // A question asked during the operation answers its own Escape.
            if (QWidget* modal = QApplication::activeModalWidget();
                modal && modal != GetMainWindow() && modal != m_progress.m_window.data())
                return QObject::eventFilter(watched, event);
            if (!m_progress.m_bCancelled)
                m_progress.RequestCancel();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CProgressWindow& m_progress;
};

CProgressWindow::CProgressWindow(QWidget* owner, const std::string& caption, bool smooth)
    : m_strTitle(caption)
{
    Create(owner, caption, smooth);
}

CProgressWindow::~CProgressWindow()
{
    m_escapeWatch.reset();
    CProgressWindow::DestroyWindow();
}

bool CProgressWindow::Create(QWidget* owner, const std::string& caption, bool smooth)
{
    // Without a GUI application there is nothing to draw on; the object then
    // stays without a window and every operation does nothing.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;

    QWidget* parent = owner ? owner->window() : GetMainWindow();
    auto* window = new CFrame(parent);
    window->setWindowTitle(QString::fromLocal8Bit(caption));
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setCursor(Qt::BusyCursor);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    window->setPalette(palette);
    window->setAutoFillBackground(true);

    m_text = new QLabel(window);
    SetControlId(m_text, CProgressWindow::kTextId);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setWordWrap(false);
    m_text->setFont(QApplication::font("QMessageBoxLabel"));

    m_bar = new QProgressBar(window);
    SetControlId(m_bar, CProgressWindow::kBarId);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(QString::fromLocal8Bit(caption));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    if (!smooth)
    {
        // The bar in blocks, as such progress has always been drawn.
        m_bar->setStyleSheet(QStringLiteral(
            "QProgressBar { border: 1px solid palette(dark); background: palette(base); padding: 1px; }"
            "QProgressBar::chunk { background: palette(highlight); width: 6px; margin-right: 2px; }"));
    }

    m_window = window;
    m_strTitle = caption;
    LayoutWindow(m_nLineCount, kWidth);
    CentreOverOwner();
    ShowProgress();
    return true;
}

void CProgressWindow::LayoutWindow(int lines, int width)
{
    QWidget* window = m_window.data();
    const int cxEdge = window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, window);
    const int cyEdge = cxEdge;
    const QFontMetrics metrics(m_text->font());

    QStringList rows;
    for (int i = 0; i < lines; ++i)
        rows << QStringLiteral("M");
    const int textHeight = metrics.size(Qt::TextExpandTabs, rows.join(QLatin1Char('\n'))).height();
    const QRect textBox(10, 10, width, textHeight);

    const QString label = QString::fromLocal8Bit(m_strCancelLabel) + QStringLiteral("  ");
    const QSize labelSize = metrics.size(0, label);
    const int boxWidth = labelSize.width() + 4 * cxEdge;
    const int boxHeight = labelSize.height() + 3 * cyEdge;
    // Nothing is placed in this box; the bar only stops short of it.
    const int boxRight = textBox.x() + textBox.width();
    const int boxTop = textBox.y() + textBox.height() + 10;
    const QRect reserved(boxRight - boxWidth, boxTop, boxWidth, boxHeight);

    const int barRight = reserved.x() - 10;
    const int barTop = reserved.y() + cyEdge;
    const int barBottom = reserved.y() + reserved.height() - cyEdge;
    const QRect bar(textBox.x(), barTop, barRight - textBox.x(), barBottom - barTop);

    window->setFixedSize(width + 20, textHeight + boxHeight + 30);
    m_bar->setGeometry(bar);
    m_text->setGeometry(textBox);
    window->update();
}

void CProgressWindow::CentreOverOwner()
{
    QWidget* window = m_window.data();
    QRect area;
    if (QWidget* owner = window->parentWidget())
        area = owner->frameGeometry();
    else if (QScreen* screen = window->screen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

bool CProgressWindow::BeginModal(const std::string& caption, bool smooth)
{
    if (!m_window && !Create(GetMainWindow(), caption, smooth))
        return false;
    if (QWidget* main = GetMainWindow())
        main->setEnabled(false);
    // The window may be a child of the main window and so disabled with it.
    m_window->setEnabled(true);
    m_bModal = true;
    return true;
}

void CProgressWindow::SetProgressRange(std::int32_t lower, std::int32_t upper, std::int32_t stepSize)
{
    if (!m_window)
        return;
    m_nLowerBound = lower;
    m_nUpperBound = upper;
    m_nStep = stepSize;
    m_bar->setRange(lower, upper);
    // The bar keeps its position within the new range.
    m_bar->setValue(std::clamp(m_nPosition, m_bar->minimum(), m_bar->maximum()));
}

std::int32_t CProgressWindow::Advance()
{
    if (!m_window)
        return m_nPosition;
    return SetProgressPos(Saturate(static_cast<std::int64_t>(m_nPosition) + m_nStep));
}

std::int32_t CProgressWindow::SetProgressPos(std::int32_t pos)
{
    if (!m_window)
        return m_nPosition;
    ShowProgress();
    m_nPosition = pos;

    const std::int64_t range = static_cast<std::int64_t>(m_nUpperBound) - m_nLowerBound;
    const std::int32_t percent = range > 0 ? Saturate(static_cast<std::int64_t>(pos) * 100 / range) : 0;
    if (percent != m_nLastPercent)
    {
        m_nLastPercent = percent;
        m_window->setWindowTitle(QStringLiteral("%1 [%2%]").arg(QString::fromLocal8Bit(m_strTitle)).arg(percent));
    }

    const int previous = std::max(m_bar->value(), m_bar->minimum());
    m_bar->setValue(std::clamp(pos, m_bar->minimum(), m_bar->maximum()));
    // Long operations block the thread between steps; draw the step now.
    m_bar->repaint();
    return previous;
}

void CProgressWindow::SetMessage(const char* format, ...)
{
    if (!m_window)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_text->setText(QString::fromLocal8Bit(text));
    // A larger font (or a count beside the text) may need more room than
    // the window was made with: it grows, and never clips the text.
    int needed = 0;
    const QFontMetrics metrics(m_text->font());
    for (const QString& line : m_text->text().split(QLatin1Char('\n')))
        needed = std::max(needed, metrics.horizontalAdvance(line) + 1);
    if (needed > m_text->width())
    {
        LayoutWindow(m_nLineCount, needed);
        CentreOverOwner();
    }
    m_text->repaint();
}

void CProgressWindow::HoldFocus()
{
    if (m_bModal && m_window && !m_window->hasFocus())
    {
        m_window->activateWindow();
        m_window->setFocus(Qt::OtherFocusReason);
    }
}

void CProgressWindow::SetEscapeCancels(bool on)
{
    if (on == static_cast<bool>(m_escapeWatch))
        return;
    if (on)
    {
        m_escapeWatch = std::make_unique<CEscapeFilter>(*this);
        QCoreApplication::instance()->installEventFilter(m_escapeWatch.get());
        HoldFocus();
    }
    else
    {
        m_escapeWatch.reset();
    }
}

void CProgressWindow::ProcessPendingMessages(bool cancelOnEscape)
{
    HoldFocus();
    if (m_bCancelled)
        return;

    CEscapeFilter filter(*this);
    if (cancelOnEscape)
        QCoreApplication::instance()->installEventFilter(&filter);
    QCoreApplication::processEvents();
}

void CProgressWindow::ShowProgress()
{
    if (!m_window || m_window->isVisible())
        return;
    m_window->show();
    m_window->update();
}

void CProgressWindow::HideProgress()
{
    if (m_window && m_window->isVisible())
        m_window->hide();
}

void CProgressWindow::RequestCancel()
{
    m_bCancelled = true;
    HideProgress();
    if (m_bModal && m_window)
    {
        // Closing a modal window destroys it, but the main window stays
        // disabled until the object goes (DestroyWindow). The window may be
        // the receiver of the event being handled, so it goes a little later.
        m_closedWindow = m_window;
        m_window = nullptr;
        m_text = nullptr;
        m_bar = nullptr;
        m_closedWindow->hide();
        m_closedWindow->deleteLater();
    }
    if (QWidget* main = GetMainWindow())
    {
        main->raise();
        main->activateWindow();
    }
}

void CProgressWindow::UpdateWindow()
{
    if (!m_window || !m_window->isVisible())
        return;
    // A new window is drawn once the window system has put it on screen;
    // wait a moment for that, so it does not stay blank while the thread
    // blocks. User input waits for the operation.
    QElapsedTimer waited;
    waited.start();
    while (m_window && m_window->windowHandle() && !m_window->windowHandle()->isExposed() && waited.elapsed() < 500)
    {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (m_window)
        m_window->repaint();
}

void CProgressWindow::DestroyWindow()
{
    if (m_bModal)
    {
        m_bModal = false;
        if (QWidget* main = GetMainWindow())
            main->setEnabled(true);
    }
    delete m_closedWindow.data();
    if (m_window)
    {
        QWidget* window = m_window.data();
        m_window = nullptr;
        m_text = nullptr;
        m_bar = nullptr;
        delete window;
    }
}
