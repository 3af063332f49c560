#pragma once
// Lets the settings store load a column state when the settings object is
// created and save it when the settings are saved (before the option settings
// each time). Main thread only.

#include "settings/c_reg_client.h"

class c_coldef;

class c_coldef_client final : public c_reg_client {
public:
    // The state must outlive the client.
    explicit c_coldef_client(c_coldef& coldef) : coldef_(coldef) {}

    void m_load(c_reg& reg) override;
    void m_save(c_reg& reg) override;

private:
    c_coldef& coldef_;
};

// The client of the program-wide column state, for f_reg_client_set; it lives
// as long as the program.
c_reg_client* f_coldef_main_client();
