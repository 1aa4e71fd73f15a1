// The container walk on archives from the packer, patched into the shapes that matter:
// names, signatures, versions, end blocks, odd headers, sizes that do not fit.
#include "archive/entry_names.h"
#include "archive_file.h"
#include "test_contents.h"

#include <cstring>

namespace {

using testcontent::text;

// Offsets of the file headers of a packed archive, in order.
std::vector<size_t> fileHeaders(const std::vector<uint8_t>& a) {
    std::vector<size_t> out;
    size_t pos = 7 + 13;
    // Every block starts with a 7-byte base: byte 2 is its type, bytes 3–4 its flags and bytes 5–6
    // its header size, both little-endian.
    while (pos + 7 <= a.size()) {
        const uint16_t flags = a[pos + 3] | a[pos + 4] << 8;
        const uint16_t size = a[pos + 5] | a[pos + 6] << 8;
        uint32_t pack = 0;
        // Flag 0x8000 means a 4-byte data size follows the base, and that data area is added to
        // the step; without the flag the step is the header size alone.
        if (flags & 0x8000) std::memcpy(&pack, &a[pos + 7], 4);
        if (a[pos + 2] == 0x74) out.push_back(pos);
        // For example, a header of size 40 with a data size of 100 moves pos by 140. A header size
        // of 0 would stop pos from moving, so the loop relies on the packer's well-formed output.
        pos += size + pack;
    }
    return out;
}

// A packing failure is only recorded through EXPECT_TRUE; the test goes on with whatever bytes
// came back.
std::vector<uint8_t> packed(const std::vector<PackEntry>& entries, int level = 3, bool solid = false) {
    std::vector<uint8_t> bytes;
    std::string error;
    PackOptions options;
    options.level = level;
    options.solid = solid;
    EXPECT_TRUE(packArchive(entries, options, bytes, error)) << error;
    return bytes;
}

// Round-trips through a temporary archive file. `out` receives the bytes even when extraction
// fails, so callers check the returned flag first.
bool extracts(const std::vector<uint8_t>& bytes, const char* name, const char* password,
              std::vector<uint8_t>* out = nullptr) {
    TempArchive a;
    a.write(bytes);
    std::vector<uint8_t> got;
    const bool ok = a.extract(name, password, got);
    if (out) *out = got;
    return ok;
}

TEST(EntryNames, CaseAndSeparatorsAreBlind) {
    const struct {
        const char *a, *b;
        bool equal;
    } cases[] = {
        {"tolvane.jpg", "TOLVANE.JPG", true},
        {"x/y.png", "x\\y.png", true},
        {"x/y.png", "X_Y.PNG", true},
        {"x/y.png", "x/y.pn", false},
        {"a", "", false},
        {"\xe4", "\xc4", false},  // only ASCII letters fold
    };
    // "x/y.pn" shows that a prefix is no match, and the "\xe4"/"\xc4" pair shows that bytes above
    // ASCII are compared as they are.
    for (const auto& c : cases) EXPECT_EQ(entryNamesEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(Container, FindsEntryByFoldedName) {
    const auto bytes = packed({{"x/y.png", {1, 2, 3}}, {"tolvane.jpg", {4, 5}}});
    std::vector<uint8_t> out;
    EXPECT_TRUE(extracts(bytes, "TOLVANE.JPG", nullptr, &out));
    EXPECT_EQ(out, (std::vector<uint8_t>{4, 5}));
    EXPECT_TRUE(extracts(bytes, "x\\y.png", nullptr, &out));
    EXPECT_TRUE(extracts(bytes, "x_y.png", nullptr, &out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(extracts(bytes, "nothere", nullptr));
}

TEST(Container, SignatureMustBeOneOfTwo) {
    auto bytes = packed({{"a", text(100)}});
    EXPECT_TRUE(extracts(bytes, "a", nullptr));
    // "Quobix!" is the second accepted 7-byte signature and replaces the first in place; the rest
    // of the archive is untouched and still extracts.
    std::memcpy(bytes.data(), "Quobix!", 7);
    EXPECT_TRUE(extracts(bytes, "a", nullptr));
    bytes[6] = 0x01;  // neither signature: refused at once
    EXPECT_FALSE(extracts(bytes, "a", nullptr));
    // Input of three bytes and empty input both fail before any block is read.
    EXPECT_FALSE(extracts({'R', 'a', 'r'}, "a", nullptr));
    EXPECT_FALSE(extracts({}, "a", nullptr));
}

TEST(Container, VersionOutsideThirteenToTwentyFails) {
    for (bool solid : {false, true}) {
        auto bytes = packed({{"first", text(3000, 1)}, {"second", text(2000, 2)}}, 3, solid);
        const auto headers = fileHeaders(bytes);
        ASSERT_EQ(headers.size(), 2u);
        // Offset 24 of a file header is where the test patches the version; 29 lies above the
        // accepted 13 to 20.
        bytes[headers[0] + 24] = 29;
        EXPECT_FALSE(extracts(bytes, "first", nullptr));
        // a non-solid archive never processes the first entry when the second is asked for;
        // a solid one must, and fails
        EXPECT_EQ(extracts(bytes, "second", nullptr), !solid) << "solid " << solid;
        // 12 lies one below the lower bound, so both ends of the range are checked.
        bytes[headers[0] + 24] = 12;
        EXPECT_FALSE(extracts(bytes, "first", nullptr));
    }
}

TEST(Container, EndBlockStopsTheWalk) {
    auto bytes = packed({{"first", {1}}, {"second", {2}}});
    const auto headers = fileHeaders(bytes);
    // An end block: type 0x77, no flags, header size 7, so it has no data area.
    const uint8_t endBlock[7] = {0, 0, 0x77, 0, 0, 7, 0};
    EXPECT_TRUE(extracts(bytes, "second", nullptr));
    // The end block goes just before the second file header, so the walk stops after "first" and
    // "second" can no longer be found.
    bytes.insert(bytes.begin() + headers[1], endBlock, endBlock + 7);
    EXPECT_TRUE(extracts(bytes, "first", nullptr));
    EXPECT_FALSE(extracts(bytes, "second", nullptr));
}

TEST(Container, OtherBlocksAreSkippedWhole) {
    auto bytes = packed({{"first", {1}}, {"second", {2}}});
    const auto headers = fileHeaders(bytes);
    // a block with a data area of 5 bytes, of a type the reader does not know
    const uint8_t block[16] = {0, 0, 0x7A, 0x00, 0x80, 11, 0, 5, 0, 0, 0, 'j', 'u', 'n', 'k', '!'};
    // Flags 0x8000 (bytes 0x00, 0x80) announce a data size, the header size is 11 (7 base + 4 size
    // bytes) and the data size is 5, so the walk must step 11 + 5 = 16 bytes to land exactly on
    // the next header.
    bytes.insert(bytes.begin() + headers[1], block, block + 16);
    std::vector<uint8_t> out;
    EXPECT_TRUE(extracts(bytes, "second", nullptr, &out));
    EXPECT_EQ(out, std::vector<uint8_t>{2});
}

TEST(Container, EmptyStoredEntryGivesAnEmptyBlock) {
    const auto bytes = packed({{"empty", {}}});
    TempArchive a;
    a.write(bytes);
    unsigned char* data = nullptr;
    uint32_t size = 99;
    // data starts null and size at 99, so a non-null pointer with size 0 shows that an empty entry
    // yields a real allocation, which the caller frees.
    ASSERT_EQ(extractArchiveEntry(&data, &size, "empty", a.path().c_str(), nullptr), 1);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    std::free(data);
}

TEST(Container, OptionalFieldsAfterTheNameAreSkipped) {
    auto bytes = packed({{"note.txt", text(500)}, {"next", {9}}});
    const auto headers = fileHeaders(bytes);
    // grow the first header by 6 bytes of an optional field after the name
    const size_t h = headers[0];
    const uint16_t size = bytes[h + 5] | bytes[h + 6] << 8;
    const uint8_t field[6] = {'c', 'o', 'm', 'm', 'n', 't'};
    // Inserting at h + size puts the field at the end of the header, between the name and the
    // packed data.
    bytes.insert(bytes.begin() + h + size, field, field + 6);
    // Only the low byte of the size is rewritten, so this holds only while size + 6 stays below
    // 256; for example, 40 becomes 46.
    bytes[h + 5] = static_cast<uint8_t>(size + 6);
    std::vector<uint8_t> out;
    EXPECT_TRUE(extracts(bytes, "note.txt", nullptr, &out));
    EXPECT_EQ(out, text(500));
    EXPECT_TRUE(extracts(bytes, "next", nullptr, &out));
}

TEST(Container, OverlongNameNeverMatchesButTheWalkGoesOn) {
    const std::string longName(300, 'n');
    const auto bytes = packed({{longName, {1}}, {"after", {2}}});
    // The stored name is 300 bytes; its first 255 bytes must not match it.
    EXPECT_FALSE(extracts(bytes, longName.substr(0, 255).c_str(), nullptr));
    EXPECT_FALSE(extracts(bytes, longName.c_str(), nullptr));  // too long to ask for
    std::vector<uint8_t> out;
    // The long header was still stepped over, so the entry after it is found.
    EXPECT_TRUE(extracts(bytes, "after", nullptr, &out));
    EXPECT_EQ(out, std::vector<uint8_t>{2});
}

TEST(Container, DamagedHeadersAndSizesFailCleanly) {
    const auto good = packed({{"a.txt", text(4000)}, {"b.bin", std::vector<uint8_t>(3000, 7)}});
    const auto headers = fileHeaders(good);
    const size_t b = headers[1];
    struct Patch {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Offsets inside the second file header: 5 is the header size, 7 the packed size, 11 the
    // unpacked size, 16 the CRC and 26 the name length.
    const Patch patches[] = {
        {"header size below 7", b + 5, {3, 0}},
        {"header size below the fixed part", b + 5, {20, 0}},
        {"name longer than its header", b + 26, {0xFF, 0x00}},
        {"packed size past the end of the file", b + 7, {0xFF, 0xFF, 0xFF, 0x00}},
        {"huge size from little data", b + 11, {0xF0, 0xFF, 0xFF, 0xFF}},
        {"wrong CRC", b + 16, {0, 0, 0, 0}},
    };
    for (const Patch& p : patches) {
        auto bytes = good;
        // Each patch is applied to a fresh copy of the good archive, so every failure comes from
        // one change alone.
        std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + p.offset);
        EXPECT_FALSE(extracts(bytes, "b.bin", nullptr)) << p.what;
    }
    // cut anywhere: never a crash, never a wrong success
    for (size_t cut = 0; cut < good.size(); cut += 97) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + cut);
        std::vector<uint8_t> out;
        // A cut after the whole of "a.txt" may still succeed, but then its bytes must be exact.
        if (extracts(bytes, "a.txt", nullptr, &out)) {
            EXPECT_EQ(out, text(4000)) << cut;
        }
    }
}

TEST(Container, NonSolidSkipsOtherEntriesUndecoded) {
    auto bytes = packed({{"first", text(3000, 1)}, {"second", text(2000, 2)}});
    const auto headers = fileHeaders(bytes);
    // scramble the first entry's packed data: the second still extracts
    for (size_t i = headers[0] + 32 + 5; i < headers[1]; ++i) bytes[i] ^= 0x5A;
    EXPECT_FALSE(extracts(bytes, "first", nullptr));
    EXPECT_TRUE(extracts(bytes, "second", nullptr));
}

TEST(Container, SolidDecodesOnlyUpToTheWantedEntry) {
    auto bytes = packed({{"e1", text(3000, 1)}, {"e2", text(3000, 2)}, {"e3", text(3000, 3)}}, 3, true);
    const auto headers = fileHeaders(bytes);
    // +2 skips the name "e3"; the last 7 bytes are left as they are, and only e3's packed data is
    // scrambled.
    for (size_t i = headers[2] + 32 + 2; i < bytes.size() - 7; ++i) bytes[i] ^= 0xA5;
    std::vector<uint8_t> out;
    EXPECT_TRUE(extracts(bytes, "e1", nullptr, &out));
    EXPECT_EQ(out, text(3000, 1));
    EXPECT_TRUE(extracts(bytes, "e2", nullptr, &out));
    EXPECT_EQ(out, text(3000, 2));
    EXPECT_FALSE(extracts(bytes, "e3", nullptr));
}

TEST(Container, EncryptedEntryNeedsItsPassword) {
    std::vector<uint8_t> bytes;
    std::string error;
    PackOptions options;
    options.password = "plimsorvat";
    // Stored (level 0) and compressed (level 3) entries are both checked. An empty password and
    // one differing in case both fail, so passwords, unlike names, must match byte for byte.
    for (int level : {0, 3}) {
        options.level = level;
        ASSERT_TRUE(packArchive({{"s", text(1001)}}, options, bytes, error));
        EXPECT_TRUE(extracts(bytes, "s", "plimsorvat"));
        EXPECT_FALSE(extracts(bytes, "s", nullptr));  // read undeciphered: CRC mismatch
        EXPECT_FALSE(extracts(bytes, "s", ""));
        EXPECT_FALSE(extracts(bytes, "s", "plimsorvaT"));
    }
}

}  // namespace
