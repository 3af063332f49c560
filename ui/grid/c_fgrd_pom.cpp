/*
 * Connects the menu's aboutToShow signal to the grid, which does the filling itself.
 */
#include "ui/grid/c_fgrd_pom.h"

#include "ui/grid/c_fgrd.h"

c_fgrd_pom::c_fgrd_pom(c_fgrd* grid)
    : QMenu(grid)
    , fgrd(grid)
{
    connect(this, &QMenu::aboutToShow, this, &c_fgrd_pom::m_on_popup);
}

void c_fgrd_pom::m_on_popup()
{
    if (fgrd)
        fgrd->m_fill_colmenu(this);
}
