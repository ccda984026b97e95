// Waiting in tests: for a condition, up to a deadline, never for a fixed time. On the thread of the Qt
// application object the wait runs the event loop (timers fire, windows get their events); elsewhere
// it lets the other threads run.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <functional>
#include <thread>

namespace vantaro::test {

// Checks `done` until it holds; false when `ms` milliseconds pass first (the caller's assertion says
// what did not happen). A real window system shows and raises windows a little later than asked, a
// worker finishes when it finishes: a generous deadline costs nothing when the condition comes early.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    const QCoreApplication* app = QCoreApplication::instance();
    const bool eventThread = app && app->thread() == QThread::currentThread();
    while (!done()) {
        if (clock.elapsed() > ms)
            return done();
        if (eventThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::yield();
        QThread::usleep(200);
    }
    return true;
}

} // namespace vantaro::test
