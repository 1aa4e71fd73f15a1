// A test may replace every Sleep with its own (to hold a thread at its sleeps, say).
#pragma once

#include "platform/win32.h"

namespace platform {
using SleepFunction = void (*)(DWORD milliseconds);
// Null restores real-time sleeping.
void setSleepHook(SleepFunction hook);
}  // namespace platform
