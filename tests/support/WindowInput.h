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
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vantaro::test {

namespace detail {
// The time stamp of the next input event, in milliseconds. Separate gestures lie a second apart, so two
// clicks at one spot never count as a double click unless the test asks for one.
inline ulong& InputClock()
{
    static ulong now = 1'000'000;
    return now;
}
inline ulong NextGesture() { return InputClock() += 1000; }
inline ulong Tick(ulong ms = 20) { return InputClock() += ms; }
} // namespace detail

// The native window a widget is drawn in (made when the widget has none yet).
inline QWindow* WindowOf(QWidget* widget)
{
    QWidget* top = widget->window();
    if (!top->windowHandle())
        top->winId();
    return top->windowHandle();
}

// A point of the widget in the coordinates of its native window.
inline QPointF InWindow(QWidget* widget, QPoint pos)
{
    return QPointF(widget->mapTo(widget->window(), pos));
}

inline QPoint Center(QWidget* widget) { return widget->rect().center(); }

// One mouse event on the widget's window: the buttons held after it, the button that changed, its type.
inline void MouseEvent(QWidget* widget, QPoint pos, Qt::MouseButtons held, Qt::MouseButton button, QEvent::Type type,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow* window = WindowOf(widget);
    const QPointF local = InWindow(widget, pos);
    const QPointF global = QPointF(widget->mapToGlobal(pos));
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, detail::Tick(), local, global, held, button, type, modifiers);
}

inline void MouseMove(QWidget* widget, QPoint pos, Qt::MouseButtons held = Qt::NoButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    MouseEvent(widget, pos, held, Qt::NoButton, QEvent::MouseMove, modifiers);
}

inline void Click(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    detail::NextGesture();
    QPointer<QWidget> guard(widget);
    MouseMove(widget, pos, Qt::NoButton, modifiers);
    if (!guard) return;
    MouseEvent(widget, pos, button, button, QEvent::MouseButtonPress, modifiers);
    // The press may have closed the widget (a pop-up) or opened a modal loop that is over by now.
    if (!guard) return;
    MouseEvent(widget, pos, Qt::NoButton, button, QEvent::MouseButtonRelease, modifiers);
}
inline void Click(QWidget* widget) { Click(widget, Center(widget)); }

inline void RightClick(QWidget* widget, QPoint pos) { Click(widget, pos, Qt::RightButton); }

// Two clicks within the double-click time: Qt makes the second press a double click.
inline void DoubleClick(QWidget* widget, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QPointer<QWidget> guard(widget);
    Click(widget, pos, Qt::LeftButton, modifiers);
    if (!guard) return;
    MouseEvent(widget, pos, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, modifiers);
    if (!guard) return;
    MouseEvent(widget, pos, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, modifiers);
}

inline void Wheel(QWidget* widget, QPoint pos, int steps, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    detail::NextGesture();
    QWindowSystemInterface::handleWheelEvent(WindowOf(widget), detail::Tick(), InWindow(widget, pos),
                                             QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, 120 * steps),
                                             modifiers);
    // The wheel and close events of the interface are queued: delivered here, before the call returns.
    QWindowSystemInterface::flushWindowSystemEvents();
}

// Presses the button on `from`, moves in steps to `to` on the widget `onto` (which may be in another
// window, as when a field is dragged from a tool window onto the page) and releases there. The moves
// and the release come from the event loop, so a drag-and-drop that runs a loop of its own receives
// them as it would from the mouse; returns once the button is released.
inline void Drag(QWidget* from, QPoint start, QWidget* onto, QPoint end, Qt::MouseButton button = Qt::LeftButton,
                 int steps = 8)
{
    detail::NextGesture();
    MouseMove(from, start);
    MouseEvent(from, start, button, button, QEvent::MouseButtonPress);
    QPointer<QWidget> source(from), target(onto);
    QEventLoop loop;
    bool released = false;
    int step = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++step;
        if (!source || !target) {
            timer.stop();
            released = true;
            loop.quit();
            return;
        }
        // The first moves stay in the source so it sees the drag start; then the pointer travels.
        if (step <= steps) {
            const double t = double(step) / steps;
            const QPoint startGlobal = source->mapToGlobal(start), endGlobal = target->mapToGlobal(end);
            const QPoint global = startGlobal + (endGlobal - startGlobal) * t;
            QWidget* over = step <= steps / 2 ? source.data() : target.data();
            MouseMove(over, over->mapFromGlobal(global), button);
            return;
        }
        timer.stop();
        MouseEvent(target, end, Qt::NoButton, button, QEvent::MouseButtonRelease);
        released = true;
        loop.quit();
    });
    timer.start();
    if (!released)
        loop.exec();
}
inline void Drag(QWidget* widget, QPoint start, QPoint end) { Drag(widget, start, widget, end); }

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

// Presses and releases a key on the window in front (the focus window, as the keyboard does), or on
// the given widget's window. Shortcuts are looked up as for a real key press.
inline void Key(QWindow* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QString text = {})
{
    if (text.isEmpty())
        text = KeyText(key, modifiers);
    detail::NextGesture();
    QPointer<QWindow> guard(window);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, detail::Tick(), QEvent::KeyPress, key, modifiers, text);
    if (!guard) return;
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, detail::Tick(), QEvent::KeyRelease, key, modifiers, text);
    // The modifier keys are let go last, so the application holds no modifier afterwards.
    if (guard && (modifiers & Qt::ControlModifier))
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, detail::Tick(), QEvent::KeyRelease, Qt::Key_Control, modifiers & ~Qt::ControlModifier);
    if (guard && (modifiers & Qt::ShiftModifier))
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, detail::Tick(), QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
}
inline void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Key(WindowOf(widget), key, modifiers);
}
inline void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow* window = QGuiApplication::focusWindow();
    if (!window) {
        ADD_FAILURE() << "no window has the keyboard focus";
        return;
    }
    Key(window, key, modifiers);
}

// Types the text into the window in front, a key per character (text outside ASCII arrives as an
// input method would hand it over: a key event carrying the character).
inline void Type(const QString& text)
{
    QWindow* window = QGuiApplication::focusWindow();
    if (!window) {
        ADD_FAILURE() << "no window has the keyboard focus";
        return;
    }
    for (QChar c : text) {
        if (c == QLatin1Char('\n')) {
            Key(window, Qt::Key_Return);
            continue;
        }
        const ushort u = c.unicode();
        int key = Qt::Key_unknown;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        if (u >= 'a' && u <= 'z')
            key = Qt::Key_A + (u - 'a');
        else if (u >= 'A' && u <= 'Z') {
            key = u;
            modifiers = Qt::ShiftModifier;
        } else if (u >= 0x20 && u < 0x7f)
            key = u;
        Key(window, key, modifiers, QString(c));
    }
}

// Spins the event loop until `done` holds or the deadline passes; false on the deadline.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(20))
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > deadline.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A menu's caption as the user reads it: without the mnemonic's "&".
inline QString Caption(const QAction* action)
{
    QString text = action->text();
    return text.remove(QLatin1Char('&'));
}

// Clicks the item with the caption in the open menu; false (and a test failure) when it has none.
inline bool ClickMenuItem(QMenu* menu, const QString& item)
{
    for (QAction* a : menu->actions())
        if (Caption(a) == item) {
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
        if (Caption(a) == menu && a->menu()) {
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
        if (W* w = ModalOf<W>(name.empty() ? nullptr : name.c_str())) {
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
