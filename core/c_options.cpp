/*
 * Restores the option variables to their defaults and tests whether candidate values are
 * acceptable; the checks change nothing.
 */
#include "core/c_options.h"

#include <cmath>

// These values repeat the initialisers in the header, so change both together.
void opt::f_reset_defaults()
{
    // 3 = sort_folders_first (1) + sort_name (2).
    Sort = 3;
    SortTree = false;
    CheckLocalHardDrive = true;
    CheckRemovableDrive = false;
    CheckNetworkDrive = false;
    CheckNetworkSharedFolder = false;
    ShowAboutAtStartup = true;
    StopAutoUpdate = true;
    StartPath = QStringLiteral("/");
    PercentInDrive = 0;
    FolerSizeUnit = QStringLiteral("KB");
    DefaultClusterSize = 4096;
    GetCompressedFileSize = false;
    WaitCoefficient = 1.0;
    NumberOfFractionInSize = 0;
    ShowFileScanError = true;
    FontSize = 9;
}

bool opt::f_font_size_ok(int v) { return v >= font_size_min && v <= font_size_max; }

bool opt::f_fraction_digits_ok(int v) { return v >= 0 && v <= fraction_digits_max; }

// The finite test matters for minus infinity, which would pass the upper bound.
bool opt::f_wait_coefficient_ok(double v) { return std::isfinite(v) && v <= wait_coefficient_max; }

// Case-sensitive: "kb" is refused.
bool opt::f_size_unit_ok(const QString& v)
{
    return v == QLatin1String("B") || v == QLatin1String("KB") || v == QLatin1String("MB") || v == QLatin1String("GB");
}
