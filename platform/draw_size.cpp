/*
 * Keeps the chosen draw size under a mutex, so readers on other threads get whole copies.
 */
#include "platform/draw_size.h"

#include <mutex>

namespace platform {

namespace {
std::mutex sizeLock;
DrawSize chosen;
}  // namespace

void setDrawSize(const DrawSize& size) {
    std::lock_guard lock(sizeLock);
    chosen = size;
}

DrawSize drawSize() {
    std::lock_guard lock(sizeLock);
    return chosen;
}

}  // namespace platform
