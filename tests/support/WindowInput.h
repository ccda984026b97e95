// Input as a user gives it: mouse and keys enter through the window system on the widget's top-level
// QWindow (QWindowSystemInterface), so Qt routes them as it would real ones (focus, shortcuts,
// grabs, context menus). Each call delivers the event and lets it settle.
#pragma once

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace vantaro::test {

inline QWindow* TopWindow(QWidget* w)
{
    QWidget* top = w->window();
    top->winId(); // makes sure the window exists
    return top->windowHandle();
}

// A mouse event at `pos` in the widget's coordinates.
inline void MouseEvent(QWidget* w, QPoint pos, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                       Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWindow* win = TopWindow(w);
    const QPoint local = w->mapTo(w->window(), pos);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        win, QPointF(local), QPointF(w->mapToGlobal(pos)), held, button, type, mods);
    QApplication::processEvents();
}

inline void Press(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    MouseEvent(w, pos, QEvent::MouseButtonPress, b, b, m);
}

inline void Release(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    MouseEvent(w, pos, QEvent::MouseButtonRelease, b, Qt::NoButton, m);
}

inline void Click(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    Press(w, pos, b, m);
    Release(w, pos, b, m);
}

// Press at `from`, move in steps with the button held, release at `to`.
inline void Drag(QWidget* w, QPoint from, QPoint to, int steps = 8)
{
    Press(w, from);
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        MouseEvent(w, p, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    }
    Release(w, to);
}

// A key pressed and released on the focused widget of the widget's window.
inline void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QWindow* win = TopWindow(w);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(win, QEvent::KeyPress, key, mods,
                                                                                         text);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(win, QEvent::KeyRelease, key,
                                                                                         mods, text);
    QApplication::processEvents();
}

} // namespace vantaro::test
