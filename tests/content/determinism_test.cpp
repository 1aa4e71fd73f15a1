// The generator makes the same bytes every time: a second run into a fresh folder matches
// what the build left in data/.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <vector>

#include "tests/content/decoders.h"
#include "tests/content/paths.h"

namespace content {
namespace {

// One assetgen mode, and the files that mode writes into the folder it is given.
struct Generation {
    const char* mode;
    std::vector<const char*> files;
};

// Lets gtest name a parameter by its mode in failure messages.
void PrintTo(const Generation& g, std::ostream* os) { *os << g.mode; }

class Regenerated : public ::testing::TestWithParam<Generation> {};

TEST_P(Regenerated, MatchesTheBuildByteForByte) {
    const Generation& run = GetParam();
    // The process id and the mode keep concurrent runs and the two parameters in separate folders.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("assetgen-" + std::to_string(getpid()) + "-" + run.mode);
    std::filesystem::create_directories(dir);
    // Single quotes let the shell pass paths with spaces as one argument.
    std::string command = std::string("'") + ASSETGEN_PATH + "' " + run.mode + " '" + dir.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : run.files) {
        std::vector<uint8_t> again = readFile((dir / name).string());
        std::vector<uint8_t> built = readFile(dataFile(name));
        // An empty file means this run did not write it.
        EXPECT_FALSE(again.empty()) << name;
        EXPECT_TRUE(again == built) << name << " differs between two runs";
    }
    // Reached only after the generator exits with status 0; a failing ASSERT returns before this
    // line.
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Generator, Regenerated,
                         ::testing::Values(Generation{"music", {"tolvane.ogg"}},
                                           Generation{"pictures",
                                                      {"tolvane.jpg", "tolvane2.jpg", "tolvane3.jpg", "tolvane4.jpg",
                                                       "glowie.jpg", "crack.jpg", "noe_kult.png", "tolvanelogo.png"}}),
                         [](const auto& info) { return std::string(info.param.mode); });

}  // namespace
}  // namespace content
