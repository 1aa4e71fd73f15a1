// Sleep normally waits in real time; the capture mode replaces it with a wait on its virtual clock.
#pragma once

#include "platform/win32.h"

namespace platform {
using SleepFunction = void (*)(DWORD milliseconds);
// Null restores real-time sleeping.
void setSleepHook(SleepFunction hook);
}  // namespace platform
