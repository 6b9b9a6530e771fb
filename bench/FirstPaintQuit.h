#pragma once
// Ends every event loop of the program once its first top-level window has
// been painted, so that a program's start-up can be timed from outside as
// the time from its start to its exit.
#include <QObject>

class QEvent;

class CFirstPaintQuit : public QObject
{
public:
    // Watches the whole application; needs the application object first.
    CFirstPaintQuit();
    ~CFirstPaintQuit() override;

    bool Painted() const { return m_bPainted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_bPainted = false;
};
