// Where the build tree keeps the generated content.
#pragma once

#include <string>

namespace content {

inline std::string dataFile(const std::string& name) { return std::string(DEMO_BUILD_DIR "/data/") + name; }
inline std::string archivePath() { return DEMO_BUILD_DIR "/data.dat"; }

}  // namespace content
