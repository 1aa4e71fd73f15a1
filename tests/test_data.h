// Files the tests carry in tests/data. A missing one fails the test that asked for it, naming
// the path, rather than passing for a case that expects a file not to extract.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testdata {

// The full path of tests/data/<relative>.
inline std::string path(const std::string& relative) {
    const std::string full = std::string(DEMO_TESTDATA_DIR) + "/" + relative;
    if (!std::filesystem::is_regular_file(full)) ADD_FAILURE() << "test data missing: " << full;
    return full;
}

}  // namespace testdata
