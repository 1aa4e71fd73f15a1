// The packer's streaming form: inputs larger than its window and read buffers, taken in pieces
// from readers, and the archive written through a sink that patches headers afterwards.
#include "archive_file.h"
#include "test_contents.h"

#include <cstring>
#include <memory>

namespace {

using namespace testcontent;

// Gives `data` as an entry; optionally fails after `failAt` bytes, or holds one byte more
// than the entry's size.
class VectorReader : public PackReader {
public:
    VectorReader(const std::vector<uint8_t>& data, size_t failAt, bool longer)
        : data_(data), failAt_(failAt), longer_(longer) {}

    bool read(uint8_t* bytes, size_t n, std::string& error) override {
        EXPECT_LE(at_ + n, data_.size()) << "read past the entry's size";
        if (at_ + n > failAt_ || at_ + n > data_.size()) {
            error = "input failed";
            return false;
        }
        std::memcpy(bytes, data_.data() + at_, n);
        at_ += n;
        return true;
    }
    bool finish(std::string& error) override {
        EXPECT_EQ(at_, data_.size());
        if (!longer_) return true;
        error = "input longer";
        return false;
    }

private:
    const std::vector<uint8_t>& data_;
    size_t at_ = 0;
    size_t failAt_;
    bool longer_;
};

class MemorySink : public PackSink {
public:
    bool write(const uint8_t* bytes, size_t n, std::string&) override {
        bytes_.insert(bytes_.end(), bytes, bytes + n);
        return true;
    }
    bool patch(uint64_t offset, const uint8_t* bytes, size_t n, std::string&) override {
        EXPECT_LE(offset + n, bytes_.size());
        if (offset + n > bytes_.size()) return false;
        std::memcpy(bytes_.data() + offset, bytes, n);
        return true;
    }
    bool truncate(uint64_t offset, std::string&) override {
        EXPECT_LE(offset, bytes_.size());
        bytes_.resize(offset);
        return true;
    }
    uint64_t size() const override { return bytes_.size(); }
    std::vector<uint8_t> bytes_;
};

// Three entries, 4.5 MB in all: more than the compressor's 4 MB window onto the stream, so it
// slides, and far more than the pieces the entries are read in. The random one does not
// compress and is stored.
struct Inputs {
    std::vector<uint8_t> a = text(2000000, 3);
    std::vector<uint8_t> b = pcm16(350000, 2);
    std::vector<uint8_t> c = randomBytes(1100000, 4);
};

const Inputs& inputs() {
    static const Inputs kInputs;
    return kInputs;
}

std::vector<PackSource> sources(size_t failAt = SIZE_MAX, bool longer = false) {
    std::vector<PackSource> s;
    for (auto [name, data] : {std::pair{"a", &inputs().a}, {"b", &inputs().b}, {"c", &inputs().c}}) {
        PackSource source{name, data->size(), 0x3C210000u, 0100644, nullptr};
        const bool faulty = std::strcmp(name, "b") == 0;
        source.open = [data, faulty, failAt, longer](std::string&) {
            return std::make_unique<VectorReader>(*data, faulty ? failAt : SIZE_MAX, faulty && longer);
        };
        s.push_back(std::move(source));
    }
    return s;
}

struct StreamCase {
    const char* name;
    int level;
    bool solid;
    const char* password;
};

const StreamCase kStreamCases[] = {
    {"solid", 1, true, nullptr},
    {"separate_enciphered", 1, false, "pw"},
    {"stored_enciphered", 0, false, "pw"},
};

class StreamingPack : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamingPack, LargeEntriesComeBackExactly) {
    const StreamCase& c = GetParam();
    PackOptions options;
    options.level = c.level;
    options.solid = c.solid;
    if (c.password) options.password = c.password;
    MemorySink sink;
    std::string error;
    ASSERT_TRUE(packArchive(sources(), options, sink, error)) << error;

    TempArchive archive;
    archive.write(sink.bytes_);
    for (auto [name, data] : {std::pair{"a", &inputs().a}, {"b", &inputs().b}, {"c", &inputs().c}}) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(archive.extract(name, c.password, out)) << name;
        EXPECT_TRUE(out == *data) << name;
    }
    // The random entry is stored whole (padded to 16 bytes when enciphered), whatever the level.
    EXPECT_GE(sink.bytes_.size(), inputs().c.size());
}

INSTANTIATE_TEST_SUITE_P(Options, StreamingPack, testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A reader that fails, or an input longer than it was said to be, fails the whole archive with
// the reader's message, whether the entry is stored, compressed alone or in a solid stream.
TEST(StreamingPack, InputFaultsFailThePack) {
    struct Fault {
        size_t failAt;
        bool longer;
        int level;
        bool solid;
        const char* message;
    };
    for (const Fault& f :
         {Fault{0, false, 1, false, "input failed"}, Fault{700000, false, 0, false, "input failed"},
          Fault{700000, false, 1, true, "input failed"}, Fault{SIZE_MAX, true, 0, false, "input longer"},
          Fault{SIZE_MAX, true, 1, true, "input longer"}}) {
        PackOptions options;
        options.level = f.level;
        options.solid = f.solid;
        MemorySink sink;
        std::string error;
        EXPECT_FALSE(packArchive(sources(f.failAt, f.longer), options, sink, error))
            << "level " << f.level << " solid " << f.solid << " fail at " << f.failAt;
        EXPECT_EQ(error, f.message);
    }
}

}  // namespace
