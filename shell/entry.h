// The program's run: start-up, frame loop and teardown inside the one fatal-error handler.
// main() and the capture front end both call runDemo(); it returns the process exit code.
#pragma once

#include <functional>

// 0 after a normal end; 1 after a fatal error was shown with MessageBoxA.
int runDemo();

// The handler around a whole run: a thrown message text, a standard exception's what() or
// "unknown internal error" is shown in a message box (no owner, default caption) and gives 1.
// Whatever the body constructed is destroyed by unwinding before the box is shown.
int runGuarded(const std::function<void()>& body);
