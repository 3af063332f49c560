#pragma once
// One QApplication for a GUI test program, made on first use and kept to the end
// (widgets may outlive any one test), with the program's fonts.

#include "settings/f_font_setup.h"

#include <QApplication>

inline void f_test_app()
{
    static int argc = 1;
    static char name[] = "dravimo-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        f_font_setup();
        return a;
    }();
    (void)app;
}
