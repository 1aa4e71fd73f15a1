// The demo takes no options; its arguments are ignored.
#include "shell/entry.h"

int main(int, char**) { return runDemo(); }
