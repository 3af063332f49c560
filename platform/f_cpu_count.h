#pragma once
// The processors this process may run on: those of its affinity mask (set by
// taskset, a container's cpuset or a job scheduler), not every processor the
// machine has. Threads beyond them only wait their turn and cost switches.

// At least 1.
int f_cpu_count();
