#pragma once
// Calls into the thread that owns a QObject, from any thread. An operation
// running on a worker thread shows its progress and asks its questions this
// way: the widgets are only ever touched on the thread that made them.
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <optional>
#include <type_traits>
#include <utility>

// Runs call on context's thread and returns at once: directly when that is
// the calling thread, else queued behind what was posted before (calls
// posted from one thread run in the order they were posted). A call still
// waiting when context goes is dropped.
template <class Call>
void PostToThreadOf(QObject& context, Call call)
{
    if (QThread::currentThread() == context.thread())
        call();
    else
        QMetaObject::invokeMethod(&context, std::move(call), Qt::QueuedConnection);
}

// Runs call on context's thread and waits for its result: a question that
// must be answered before the caller goes on.
template <class Call>
std::invoke_result_t<Call&> CallOnThreadOf(QObject& context, Call call)
{
    using Answer = std::invoke_result_t<Call&>;
    if (QThread::currentThread() == context.thread())
        return call();
    if constexpr (std::is_void_v<Answer>)
    {
        QMetaObject::invokeMethod(&context, std::move(call), Qt::BlockingQueuedConnection);
    }
    else
    {
        std::optional<Answer> answer;
        QMetaObject::invokeMethod(
            &context, [&answer, &call] { answer.emplace(call()); }, Qt::BlockingQueuedConnection);
        return std::move(*answer);
    }
}
