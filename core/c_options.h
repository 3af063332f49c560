#pragma once
// The option settings: one process-wide variable each, named everywhere by the
// name of the stored value that keeps it. They hold the defaults below until the
// settings file is loaded.
//
// Threads: written on the main thread only. The scan thread reads
// GetCompressedFileSize, WaitCoefficient, ShowFileScanError and DefaultClusterSize
// while it runs, so every number and flag is an atomic (relaxed is enough: each
// is one value, and a change takes effect for what is read afterwards). The two
// texts are main-thread only.

#include <QString>

#include <atomic>

namespace opt {

// Bit 1 folders before files; key bits 2 name, 4 size, 8 type, 16 last write time.
enum : int { sort_folders_first = 1, sort_name = 2, sort_size = 4, sort_type = 8, sort_time = 16 };

inline std::atomic<int> Sort{3};
inline std::atomic<bool> SortTree{false};
inline std::atomic<bool> CheckLocalHardDrive{true};
inline std::atomic<bool> CheckRemovableDrive{false};
inline std::atomic<bool> CheckNetworkDrive{false};
inline std::atomic<bool> CheckNetworkSharedFolder{false};
inline std::atomic<bool> ShowAboutAtStartup{true};
inline std::atomic<bool> StopAutoUpdate{true};
inline QString StartPath = QStringLiteral("/"); // the system drive on this platform
inline std::atomic<int> PercentInDrive{0};
inline QString FolerSizeUnit = QStringLiteral("KB");
inline std::atomic<int> DefaultClusterSize{4096};
inline std::atomic<bool> GetCompressedFileSize{false};
inline std::atomic<double> WaitCoefficient{1.0};
inline std::atomic<int> NumberOfFractionInSize{0};
inline std::atomic<bool> ShowFileScanError{true};
inline std::atomic<int> FontSize{9};

// The window font sizes that a settings file may hold (points): a stored size
// outside them is damage, not a choice (the options dialog offers 9 to 13), and
// a font of thousands of points leaves the window without a readable line.
constexpr int font_size_min = 6;
constexpr int font_size_max = 72;

// Puts every setting back to its default (tests, and a settings file that could
// not be used at all).
void f_reset_defaults();

} // namespace opt
