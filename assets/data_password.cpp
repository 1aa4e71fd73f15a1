// The build-time password comes in as a compile definition, never as a literal here.
#include "assets/data_password.h"

#include <cstdlib>

#ifndef DEMO_DATA_PASSWORD_DEFAULT
#error "DEMO_DATA_PASSWORD_DEFAULT must be defined by the build"
#endif

const char* dataPassword() {
    if (const char* fromEnvironment = std::getenv("DEMO_DATA_PASSWORD")) return fromEnvironment;
    return DEMO_DATA_PASSWORD_DEFAULT;
}
