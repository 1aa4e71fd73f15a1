// Only regular files are opened, and nothing else blocks: a FIFO with no writer, a directory,
// a device. A link to a regular file is that file.
#include "archive/open_regular.h"

#include "archive_file.h"
#include "test_contents.h"
#include "tests/support/in_child.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary directory holding a regular file, a link to it, a dangling
// link, a directory, a FIFO and a link to that FIFO.
class OpenRegular : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/open-regular-XXXXXX";
        // mkdtemp fills in the XXXXXX in `pattern` itself, so dir_ takes the name after the call.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ / "plain.txt", std::ios::binary) << "plain bytes";
        fs::create_symlink(dir_ / "plain.txt", dir_ / "link.txt");
        fs::create_symlink(dir_ / "gone.txt", dir_ / "dangling.txt");
        fs::create_directory(dir_ / "folder");
        // No process ever opens this FIFO for writing, so a plain open for reading would block;
        // that is the case the tests guard against.
        ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0644), 0);
        fs::create_symlink(dir_ / "pipe", dir_ / "pipe-link");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string at(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// What openRegularFile gives for each kind of path: the bytes, the kind refused, or the open's
// own failure ("-").
TEST_F(OpenRegular, RegularFilesOpenAndOthersAreRefusedAtOnce) {
    const struct {
        std::string path;
        const char* expected;
    } cases[] = {
        {at("plain.txt"), "bytes: plain bytes"}, {at("link.txt"), "bytes: plain bytes"},
        {at("pipe"), "refused: a FIFO"},         {at("pipe-link"), "refused: a FIFO"},
        {at("folder"), "refused: a directory"},  {"/dev/null", "refused: a device"},
        {at("missing.txt"), "failed"},           {at("dangling.txt"), "failed"},
    };
    for (const auto& c : cases) {
        // Runs in a child process so that a blocking open yields no result instead of hanging the
        // test; an empty result is reported as "blocked".
        const auto result = fixtures::inChild([&] {
            // "untouched" only shows that the call writes kind: a null kind marks the open's own
            // failure, and a non-null kind names the refused file type.
            const char* kind = "untouched";
            std::FILE* f = openRegularFile(c.path.c_str(), &kind);
            if (!f) return kind ? std::string("refused: ") + kind : std::string("failed");
            char buffer[64];
            const size_t n = std::fread(buffer, 1, sizeof buffer, f);
            std::fclose(f);
            return "bytes: " + std::string(buffer, n);
        });
        ASSERT_TRUE(result.has_value()) << c.path << " blocked";
        EXPECT_EQ(*result, c.expected) << c.path;
        const char* kind = nonRegularKind(c.path.c_str());
        // nonRegularKind must name the same kind without opening anything; skipping 9 characters
        // drops "refused: ", and for regular, missing and dangling paths it must return null.
        EXPECT_STREQ(kind ? kind : "none", std::string(c.expected).rfind("refused: ", 0) == 0 ? c.expected + 9 : "none")
            << c.path;
    }
}

// The reader fails cleanly on an archive path that is no regular file, and reads an archive
// through a link.
TEST_F(OpenRegular, ArchiveReaderNeverBlocksOnItsArchivePath) {
    TempArchive archive;
    archive.pack({{"entry.txt", testcontent::text(300)}}, PackOptions{});
    // A link to a real archive must extract like the archive itself.
    fs::create_symlink(archive.path(), dir_ / "archive-link");
    const struct {
        std::string path;
        bool extracts;
    } cases[] = {{at("pipe"), false},  {at("pipe-link"), false},   {at("folder"), false},
                 {"/dev/null", false}, {at("archive-link"), true}, {archive.path(), true}};
    for (const auto& c : cases) {
        const auto result = fixtures::inChild([&] {
            unsigned char* data = nullptr;
            uint32_t size = 0;
            if (!extractArchiveEntry(&data, &size, "entry.txt", c.path.c_str(), nullptr))
                return std::string(data == nullptr && size == 0 ? "0 clean:" : "0 with leftovers:");
            std::string got(reinterpret_cast<char*>(data), size);
            std::free(data);
            return "1:" + got;
        });
        ASSERT_TRUE(result.has_value()) << c.path << " blocked";
        const std::vector<uint8_t> entry = testcontent::text(300);
        EXPECT_EQ(*result, c.extracts ? "1:" + std::string(entry.begin(), entry.end()) : "0 clean:") << c.path;
    }
}

}  // namespace
