// One QGuiApplication for the whole test program (offscreen platform).
#pragma once

#include <QGuiApplication>

#include <cstdlib>

inline void EnsureGuiApp() {
    if (QGuiApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}
