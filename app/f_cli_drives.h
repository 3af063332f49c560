#pragma once
// "dravimo --drives": the drives of the mount table as text, for scripts and for
// checking the drive figures against df. Needs no display.
//
// One line per drive, fields separated by a tab, no header:
//   mount point, type text, file system, label, capacity bytes, used bytes,
//   free bytes, bytes per cluster
// Capacity is df's "1B-blocks" and free is df's "Available" (what an ordinary
// user may still write); used is capacity minus free, as the drive columns show
// it, so it includes the blocks reserved for root and can exceed df's "Used".
// The numbers are empty for a drive whose details cannot be read. A tab, a line
// feed or a backslash inside a field is written as \011, \012 or \134, as the
// kernel writes them in the mount table. Texts are UTF-8.

#include <cstdio>

// Writes the lines; returns the process exit code (0, or 1 when the output
// could not be written).
int f_cli_drives(FILE* out);
