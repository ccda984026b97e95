// Mouse and keyboard input for window tests, delivered the way a real mouse and keyboard arrive: through
// the window system interface to the QWindow under the widget. Qt then does what it does for a user: it
// routes the event to the widget under the point (or to the open pop-up), finds shortcuts, turns a
// right press into a context-menu event and two quick presses into a double click.
//
// Also the one driver of modal windows for tests: a modal dialog runs its own loop, so the test says
// beforehand what to do with it once it shows (WhenModal), with a deadline after which the test fails
// and the dialog is closed, so the test goes on instead of hanging.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTabBar>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// Failures show Qt's strings as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace vantaro::test {

namespace detail {
// The time stamp of the next input event, in milliseconds. Separate gestures lie a second apart, so two
// clicks at one spot never count as a double click unless the test asks for one.
inline ulong& InputClock()
{
    static ulong now = 1'000'000;
    return now;
}
inline ulong NextTime(ulong step = 1000) { return InputClock() += step; }
// The mouse buttons held down, as the window system reports them with every mouse event.
inline Qt::MouseButtons& HeldButtons()
{
    static Qt::MouseButtons held;
    return held;
}
} // namespace detail

// The native window a widget is drawn in (made when the widget has none yet).
inline QWindow* WindowOf(QWidget* widget)
{
    QWidget* top = widget->window();
    if (!top->windowHandle())
        top->winId();
    if (!top->windowHandle())
        throw std::logic_error("the widget has no window");
    return top->windowHandle();
}

inline QPoint Center(QWidget* widget) { return widget->rect().center(); }

// One mouse event at `pos` in the widget's coordinates, `step` milliseconds after the one before.
inline void MouseEvent(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier, ulong step = 1000)
{
    QWindow* window = WindowOf(widget);
    const QPointF local(widget->mapTo(widget->window(), pos));
    const QPointF global(widget->mapToGlobal(pos));
    Qt::MouseButtons& held = detail::HeldButtons();
    if (type == QEvent::MouseButtonPress)
        held |= button;
    else if (type == QEvent::MouseButtonRelease)
        held &= ~Qt::MouseButtons(button);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, detail::NextTime(step), local, global, held, type == QEvent::MouseMove ? Qt::NoButton : button, type,
        modifiers);
}

// What a click-to-focus window manager does on a press: the window pressed on becomes the active one
// (pop-ups excepted), so the keys that follow go to it.
inline void ActivateOnPress(QWidget* w)
{
    QWindow* window = WindowOf(w);
    if (window->type() == Qt::Popup || window->type() == Qt::ToolTip || QGuiApplication::focusWindow() == window)
        return;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->window() != w->window() &&
                                                            !modal->window()->isAncestorOf(w->window()))
        return;
    QWindowSystemInterface::handleWindowActivated(window, Qt::ActiveWindowFocusReason);
    QWindowSystemInterface::flushWindowSystemEvents();
    // On an X server without a window manager nobody moves the server's input focus on a click, and
    // the focus-out of a dialog closed just before takes the activation back: ask the server, as a
    // window manager would, and wait for it to answer.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        window->requestActivate();
        WaitFor([&] { return QGuiApplication::focusWindow() == window; }, 1000);
    }
}

// Brings the widget's window to the front with the keyboard focus, as the user's click on it would
// under a window manager; whether it got there.
inline bool Activate(QWidget* widget)
{
    QWidget* top = widget->window();
    top->raise();
    QWindowSystemInterface::handleWindowActivated(WindowOf(top), Qt::ActiveWindowFocusReason);
    QWindowSystemInterface::flushWindowSystemEvents();
    return WaitFor([&] { return QApplication::activeWindow() == top; }, 3000);
}

inline void MousePress(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QPointer<QWidget> guard(w);
    ActivateOnPress(w);
    if (guard) MouseEvent(w, QEvent::MouseButtonPress, pos, b, m);
}
inline void MouseRelease(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    MouseEvent(w, QEvent::MouseButtonRelease, pos, b, m, 50);
}
inline void MouseMove(QWidget* w, QPoint pos, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    MouseEvent(w, QEvent::MouseMove, pos, Qt::NoButton, m, 20);
}

// Each step stops when the event before it closed the widget (a pop-up, a dialog).
inline void Click(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QPointer<QWidget> guard(w);
    MouseMove(w, pos, m);
    if (guard) MousePress(w, pos, b, m);
    if (guard) MouseRelease(w, pos, b, m);
    else detail::HeldButtons() &= ~Qt::MouseButtons(b);
}
inline void Click(QWidget* w) { Click(w, Center(w)); }
inline void RightClick(QWidget* w, QPoint pos) { Click(w, pos, Qt::RightButton); }

// Two clicks within the double-click time: Qt makes the second press a double click.
inline void DoubleClick(QWidget* w, QPoint pos, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QPointer<QWidget> guard(w);
    Click(w, pos, Qt::LeftButton, m);
    if (guard) MouseEvent(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, m, 60);
    if (guard) MouseRelease(w, pos, Qt::LeftButton, m);
    else detail::HeldButtons() = Qt::NoButton;
}

// Turns of the wheel at `pos`: positive away from the user.
inline void Wheel(QWidget* w, QPoint pos, int notches, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWindowSystemInterface::handleWheelEvent(WindowOf(w), detail::NextTime(), QPointF(w->mapTo(w->window(), pos)),
                                             QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, 120 * notches), m);
    // The interface queues wheel events: delivered here, before the call returns.
    QWindowSystemInterface::flushWindowSystemEvents();
}

// Presses the left button on `from`, moves in steps to `end` on the widget `onto` (which may be in
// another window, as when a field is dragged from a tool window onto the page) and releases there. The
// moves and the release come from the event loop, so a drag-and-drop that runs a loop of its own gets
// them as it gets them from the mouse; returns once the button is released.
inline void Drag(QWidget* from, QPoint start, QWidget* onto, QPoint end, Qt::KeyboardModifiers m = Qt::NoModifier,
                 int steps = 8)
{
    MouseMove(from, start, m);
    MousePress(from, start, Qt::LeftButton, m);
    QPointer<QWidget> source(from), target(onto);
    QEventLoop loop;
    bool released = false;
    int step = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++step;
        if (!source || !target) {
            detail::HeldButtons() = Qt::NoButton;
        } else if (step <= steps) {
            // The first half of the moves stays over the source, so it sees the drag start.
            const QPoint a = source->mapToGlobal(start), b = target->mapToGlobal(end);
            const QPoint global = a + (b - a) * step / steps;
            QWidget* over = step <= steps / 2 ? source.data() : target.data();
            MouseEvent(over, QEvent::MouseMove, over->mapFromGlobal(global), Qt::NoButton, m, 20);
            return;
        } else {
            MouseRelease(target, end, Qt::LeftButton, m);
        }
        timer.stop();
        released = true;
        loop.quit();
    });
    timer.start();
    if (!released)
        loop.exec();
}
inline void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    Drag(w, from, w, to, m);
}

// The text a key types, for the keys that type one.
inline QString KeyText(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(modifiers & Qt::ShiftModifier ? key : key - Qt::Key_A + 'a'));
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return QString(QChar(key));
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return QStringLiteral("\r");
    if (key == Qt::Key_Tab)
        return QStringLiteral("\t");
    if (key == Qt::Key_Escape)
        return QString(QChar(0x1b));
    if (key == Qt::Key_Backspace)
        return QString(QChar(0x08));
    return {};
}

// Presses and releases a key on the window: its focused widget gets it, or the pop-up menu open over
// it, and shortcuts are looked up, as with a real keyboard. The modifier keys are let go last, so the
// application holds no modifier afterwards.
inline void Key(QWindow* target, int key, Qt::KeyboardModifiers m = Qt::NoModifier, QString text = {})
{
    if (text.isEmpty())
        text = KeyText(key, m);
    // The press may close the window (Esc on a dialog); the rest then goes nowhere.
    QPointer<QWindow> window(target);
    auto send = [&](QEvent::Type type, int k, Qt::KeyboardModifiers mods, const QString& t) {
        if (window)
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
                window, detail::NextTime(50), type, k, mods, t);
    };
    send(QEvent::KeyPress, key, m, text);
    send(QEvent::KeyRelease, key, m, text);
    if (m & Qt::ControlModifier)
        send(QEvent::KeyRelease, Qt::Key_Control, m & ~Qt::ControlModifier, {});
    if (m & Qt::ShiftModifier)
        send(QEvent::KeyRelease, Qt::Key_Shift, m & ~(Qt::ControlModifier | Qt::ShiftModifier), {});
}
inline void Key(QWidget* w, int key, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = QString())
{
    Key(WindowOf(w), key, m, text);
}
// A key on the window that has the keyboard focus.
inline void Key(int key, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    if (QWindow* window = QGuiApplication::focusWindow())
        Key(window, key, m);
    else
        ADD_FAILURE() << "no window has the keyboard focus";
}

// Types the text, a key per character (text outside ASCII arrives as an input method hands it over: a
// key event carrying the character), on the window of `w`.
inline void Type(QWidget* w, const QString& text)
{
    QWindow* window = WindowOf(w);
    for (QChar c : text) {
        if (c == QLatin1Char('\n')) {
            Key(window, Qt::Key_Return);
            continue;
        }
        const ushort u = c.unicode();
        int key = Qt::Key_unknown;
        Qt::KeyboardModifiers m = Qt::NoModifier;
        if (u >= 'a' && u <= 'z')
            key = Qt::Key_A + (u - 'a');
        else if (u >= 'A' && u <= 'Z') {
            key = u;
            m = Qt::ShiftModifier;
        } else if (u >= 0x20 && u < 0x7f)
            key = u;
        Key(window, key, m, QString(c));
    }
}
// Types on the window that has the keyboard focus.
inline void Type(const QString& text)
{
    QWindow* window = QGuiApplication::focusWindow();
    if (!window) {
        ADD_FAILURE() << "no window has the keyboard focus";
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) {
            Type(w, text);
            return;
        }
}

// With VANTARO_SNAPSHOTS naming a folder, the widget as it shows is saved there as `name` (a PNG), to
// be looked at; nothing otherwise.
inline void Snapshot(QWidget* widget, const char* name)
{
    const QString folder = qEnvironmentVariable("VANTARO_SNAPSHOTS");
    if (!folder.isEmpty() && widget)
        widget->grab().save(folder + QLatin1Char('/') + QString::fromUtf8(name));
}

// A menu's caption as the user reads it: without the mnemonic ("&" or a trailing "(&N)").
inline QString Caption(QString text)
{
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)$"));
    return text.remove(mnemonic).remove(QLatin1Char('&'));
}
inline QString Caption(const QAction* action) { return Caption(action->text()); }

// Clicks the item with the caption in the open menu; false (and a test failure) when it has none.
inline bool ClickMenuItem(QMenu* menu, const QString& item)
{
    for (QAction* a : menu->actions())
        if (Caption(a) == Caption(item)) {
            Click(menu, menu->actionGeometry(a).center());
            return true;
        }
    ADD_FAILURE() << "the menu has no item " << item.toStdString();
    return false;
}

// Clicks the menu bar's entry and then the item in the menu it opens. When the item opens a modal
// dialog, this returns once the dialog has closed (drive it with WhenModal beforehand).
inline bool ChooseFromMenuBar(QMenuBar* bar, const QString& menu, const QString& item)
{
    for (QAction* a : bar->actions())
        if (Caption(a) == Caption(menu) && a->menu()) {
            Click(bar, bar->actionGeometry(a).center());
            if (!WaitFor([&] { return a->menu()->isVisible(); })) {
                ADD_FAILURE() << "the menu " << menu.toStdString() << " did not open";
                return false;
            }
            return ClickMenuItem(a->menu(), item);
        }
    ADD_FAILURE() << "the menu bar has no menu " << menu.toStdString();
    return false;
}

// Brings the tab that holds the widget to the front by clicking its tab.
inline void ClickTabOf(QTabWidget* tabs, QWidget* inside)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(inside)) {
            Click(tabs->tabBar(), tabs->tabBar()->tabRect(i).center());
            return;
        }
    ADD_FAILURE() << "no tab holds " << inside->objectName().toStdString();
}

// Closes the modal window as its user would: Esc, and, when it takes no notice of Esc, its title bar's
// close button. True when it is gone.
inline bool CloseModal(QWidget* modal)
{
    QPointer<QWidget> guard(modal);
    if (!modal->isVisible()) return true;
    Key(WindowOf(modal), Qt::Key_Escape);
    QApplication::processEvents();
    if (guard && guard->isVisible() && guard->windowHandle())
    {
        QWindowSystemInterface::handleCloseEvent(guard->windowHandle());
        QWindowSystemInterface::flushWindowSystemEvents();
    }
    QApplication::processEvents();
    return !guard || !guard->isVisible();
}

// What WhenModal looks for: a modal window of class W (and with the object name, when one is given).
template <class W>
W* ModalOf(const char* objectName)
{
    auto* w = dynamic_cast<W*>(QApplication::activeModalWidget());
    if (w && objectName && w->objectName() != QLatin1String(objectName))
        return nullptr;
    return w;
}

// Once a modal window of class W (with the object name, when given) is in front, runs `act` on it once.
// When none shows within `deadline`, the test fails and whatever modal window is open is closed.
template <class W = QWidget>
void WhenModal(std::function<void(W&)> act, const char* objectName = nullptr,
               std::chrono::milliseconds deadline = std::chrono::seconds(20))
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    const std::string name = objectName ? objectName : "";
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act, name, deadline] {
        W* w = ModalOf<W>(name.empty() ? nullptr : name.c_str());
        // Once it is in front: its keys go where its focus is, as for the user, who waits to see it.
        if (w && (!w->windowHandle() || QGuiApplication::focusWindow() != w->windowHandle()) &&
            clock->elapsed() < 2000)
            return;
        if (w) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            act(*w);
            return;
        }
        if (clock->elapsed() > deadline.count()) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            QWidget* other = QApplication::activeModalWidget();
            ADD_FAILURE() << "no modal window " << typeid(W).name() << " " << name << " within " << deadline.count()
                          << " ms" << (other ? "; closing " + other->objectName().toStdString() : std::string());
            if (other) CloseModal(other);
        }
    });
    timer->start();
}

} // namespace vantaro::test
