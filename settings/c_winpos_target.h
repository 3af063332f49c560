#pragma once
// What the stored window placement needs of a window: the main window implements
// it over its widget, the tests over a plain record. Main thread only.

#include <QRect>
#include <QSize>

class c_winpos_target {
public:
    // The window state numbers as stored.
    enum : int { state_normal = 0, state_minimized = 1, state_maximized = 2 };

    virtual ~c_winpos_target() = default;

    // The primary screen's size in pixels.
    virtual QSize m_screen_size() const = 0;
    // The rectangle the window has, or returns to, in the normal state, even
    // while it is maximized or minimized.
    virtual QRect m_normal_rect() const = 0;
    virtual int m_window_state() const = 0;
    virtual void m_set_window_state(int state) = 0;

    // The placement is applied one edge at a time, top, left, width, height.
    virtual void m_set_top(int top) = 0;
    virtual void m_set_left(int left) = 0;
    virtual void m_set_width(int width) = 0;
    virtual void m_set_height(int height) = 0;
};
