// Placeholder until the timeline lands: nothing is loaded and every frame is left as cleared.
#include "demo/demo.h"

Demo::Demo(HWND) {}
Demo::~Demo() {}
void Demo::frame() {}
