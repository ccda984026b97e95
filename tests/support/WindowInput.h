// Mouse and keyboard input as the window system delivers it: every event enters through
// QWindowSystemInterface on the top-level QWindow under the widget, so Qt routes it as it routes a real
// mouse and keyboard (shortcuts, focus, popups and their grabs, a right press becoming a context-menu
// event, two quick presses a double click). Delivery is synchronous: when a call returns, the event has
// been handled, and a modal dialog it opened is running its own loop until it closes.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <functional>
#include <stdexcept>

namespace vantaro::test {

namespace detail {
// The clock of the events sent: presses far apart unless a double click asks for them close.
inline ulong& InputClock()
{
    static ulong ms = 1'000'000;
    return ms;
}
inline ulong NextTime(ulong step = 1000)
{
    return InputClock() += step;
}
inline Qt::MouseButtons& HeldButtons()
{
    static Qt::MouseButtons held;
    return held;
}
} // namespace detail

// The window of the widget's top-level, made if need be (a widget shown for the first time).
inline QWindow* WindowOf(QWidget* widget)
{
    QWidget* top = widget->window();
    if (!top->windowHandle())
        top->winId();
    if (!top->windowHandle())
        throw std::logic_error("the widget has no window");
    return top->windowHandle();
}

// A mouse event at `pos` in the widget's coordinates.
inline void MouseEvent(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier, ulong step = 1000)
{
    QWindow* window = WindowOf(widget);
    const QPoint local = widget->mapTo(widget->window(), pos);
    const QPoint global = widget->mapToGlobal(pos);
    Qt::MouseButtons& held = detail::HeldButtons();
    if (type == QEvent::MouseButtonPress)
        held |= button;
    else if (type == QEvent::MouseButtonRelease)
        held &= ~Qt::MouseButtons(button);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, detail::NextTime(step), local, global, held, type == QEvent::MouseMove ? Qt::NoButton : button, type,
        modifiers);
}

inline void MousePress(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    MouseEvent(w, QEvent::MouseButtonPress, pos, b, m);
}
inline void MouseRelease(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    MouseEvent(w, QEvent::MouseButtonRelease, pos, b, m, 50);
}
inline void MouseMove(QWidget* w, QPoint pos, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    MouseEvent(w, QEvent::MouseMove, pos, Qt::NoButton, m, 20);
}
inline void Click(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    MouseMove(w, pos, m);
    MousePress(w, pos, b, m);
    MouseRelease(w, pos, b, m);
}
inline void DoubleClick(QWidget* w, QPoint pos, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    Click(w, pos, Qt::LeftButton, m);
    MouseEvent(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, m, 60);
    MouseRelease(w, pos, Qt::LeftButton, m);
}
// Press here, move in a few steps, release there.
inline void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    MouseMove(w, from, m);
    MousePress(w, from, Qt::LeftButton, m);
    for (int i = 1; i <= 4; ++i)
        MouseEvent(w, QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, m, 20);
    MouseRelease(w, to, Qt::LeftButton, m);
}
// Turns of the wheel at `pos`: positive away from the user.
inline void Wheel(QWidget* w, QPoint pos, int notches, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWindowSystemInterface::handleWheelEvent(WindowOf(w), detail::NextTime(), QPointF(w->mapTo(w->window(), pos)),
                                             QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, 120 * notches), m);
    QWindowSystemInterface::flushWindowSystemEvents();
}

// A key pressed and released on the window of `w`: its focused widget receives it, or the pop-up menu
// open over it, as with a real keyboard.
inline void Key(QWidget* w, int key, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = QString())
{
    // The press may close the window (Esc on a dialog); the release then goes nowhere.
    QPointer<QWindow> window = WindowOf(w);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, detail::NextTime(50), QEvent::KeyPress, key, m, text);
    if (window)
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, detail::NextTime(50), QEvent::KeyRelease, key, m, text);
}

// Types text as printable keys, one character at a time.
inline void Type(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        int key = c.toUpper().unicode();
        if (c == QLatin1Char('\n'))
            key = Qt::Key_Return;
        Key(w, key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, c == QLatin1Char('\n') ? QStringLiteral("\r") : QString(c));
    }
}

// Lets the event loop run until `done` holds or `ms` have passed (a real window system answers a
// show or a raise a little later); whether it holds.
inline bool WaitFor(const std::function<bool()>& done, int ms = 3000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Brings the widget's window to the front with the keyboard focus, as the user's click on it would
// under a window manager; whether it got there.
inline bool Activate(QWidget* widget)
{
    QWidget* top = widget->window();
    top->raise();
    top->activateWindow();
    return WaitFor([top] { return QApplication::activeWindow() == top; });
}

// Runs `act` on the next modal window of class T once it is on show, from inside its own loop (the
// input that opened it returns when it closes). Gives up after `ms`.
template <class T>
void OnNextModal(std::function<void(T&)> act, int ms = 10000)
{
    auto* poll = new QTimer;
    const QDeadlineTimer deadline(ms);
    QObject::connect(poll, &QTimer::timeout, [poll, act, deadline] {
        auto* w = dynamic_cast<T*>(QApplication::activeModalWidget());
        if ((!w || !w->isVisible()) && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (w && w->isVisible())
            act(*w);
    });
    poll->start(5);
}

} // namespace vantaro::test
