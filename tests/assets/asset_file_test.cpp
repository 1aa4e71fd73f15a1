// openAssetFile's two sources and the four stream operations.
#include <sys/stat.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "assets/asset_file.h"
#include "assets/data_password.h"
#include "tests/assets/asset_dir.h"
#include "tests/d3dx/image_fixtures.h"
#include "tests/support/in_child.h"
#include "tests/test_data.h"

namespace {

// The operations go into vorbisfile's callback set as they are.
[[maybe_unused]] constexpr ov_callbacks kCallbacks = {readAssetFile, seekAssetFile, closeAssetFile, tellAssetFile};

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, unsigned v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void put32(Bytes& b, std::uint32_t v) {
    b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}

// An archive of stored (unpacked, unencrypted) entries: signature, main header, one file block
// per entry with its bytes after the name.
Bytes storedArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    Bytes a = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    put16(a, 0), a.push_back(0x73), put16(a, 0), put16(a, 13), put16(a, 0), put32(a, 0);
    for (const auto& [name, text] : entries) {
        put16(a, 0);                           // header CRC, not checked
        a.push_back(0x74);                     // file block
        put16(a, 0x8000);                      // data follows
        put16(a, unsigned(32 + name.size()));  // header size
        put32(a, std::uint32_t(text.size()));  // packed size
        put32(a, std::uint32_t(text.size()));  // unpacked size
        a.push_back(3);                        // host
        put32(a, fixtures::crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        put32(a, 0);        // time
        a.push_back(20);    // version needed
        a.push_back(0x30);  // stored
        put16(a, unsigned(name.size()));
        put32(a, 0);  // attributes
        a.insert(a.end(), name.begin(), name.end());
        a.insert(a.end(), text.begin(), text.end());
    }
    return a;
}

std::string contents(MemoryFile* f) { return std::string(reinterpret_cast<char*>(f->data), f->size); }

class AssetFile : public fixtures::AssetDir {};

TEST_F(AssetFile, ArchiveComesBeforeLooseFile) {
    write("data.dat", storedArchive({{"both.txt", "from the archive"}, {"packed.txt", "packed only"}}));
    writeLoose("both.txt", "loose");
    writeLoose("loose.txt", "loose only");
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {{"both.txt", "from the archive"}, {"packed.txt", "packed only"}, {"loose.txt", "loose only"}};
    for (const Case& c : cases) {
        MemoryFile* f = openAssetFile(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(contents(f), c.expected);
        EXPECT_EQ(f->position, 0u);
        closeAssetFile(f);
    }
    EXPECT_EQ(openAssetFile("neither.txt"), nullptr);
}

// A stand-in for the archive reader: records what it is asked; supplies "fake.txt" only.
struct ReaderCall {
    std::string name, archive, password;
};
std::vector<ReaderCall> readerCalls;
int fakeArchiveReader(unsigned char** data, std::uint32_t* size, const char* name, const char* archivePath,
                      const char* password, ArchiveFailure* why) {
    readerCalls.push_back({name, archivePath, password ? password : "(null)"});
    *data = nullptr;
    *size = 0;
    *why = ArchiveFailure::noSuchEntry;
    if (std::strcmp(name, "fake.txt") != 0) return 0;
    *why = ArchiveFailure::none;
    *data = static_cast<unsigned char*>(std::malloc(4));
    std::memcpy(*data, "fake", 4);
    *size = 4;
    return 1;
}

// The reader seam: a stand-in is asked first, with "data.dat" and the data password, its failure
// falls through to the loose file, and null puts the real reader back.
TEST_F(AssetFile, ArchiveReaderCanBeStoodIn) {
    write("data.dat", storedArchive({{"packed.txt", "packed only"}}));
    writeLoose("loose.txt", "loose only");
    readerCalls.clear();
    setArchiveEntryReader(fakeArchiveReader);
    struct Case {
        const char* name;
        const char* expected;  // null: no asset
    } cases[] = {{"fake.txt", "fake"}, {"packed.txt", nullptr}, {"loose.txt", "loose only"}};
    for (const Case& c : cases) {
        MemoryFile* f = openAssetFile(c.name);
        if (!c.expected) {
            EXPECT_EQ(f, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(contents(f), c.expected);
        closeAssetFile(f);
    }
    setArchiveEntryReader(nullptr);
    MemoryFile* real = openAssetFile("packed.txt");
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(contents(real), "packed only");
    closeAssetFile(real);

    ASSERT_EQ(readerCalls.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(readerCalls[i].name, cases[i].name);
        EXPECT_EQ(readerCalls[i].archive, "data.dat");
        EXPECT_EQ(readerCalls[i].password, dataPassword());
    }
}

TEST_F(AssetFile, WithoutArchiveEverythingIsLoose) {
    Bytes binary = {0, 1, 2, 0xFF, 0, 0x1A};
    write("data/bin.dat", binary);
    writeLoose("empty.txt", "");
    MemoryFile* f = openAssetFile("bin.dat");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Bytes(f->data, f->data + f->size), binary);
    closeAssetFile(f);

    MemoryFile* empty = openAssetFile("empty.txt");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->size, 0u);
    char buffer[4];
    EXPECT_EQ(readAssetFile(buffer, 1, 4, empty), 0u);
    closeAssetFile(empty);
}

// Failures of the loose path give null: a directory (no length, no bytes), and a name too long
// for the path buffer, which must not open the file its cut-off path would name.
TEST_F(AssetFile, LooseFileThatCannotBeReadWholeGivesNull) {
    std::filesystem::create_directories("data/folder");
    std::string longName(251, 'n');  // "data/" + 251 bytes + terminator: 257 bytes
    writeLoose(std::string(250, 'n'), "cut-off path");
    writeLoose(longName, "too long");
    EXPECT_EQ(openAssetFile("folder"), nullptr);
    EXPECT_EQ(openAssetFile(""), nullptr);
    EXPECT_EQ(openAssetFile(longName.c_str()), nullptr);
    MemoryFile* fits = openAssetFile(std::string(250, 'n').c_str());
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(contents(fits), "cut-off path");
    closeAssetFile(fits);
}

TEST_F(AssetFile, PasswordSettingAndItsOverride) {
    EXPECT_STREQ(dataPassword(), DEMO_DATA_PASSWORD);
    setenv("DEMO_DATA_PASSWORD", "another", 1);
    EXPECT_STREQ(dataPassword(), "another");
    setenv("DEMO_DATA_PASSWORD", "", 1);
    EXPECT_STREQ(dataPassword(), "");
}

// An archive encrypted with "password": unreadable with the built-in password (the loose file
// answers), readable once the environment names its password.
TEST_F(AssetFile, EnvironmentPasswordOpensAnotherArchive) {
    std::filesystem::copy_file(testdata::path("rar/rar202-comment-psw.rar"), "data.dat");
    writeLoose("FILE1.TXT", "loose");
    MemoryFile* f = openAssetFile("FILE1.TXT");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(contents(f), "loose");
    closeAssetFile(f);

    setenv("DEMO_DATA_PASSWORD", "password", 1);
    f = openAssetFile("FILE1.TXT");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(contents(f), "file1\r\n");
    closeAssetFile(f);
}

// A data.dat or loose file that is a FIFO (or a link to one) is not supplied, at once, with a
// line on standard error naming it (once for data.dat); a link to a regular loose file is read. Each call runs in a
// child process so a blocking open fails the test instead of hanging it.
TEST_F(AssetFile, NonRegularFilesAreSkippedWithoutBlocking) {
    ASSERT_EQ(mkfifo("data.dat", 0644), 0);
    writeLoose("plain.txt", "loose");
    ASSERT_EQ(mkfifo("data/pipe.ogg", 0644), 0);
    std::filesystem::create_symlink("pipe.ogg", "data/pipe-link.ogg");
    std::filesystem::create_symlink("plain.txt", "data/link.txt");
    std::filesystem::create_directory("data/folder.png");
    const std::string archiveSkipped = "'data.dat' is a FIFO, not a regular file: not read\n";
    struct Case {
        const char* name;
        const char* expected;  // contents, or "<null>"
        std::string says;      // standard error in full
    } cases[] = {
        {"plain.txt", "loose", archiveSkipped},
        {"link.txt", "loose", archiveSkipped},
        {"pipe.ogg", "<null>", archiveSkipped + "'data/pipe.ogg' is a FIFO, not a regular file: not read\n"},
        {"pipe-link.ogg", "<null>", archiveSkipped + "'data/pipe-link.ogg' is a FIFO, not a regular file: not read\n"},
        {"folder.png", "<null>", archiveSkipped + "'data/folder.png' is a directory, not a regular file: not read\n"},
        {"absent.png", "<null>", archiveSkipped},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const auto result = fixtures::inChild([&] {
            MemoryFile* f = openAssetFile(c.name);
            const std::string got = f ? contents(f) : "<null>";
            closeAssetFile(f);
            return got;
        });
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(result.has_value()) << c.name << " blocked";
        EXPECT_EQ(*result, c.expected) << c.name;
        EXPECT_EQ(said, c.says) << c.name;
    }

    // The archive is asked for every asset, but passed over with one line for the whole run.
    testing::internal::CaptureStderr();
    const auto result = fixtures::inChild([&] {
        std::string got;
        for (const char* name : {"plain.txt", "absent.png", "link.txt"}) {
            MemoryFile* f = openAssetFile(name);
            got += f ? contents(f) + ";" : "<null>;";
            closeAssetFile(f);
        }
        return got;
    });
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "loose;<null>;loose;");
    EXPECT_EQ(said, archiveSkipped);
}

// Why data.dat did not supply an asset goes to standard error in one line, before the caller's
// own message ("Couldn't load audiofile"), and never with the password: for every reason but a
// missing entry, and for a missing entry only when the loose file is missing too. Without any
// data.dat, loose files are the normal set-up and nothing is said.
TEST_F(AssetFile, ArchiveFailureIsExplainedInOneLine) {
    const char* const password = "n0t-the-Right-one";
    Bytes damaged = storedArchive({{"song.ogg", "stored bytes"}});
    damaged.back() ^= 0x01;  // the last byte of the entry: its CRC-32 no longer matches
    const std::string notAnArchive = "just some text, no archive";
    struct Case {
        const char* archive;  // test-data archive copied to data.dat, "<damaged>", "<text>" or null: none
        const char* name;
        const char* loose;  // the loose file's contents, or null: none
        const char* says;   // standard error in full
    } cases[] = {
        {nullptr, "song.ogg", "loose", ""},
        {nullptr, "song.ogg", nullptr, ""},
        {"rar202-comment-psw.rar", "FILE1.TXT", "loose",
         "data.dat: 'FILE1.TXT' not read: wrong password or damaged data\n"},
        {"rar202-comment-psw.rar", "FILE1.TXT", nullptr,
         "data.dat: 'FILE1.TXT' not read: wrong password or damaged data\n"},
        {"rar202-comment-psw.rar", "song.ogg", "loose", ""},
        {"rar202-comment-psw.rar", "song.ogg", nullptr,
         "data.dat: 'song.ogg' not read: no such entry, and no loose file either\n"},
        {"seektest.rar", "stest1.txt", nullptr, "data.dat: 'stest1.txt' not read: unsupported version\n"},
        {"<damaged>", "song.ogg", "loose", "data.dat: 'song.ogg' not read: damaged data\n"},
        {"<text>", "song.ogg", nullptr, "data.dat: 'song.ogg' not read: not an archive\n"},
    };
    setenv("DEMO_DATA_PASSWORD", password, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.archive ? c.archive : "no archive") << ", " << c.name << ", "
                                        << (c.loose ? "loose file" : "no loose file"));
        std::filesystem::remove_all("data");
        std::filesystem::remove("data.dat");
        if (c.archive && std::string(c.archive) == "<damaged>")
            write("data.dat", damaged);
        else if (c.archive && std::string(c.archive) == "<text>")
            write("data.dat", notAnArchive);
        else if (c.archive)
            std::filesystem::copy_file(testdata::path(std::string("rar/") + c.archive), "data.dat");
        if (c.loose) writeLoose(c.name, c.loose);

        testing::internal::CaptureStderr();
        MemoryFile* f = openAssetFile(c.name);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f ? contents(f) : "<null>", c.loose ? c.loose : "<null>");
        closeAssetFile(f);
        EXPECT_EQ(said, c.says);
        EXPECT_EQ(said.find(password), std::string::npos);
    }
}

// The stream operations on a 37-byte asset holding 0, 1, ..., 36.
class Stream : public fixtures::AssetDir {
protected:
    void SetUp() override {
        AssetDir::SetUp();
        Bytes bytes;
        for (int i = 0; i < 37; ++i) bytes.push_back(std::uint8_t(i));
        write("data/37.bin", bytes);
        file = openAssetFile("37.bin");
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(closeAssetFile(file), 0);
        AssetDir::TearDown();
    }
    MemoryFile* file = nullptr;
};

TEST_F(Stream, ReadsWholeElementsOnly) {
    std::uint8_t out[40];
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(readAssetFile(out, 4, 10, file), 9u);
    EXPECT_EQ(tellAssetFile(file), 36);
    EXPECT_EQ(out[35], 35);
    EXPECT_EQ(out[36], 0xAA);  // the last byte stays unread
    EXPECT_EQ(readAssetFile(out, 4, 1, file), 0u);
    EXPECT_EQ(readAssetFile(out, 1, 5, file), 1u);
    EXPECT_EQ(out[0], 36);
    EXPECT_EQ(readAssetFile(out, 1, 5, file), 0u);
}

TEST_F(Stream, NothingToReadInto) {
    std::uint8_t out[4];
    EXPECT_EQ(readAssetFile(nullptr, 1, 4, file), 0u);
    EXPECT_EQ(readAssetFile(out, 1, 0, file), 0u);
    EXPECT_EQ(readAssetFile(out, 1, 4, nullptr), 0u);
    EXPECT_EQ(tellAssetFile(file), 0);
}

TEST_F(Stream, SeekAndTell) {
    struct Step {
        std::int64_t offset;
        int origin;
        long position;  // told afterwards
    } steps[] = {
        {0, SEEK_END, 37},  // the length, as the decoder learns it
        {-7, SEEK_END, 30}, {5, SEEK_CUR, 35},
        {-35, SEEK_CUR, 0}, {100, SEEK_SET, 100},                   // past the end: allowed
        {3, 7, 100},                                                // unknown origin: no change
        {12, SEEK_SET, 12}, {std::int64_t{1} << 32, SEEK_CUR, 12},  // the position keeps the low 32 bits
    };
    for (const Step& s : steps) {
        EXPECT_EQ(seekAssetFile(file, s.offset, s.origin), 0);
        EXPECT_EQ(tellAssetFile(file), s.position) << "after " << s.offset << " from " << s.origin;
    }
    std::uint8_t out[2];
    EXPECT_EQ(readAssetFile(out, 1, 2, file), 2u);
    EXPECT_EQ(out[0], 12);
    seekAssetFile(file, 40, SEEK_SET);
    EXPECT_EQ(readAssetFile(out, 1, 2, file), 0u);
    EXPECT_EQ(tellAssetFile(file), 40);
}

TEST(AssetFileNull, OperationsOnNullDoNothing) {
    EXPECT_EQ(closeAssetFile(nullptr), 0);
    EXPECT_EQ(tellAssetFile(nullptr), 0);
    EXPECT_EQ(seekAssetFile(nullptr, 5, SEEK_SET), 0);
}

}  // namespace
