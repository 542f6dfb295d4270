#pragma once
// What the kernel says about a running process: the processor time it has
// used, and its memory.

#include <QtGlobal>

// User plus system time in seconds; negative when the process is gone.
double cpuSeconds(qint64 pid);
// The share of one core the process used while this waited ms milliseconds.
double cpuShareOver(qint64 pid, int ms);
