// The program's run: start-up, frame loop and teardown inside the one fatal-error handler.
// main() and the capture front end both call runDemo(); it returns the process exit code.
#pragma once

#include <functional>

#include "shell/options.h"

// 0 after a normal end; 1 after a fatal error was shown with MessageBoxA. The options' window
// mode, start time and muting apply here; the draw size and the sound backend are chosen by the
// caller beforehand (they are the platform's), see applyPlatformOptions.
int runDemo(const DemoOptions& options = {});

// The options that choose platform services before any is made: the software device's draw size
// and the silent sound backend. Nothing on Windows, where the system supplies both.
void applyPlatformOptions(const DemoOptions& options);

// The handler around a whole run: a thrown message text, a standard exception's what() or
// "unknown internal error" is shown in a message box (no owner, default caption) and gives 1.
// Whatever the body constructed is destroyed by unwinding before the box is shown.
int runGuarded(const std::function<void()>& body);
