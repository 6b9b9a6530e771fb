#include "bench/FirstPaintQuit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

CFirstPaintQuit::CFirstPaintQuit()
{
    QCoreApplication::instance()->installEventFilter(this);
}

CFirstPaintQuit::~CFirstPaintQuit()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool CFirstPaintQuit::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_bPainted && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
    {
        m_bPainted = true;
        // Queued: the window's children are painted in the same pass, and
        // the pass ends before the exit is seen. QCoreApplication::exit ends
        // a modal dialog's loop too.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    }
    return QObject::eventFilter(watched, event);
}
