// The rarpack command: options, errors, names as given, and no half-written archive.
#include "archive/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Rarpack : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("rarpack-test-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        write("a.txt", "alpha alpha alpha alpha\n");
        write("sub/b.bin", std::string(5000, '\x7f') + "tail");
        ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0644), 0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& contents) {
        std::ofstream(dir_ / name, std::ios::binary) << contents;
    }

    // Runs rarpack in the test directory; returns its exit status, stderr in `err`. A run that
    // hangs (on a FIFO, say) is killed after a generous while and reported as such.
    int run(const std::string& args, std::string* err = nullptr) {
        const std::string log = (dir_ / "stderr.log").string();
        const std::string cmd = "cd '" + dir_.string() + "' && timeout -s KILL 20 '" RARPACK_PATH "' " + args +
                                " >/dev/null 2>'" + log + "'";
        const int status = std::system(cmd.c_str());
        if (err) {
            std::ifstream in(log);
            err->assign(std::istreambuf_iterator<char>(in), {});
        }
        fs::remove(log);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string extract(const std::string& archive, const char* name, const char* password) {
        unsigned char* data = nullptr;
        uint32_t size = 0;
        if (!extractArchiveEntry(&data, &size, name, (dir_ / archive).c_str(), password)) return "<failed>";
        std::string s(reinterpret_cast<char*>(data), size);
        std::free(data);
        return s;
    }

    // Everything in the directory but the inputs.
    std::vector<std::string> leftovers() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string n = e.path().filename().string();
            if (n != "a.txt" && n != "sub" && n != "pipe") out.push_back(n);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_;
};

TEST_F(Rarpack, HelpSucceeds) { EXPECT_EQ(run("--help"), 0); }

TEST_F(Rarpack, EntriesAreNamedAsGiven) {
    for (const std::string options : {"", "-m0", "-m5 -s", "-m5 -p plimsorvat", "-s -m1 -p x"}) {
        ASSERT_EQ(run(options + " out.dat a.txt sub/b.bin"), 0) << options;
        const char* password = options.find("-p plimsorvat") != std::string::npos ? "plimsorvat"
                               : options.find("-p x") != std::string::npos        ? "x"
                                                                                  : nullptr;
        EXPECT_EQ(extract("out.dat", "a.txt", password), "alpha alpha alpha alpha\n") << options;
        EXPECT_EQ(extract("out.dat", "sub/b.bin", password), std::string(5000, '\x7f') + "tail");
        EXPECT_EQ(extract("out.dat", "b.bin", password), "<failed>");
        EXPECT_EQ(leftovers(), std::vector<std::string>{"out.dat"}) << options;
    }
}

TEST_F(Rarpack, FailuresExitNonZeroAndLeaveNoArchive) {
    const struct {
        const char* args;
        const char* message;  // part of what stderr must say
    } cases[] = {
        {"", "need an archive"},
        {"out.dat", "need an archive"},
        {"-x out.dat a.txt", "unknown option"},
        {"-m9 out.dat a.txt", "unknown option"},
        {"out.dat a.txt -p", "needs a password"},
        {"out.dat a.txt missing.txt", "missing.txt"},
        {"out.dat sub", "not a regular file (it is a directory)"},
        {"out.dat a.txt pipe", "not a regular file (it is a FIFO)"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_NE(run(c.args, &err), 0) << c.args;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
        EXPECT_TRUE(leftovers().empty()) << c.args;
    }
}

TEST_F(Rarpack, FailedRunKeepsTheOldArchive) {
    ASSERT_EQ(run("out.dat a.txt"), 0);
    EXPECT_NE(run("out.dat a.txt missing.txt"), 0);
    EXPECT_EQ(extract("out.dat", "a.txt", nullptr), "alpha alpha alpha alpha\n");
    EXPECT_EQ(leftovers(), std::vector<std::string>{"out.dat"});
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// However the archive is named among the inputs (another spelling, a link to it, a hard link,
// or the archive given through a link), it is refused as an input and stays as it was.
TEST_F(Rarpack, ArchiveIsNeverPackedIntoItself) {
    ASSERT_EQ(run("out.dat a.txt"), 0);
    fs::create_symlink("out.dat", dir_ / "soft.dat");
    fs::create_hard_link(dir_ / "out.dat", dir_ / "hard.dat");
    const std::string before = readAll(dir_ / "out.dat");
    const std::string here = dir_.filename().string();
    for (const std::string& args :
         std::vector<std::string>{"out.dat out.dat", "out.dat ./out.dat", "./out.dat a.txt sub/../out.dat",
                                  "out.dat ../" + here + "/out.dat", "out.dat a.txt soft.dat", "out.dat hard.dat",
                                  "soft.dat out.dat", "hard.dat a.txt out.dat"}) {
        std::string err;
        EXPECT_NE(run(args, &err), 0) << args;
        EXPECT_NE(err.find("into itself"), std::string::npos) << args << ": " << err;
        EXPECT_EQ(readAll(dir_ / "out.dat"), before) << args;
        EXPECT_EQ(leftovers(), (std::vector<std::string>{"hard.dat", "out.dat", "soft.dat"})) << args;
    }
    // Inputs that only look alike are packed: a link to an input, and a new archive named like
    // no input.
    ASSERT_EQ(run("new.dat a.txt soft.dat"), 0);
    EXPECT_EQ(extract("new.dat", "soft.dat", nullptr), before);
    EXPECT_EQ(extract("new.dat", "a.txt", nullptr), "alpha alpha alpha alpha\n");
}

// Inputs larger than the pieces they are read and written in: text that reaches past the
// unpacker's 1 MB window, and noise that does not compress, so its first attempt is dropped
// from the archive file and the entry is stored instead.
TEST_F(Rarpack, LargeInputsComeBackWhole) {
    uint32_t seed = 1;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::string text, noise;
    while (text.size() < 1500000) {
        text += "word" + std::to_string(next() >> 22);
        text += (next() >> 28) == 0 ? '\n' : ' ';
    }
    while (noise.size() < 200000) noise += static_cast<char>(next() >> 24);
    write("big.txt", text);
    write("noise.bin", noise);
    struct Case {
        const char* args;
        const char* password;
    };
    for (const Case& c :
         {Case{"-m1 out.dat noise.bin big.txt", nullptr}, Case{"-m1 -s -p pw out.dat big.txt noise.bin", "pw"}}) {
        ASSERT_EQ(run(c.args), 0) << c.args;
        EXPECT_EQ(extract("out.dat", "big.txt", c.password), text) << c.args;
        EXPECT_EQ(extract("out.dat", "noise.bin", c.password), noise) << c.args;
    }
    // Alone and stored: marker, main header, file header, the bytes, end block.
    ASSERT_EQ(run("-m3 out.dat noise.bin"), 0);
    EXPECT_EQ(fs::file_size(dir_ / "out.dat"), 7 + 13 + 32 + 9 + noise.size() + 7);
    EXPECT_EQ(extract("out.dat", "noise.bin", nullptr), noise);
}

}  // namespace
