#include "core/c_options.h"

void opt::f_reset_defaults()
{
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
