/*
 * Forwards the settings store's load and save calls to the referenced column state.
 */
#include "ui/grid/c_coldef_client.h"

#include "settings/c_reg.h"
#include "ui/grid/c_coldef.h"

void c_coldef_client::m_load(c_reg& reg)
{
    coldef_.m_load(reg);
}

void c_coldef_client::m_save(c_reg& reg)
{
    coldef_.m_save(reg);
}

c_reg_client* f_coldef_main_client()
{
    // Built on the first call; later calls return the same client.
    static c_coldef_client client(coldef_main);
    return &client;
}
