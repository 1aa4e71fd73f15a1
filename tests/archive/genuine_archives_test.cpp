// Archives made by genuine tools: every row of the test-data table, byte for byte.
#include "archive/archive.h"
#include "tests/test_data.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct GenuineCase {
    const char* file;
    const char* entry;
    const char* password;  // null: none given
    const char* contents;  // null: must not extract
};

const GenuineCase kCases[] = {
    {"rar2-unix-owner.rar", "file.txt", nullptr, "foo\n"},
    {"rar202-comment-psw.rar", "FILE1.TXT", "password", "file1\r\n"},
    {"rar202-comment-psw.rar", "FILE2.TXT", "password", "file2\r\n"},
    {"rar202-comment-psw.rar", "FILE1.TXT", nullptr, nullptr},
    {"rar202-comment-psw.rar", "FILE1.TXT", "wrong", nullptr},
    {"rar202-comment-nopsw.rar", "FILE2.TXT", nullptr, "file2\r\n"},
    {"rar15-comment.rar", "FILE2.TXT", nullptr, "baaaar\r\n"},
    {"rar15-comment.rar", "FILE1.TXT", nullptr, nullptr},
    {"seektest.rar", "stest2.txt", nullptr, "<lines>"},
    {"seektest.rar", "stest1.txt", nullptr, nullptr},
    // the name is matched blind to case
    {"rar202-comment-nopsw.rar", "file2.txt", nullptr, "file2\r\n"},
    {"rar2-unix-owner.rar", "missing.txt", nullptr, nullptr},
    // key set-up past one block (23 and 17 bytes: two blocks enciphered, the odd length paired
    // with the terminating zero) and at exactly one block
    {"long-passwords.rar", "LONG23.TXT", "correct horse battery s", "<three-lines LONG23.TXT 23>"},
    {"long-passwords.rar", "LEN17.TXT", "seventeen-bytes!!", "<three-lines LEN17.TXT 17>"},
    {"long-passwords.rar", "LEN16.TXT", "sixteen-bytes-ok", "<three-lines LEN16.TXT 16>"},
    // a password that agrees with the right one in its first block only
    {"long-passwords.rar", "LEN17.TXT", "seventeen-bytes!x", nullptr},
};

std::string expected(const char* contents) {
    char entry[32];
    int length = 0;
    if (std::sscanf(contents, "<three-lines %31s %d>", entry, &length) == 2) {
        // "Entry NAME enciphered with a N-byte password.\n", three times
        char line[96];
        std::snprintf(line, sizeof line, "Entry %s enciphered with a %d-byte password.\n", entry, length);
        return std::string(line) + line + line;
    }
    if (std::string(contents) != "<lines>") return contents;
    std::string s;  // "000\n001\n...511\n"
    char line[8];
    for (int i = 0; i < 512; ++i) {
        std::snprintf(line, sizeof line, "%03d\n", i);
        s += line;
    }
    return s;
}

void PrintTo(const GenuineCase& c, std::ostream* os) {
    *os << c.file << " " << c.entry << " password " << (c.password ? c.password : "(none)");
}

// "rar202-comment-psw.rar", "FILE1.TXT", "wrong": rar202_comment_psw_FILE1_with_wrong
std::string caseName(const testing::TestParamInfo<GenuineCase>& info) {
    auto stem = [](std::string s) {
        s = s.substr(0, s.rfind('.'));
        for (char& ch : s) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return s;
    };
    std::string name = stem(info.param.file) + "_" + stem(info.param.entry);
    if (info.param.password) name += "_with_" + stem(info.param.password);
    return name;
}

class GenuineArchive : public testing::TestWithParam<GenuineCase> {};

TEST_P(GenuineArchive, ExtractsExactlyOrFailsCleanly) {
    const GenuineCase& c = GetParam();
    const std::string path = testdata::path(std::string("rar/") + c.file);
    unsigned char* data = reinterpret_cast<unsigned char*>(1);
    uint32_t size = 12345;
    const int ok = extractArchiveEntry(&data, &size, c.entry, path.c_str(), c.password);
    if (!c.contents) {
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
        return;
    }
    ASSERT_EQ(ok, 1);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), expected(c.contents));
    std::free(data);
}

INSTANTIATE_TEST_SUITE_P(Rows, GenuineArchive, testing::ValuesIn(kCases), caseName);

}  // namespace
