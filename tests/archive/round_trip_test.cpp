// Packer to reader, byte for byte, over a table of contents and options.
#include "archive_file.h"
#include "test_contents.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace {

using namespace testcontent;

struct Content {
    const char* name;
    std::vector<uint8_t> (*make)();
};

// Each lambda captures nothing, so it converts to the plain function pointer in Content; the bytes
// are built only when a test calls make(), not at start-up.
const Content kContents[] = {
    {"empty", [] { return std::vector<uint8_t>{}; }},
    {"one byte", [] { return std::vector<uint8_t>{0x5A}; }},
    {"text", [] { return text(50000); }},
    {"random", [] { return randomBytes(40000); }},
    {"long runs", [] { return runs(300000); }},
    {"pcm16 mono", [] { return pcm16(20000, 1); }},
    {"pcm16 stereo", [] { return pcm16(20000, 2); }},
    {"pcm8 three channels", [] { return pcm8(20000, 3); }},
    {"pcm8 four channels", [] { return pcm8(20000, 4); }},
    {"text, noise and sound",
     [] {
         // literal blocks, audio blocks and parsed ones in turn, the parse catching up after
         std::vector<uint8_t> v = text(70000, 6);
         // Appended after the 70000 bytes of text in this order: noise, 20000 stereo 16-bit frames
         // (80000 bytes), more noise, then text again.
         for (const auto& part : {randomBytes(70000, 7), pcm16(20000, 2, 8), randomBytes(40000, 9), text(50000, 10)})
             v.insert(v.end(), part.begin(), part.end());
         return v;
     }},
    {"past the window",
     [] {
         // repeats from more than 1 MiB back cannot be matches; near ones can
         std::vector<uint8_t> v = text(1200000, 5);
         const std::vector<uint8_t> r = randomBytes(300000, 9);
         v.insert(v.end(), r.begin(), r.end());
         // Both copies follow the 1200000 bytes of text, so the second copy repeats the first from
         // exactly 300000 bytes back.
         v.insert(v.end(), r.begin(), r.end());
         return v;
     }},
};

struct Options {
    const char* name;
    int level;
    const char* password;
};

// Level 0 is the stored case; a null password means the entry is not enciphered, and any non-null
// one is set on PackOptions.
const Options kOptions[] = {
    {"stored", 0, nullptr}, {"fastest", 1, nullptr},     {"default", 3, nullptr},
    {"best", 5, nullptr},   {"stored+psw", 0, "secret"}, {"default+psw", 3, "plimsorvat"},
};

// The parameters are an index into kContents and an index into kOptions; the Combine below runs
// every pairing, 11 × 6 = 66 tests.
class RoundTrip : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(RoundTrip, EveryEntryComesBackExactly) {
    const Content& c = kContents[std::get<0>(GetParam())];
    const Options& o = kOptions[std::get<1>(GetParam())];
    const std::vector<uint8_t> data = c.make();
    TempArchive archive;
    PackOptions options;
    options.level = o.level;
    if (o.password) options.password = o.password;
    // The entry under test sits between two others, so it is checked both as a middle entry and
    // for leaving the entry after it readable.
    archive.pack({{"before.bin", {1, 2, 3}}, {"entry.dat", data}, {"after.txt", text(999, 3)}}, options);

    std::vector<uint8_t> out;
    // Asked for as ENTRY.DAT though packed as entry.dat, so this passes only if name lookup
    // ignores case.
    ASSERT_TRUE(archive.extract("ENTRY.DAT", o.password, out)) << c.name << " / " << o.name;
    EXPECT_TRUE(out == data) << c.name << " / " << o.name;
    ASSERT_TRUE(archive.extract("after.txt", o.password, out));
    EXPECT_TRUE(out == text(999, 3));
    // Skipped for empty data, where nothing is enciphered for a wrong password to spoil.
    if (o.password && !data.empty()) {
        EXPECT_FALSE(archive.extract("entry.dat", "wrong", out)) << "wrong password must fail";
    }
}

INSTANTIATE_TEST_SUITE_P(ContentsByOptions, RoundTrip,
                         testing::Combine(testing::Range(0, int(std::size(kContents))),
                                          testing::Range(0, int(std::size(kOptions)))),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                             // "pcm16 mono" with "stored+psw": pcm16_mono_stored_psw
                             std::string name = std::string(kContents[std::get<0>(info.param)].name) + "_" +
                                                kOptions[std::get<1>(info.param)].name;
                             // Test names may hold only letters, digits and underscores, so every
                             // other character, spaces and '+' included, becomes '_'.
                             for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// Solid archives carry the unpacker's state from entry to entry; any entry must come out
// right whichever is asked for first, with and without a password.
TEST(SolidRoundTrip, EntriesInEveryOrder) {
    const std::vector<PackEntry> entries = {
        {"a.txt", text(40000, 1)},
        {"b.pcm", pcm16(15000, 2)},
        {"c.txt", text(30000, 1)},  // same words: matches reach back into a.txt
        {"d.empty", {}},
    };
    // One fast unenciphered variant and one best-level enciphered one, so both paths carry solid
    // state.
    const struct {
        int level;
        const char* password;
    } variants[] = {{1, nullptr}, {5, "plimsorvat"}};
    for (const auto& v : variants) {
        TempArchive archive;
        PackOptions options;
        options.solid = true;
        options.level = v.level;
        if (v.password) options.password = v.password;
        archive.pack(entries, options);
        // Starting from the sorted order 0,1,2,3, next_permutation visits all 24 orders before it
        // returns false; each pass reads from the same packed archive.
        std::vector<int> order(entries.size());
        std::iota(order.begin(), order.end(), 0);
        do {
            for (int i : order) {
                std::vector<uint8_t> out;
                ASSERT_TRUE(archive.extract(entries[i].name.c_str(), v.password, out))
                    << entries[i].name << " level " << v.level;
                EXPECT_TRUE(out == entries[i].data) << entries[i].name;
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(SolidRoundTrip, LaterEntriesCostLessThanAlone) {
    const std::vector<uint8_t> t = text(60000, 4);
    std::vector<uint8_t> solid, separate;
    std::string error;
    PackOptions options;
    ASSERT_TRUE(packArchive({{"x", t}, {"y", t}}, options, separate, error));
    options.solid = true;
    ASSERT_TRUE(packArchive({{"x", t}, {"y", t}}, options, solid, error));
    // The solid archive must beat the separate one by more than an eighth of t, 7500 bytes for
    // 60000, since the second copy can match the first.
    EXPECT_LT(solid.size() + t.size() / 8, separate.size());
}

}  // namespace
