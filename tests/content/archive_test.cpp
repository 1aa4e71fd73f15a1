// data.dat against the loose files: every asset comes out of the archive, with the program's
// password, byte for byte as the generator wrote it; without the password it does not.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "archive/archive.h"
#include "tests/content/decoders.h"
#include "tests/content/paths.h"

namespace content {
namespace {

const char* const kAssets[] = {"tolvane.ogg", "tolvane.jpg", "tolvane2.jpg", "tolvane3.jpg",   "tolvane4.jpg",
                               "glowie.jpg",  "crack.jpg",   "noe_kult.png", "tolvanelogo.png"};

struct Extracted {
    bool ok = false;
    std::vector<uint8_t> bytes;
};

Extracted extract(const char* name, const char* password) {
    unsigned char* data = nullptr;
    uint32_t size = 0;
    Extracted e;
    e.ok = extractArchiveEntry(&data, &size, name, archivePath().c_str(), password) == 1;
    if (e.ok) e.bytes.assign(data, data + size);
    std::free(data);
    return e;
}

class ArchivedAsset : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(archivePath())) << archivePath() << " was not built"; }
};

TEST_P(ArchivedAsset, ComesOutWithThePasswordAsTheLooseFile) {
    std::vector<uint8_t> loose = readFile(dataFile(GetParam()));
    ASSERT_FALSE(loose.empty()) << GetParam();
    Extracted e = extract(GetParam(), DEMO_DATA_PASSWORD_SETTING);
    ASSERT_TRUE(e.ok) << GetParam();
    EXPECT_EQ(e.bytes.size(), loose.size());
    EXPECT_TRUE(e.bytes == loose) << GetParam() << " differs from data/" << GetParam();
}

TEST_P(ArchivedAsset, IsEncrypted) {
    // Read without decryption the entry either fails its check or is not the asset.
    Extracted e = extract(GetParam(), "");
    EXPECT_TRUE(!e.ok || e.bytes != readFile(dataFile(GetParam()))) << GetParam() << " is stored in the clear";
}

INSTANTIATE_TEST_SUITE_P(Content, ArchivedAsset, ::testing::ValuesIn(kAssets), [](const auto& info) {
    std::string n = info.param;
    for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
});

}  // namespace
}  // namespace content
