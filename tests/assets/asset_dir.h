// A fresh working directory for one test, with helpers to put a data/ folder and a data.dat in
// it; the previous directory and DEMO_DATA_PASSWORD are restored afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

// Each test runs inside its own fresh directory, so relative paths such as "data/..." and
// "data.dat" resolve there.
class AssetDir : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        // mkdtemp overwrites the trailing XXXXXX in place, so this must be a writable array, not a
        // string literal; if it fails, the ASSERT returns before the working directory changes.
        char pattern[] = "/tmp/asset-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::current_path(root);
        // The value is saved before it is cleared so TearDown can restore it exactly, and an
        // originally unset variable is left unset.
        if (const char* p = std::getenv("DEMO_DATA_PASSWORD")) savedPassword = p;
        unsetenv("DEMO_DATA_PASSWORD");
    }
    void TearDown() override {
        // The old directory is restored first so the process never keeps a deleted directory as
        // its working directory.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(root);
        if (savedPassword)
            setenv("DEMO_DATA_PASSWORD", savedPassword->c_str(), 1);
        else
            unsetenv("DEMO_DATA_PASSWORD");
    }

    static void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
        // Missing parent folders are created, so writing "data/x" works before data/ exists; the
        // temporary stream is flushed and closed at the end of the statement.
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static void write(const std::filesystem::path& path, const std::string& text) {
        write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    void writeLoose(const std::string& name, const std::string& text) { write("data/" + name, text); }

    std::filesystem::path previous, root;
    std::optional<std::string> savedPassword;
};

}  // namespace fixtures
