// Watching the demo from outside: its console's music clock and its screen against a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/x_session.h"

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// An RGB picture; empty (0 × 0) when the file cannot be read.
Picture loadPng(const std::string& path);

// Mean absolute difference per channel between the screen and the picture stretched over it,
// leaving out a margin where the texture's edges blend.
double difference(const Screenshot& shot, const Picture& picture);

// The music time of the last status line on the console; -1 before the first.
double musicTime(const std::string& console);

// Waits until the demo's clock reads at least `seconds`, at most timeoutSeconds; what it read then.
double waitForMusicTime(ChildProcess& demo, double seconds, double timeoutSeconds = 40);
