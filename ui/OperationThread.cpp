#include "ui/OperationThread.h"

#include "ui/ProgressWindow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

void RunOffGuiThread(CProgressWindow& window, const std::function<void()>& work)
{
    std::exception_ptr failure;
    const std::unique_ptr<QThread> worker(QThread::create([&work, &failure] {
        try
        {
            work();
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    bool finished = false;
    // Queued: it arrives behind every call the worker posted before it ended.
    QObject::connect(worker.get(), &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    window.SetEscapeCancels(true);
    worker->start();
    // The loop may be left early by a quit meant for another; the worker may
    // be waiting for an answer of this thread, so it is run again until then.
    while (!finished)
        loop.exec();
    worker->wait();
    window.SetEscapeCancels(false);
    QCoreApplication::sendPostedEvents();
    if (failure)
        std::rethrow_exception(failure);
}
