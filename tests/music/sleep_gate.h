// Holds the music thread in its 100 ms sleeps until the test lets it go, so every refill happens
// exactly when the test says. Other sleeps (the lost-buffer pause) pass in real time. Install it
// before the music thread is made: threads made earlier sleep as usual.
#pragma once

namespace sleep_gate {

void install();    // the hook on, the gate closed, the count at 0
void uninstall();  // the gate open for good, then the hook off
// Until `count` gated sleeps have begun; false after 10 s.
bool waitForSleeps(unsigned count);
void letOneGo();
// Gated sleeps pass (in real time) from now on.
void open();

}  // namespace sleep_gate
