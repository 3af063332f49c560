#pragma once
// A part of the program that keeps its own values in the settings store (the
// column catalogue): it reads them when the settings object is created and
// writes them when the settings are saved, before the option settings each time.
// Main thread only.

class c_reg;

class c_reg_client {
public:
    virtual ~c_reg_client() = default;
    virtual void m_load(c_reg& reg) = 0;
    virtual void m_save(c_reg& reg) = 0;
};
