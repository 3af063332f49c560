#pragma once
// The program's settings: the option settings, the main window's placement and
// the split bar position in the per-user store, and the one settings object of
// the run.
//
// Threads: main thread only, like everything that reads or writes the options'
// stored form (the scan thread reads the option globals themselves).

#include "settings/c_regcom.h"

class c_reg_client;

class c_reg : public c_regcom {
public:
    c_reg();

    // The placement of the main window, then the split bar's left edge, which
    // keeps its current value when none is stored.
    void m_mainform_load(c_winpos_target& form, int& splitbar_left);
    void m_mainform_save(const c_winpos_target& form, int splitbar_left);
    // The treemap pane below the grid: its height in pixels and whether it is
    // shown (TreemapHeight, ShowTreemap in General); each keeps its current
    // value when none is stored.
    void m_treemap_load(int& height, bool& shown);
    void m_treemap_save(int height, bool shown);

    // Every option setting, with the value in force as the default of each read
    // (StartPath is written but never read back).
    void m_option_load();
    void m_option_save();
};

// The settings object of the run: made while the main window is created, gone
// when it closes; null otherwise.
extern c_reg* reg_main;

// Makes the settings object, lets the client read its values, then loads the
// option settings.
void f_reg_create();
// Lets the client write its values, then stores the option settings.
void f_reg_save();
// Destroys the settings object; the values in memory stay.
void f_reg_free();

// Installs the part that keeps its own values in the store (null: none) and
// returns the previous one.
c_reg_client* f_reg_client_set(c_reg_client* client);
