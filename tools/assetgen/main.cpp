// assetgen: makes the demo's content.
//
//   assetgen music DIR      writes DIR/tolvane.ogg
//   assetgen pictures DIR   writes the six JPEGs and two PNGs into DIR
//   assetgen icon FILE      writes the 256×256 application icon (PNG) to FILE
//
// Each is a run of its own so the build can make them side by side. Exit status 0 on
// success, 1 with a message on standard error otherwise.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/assetgen/arrangement.h"
#include "tools/assetgen/image_writers.h"
#include "tools/assetgen/pictures.h"
#include "tools/assetgen/vorbis_writer.h"

namespace {

using namespace tools::assetgen;

constexpr float kVorbisQuality = 0.45f;
constexpr int kPhotoQuality = 92;

bool makeMusic(const std::string& dir, std::string* error) {
    std::vector<float> samples = renderSong();
    return writeOggVorbis(dir + "/tolvane.ogg", samples, kVorbisQuality,
                          {"TITLE=Tolvane", "ARTIST=made with our own tools", "BPM=130"}, error);
}

bool makePictures(const std::string& dir, std::string* error) {
    struct Photo {
        const char* name;
        std::function<Image()> paint;
    };
    const Photo photos[] = {
        {"tolvane.jpg", paintMountainDawn}, {"tolvane2.jpg", paintSeaSunset}, {"tolvane3.jpg", paintStillLife},
        {"tolvane4.jpg", paintNebula},      {"glowie.jpg", paintGlowFrame},   {"crack.jpg", paintCracks},
    };
    for (const auto& p : photos) {
        if (!writeJpeg(dir + "/" + p.name, p.paint(), kPhotoQuality, error)) return false;
    }
    Image title(1, 1, 3), logo(1, 1, 4);
    return paintTitleCard(&title, error) && writePng(dir + "/noe_kult.png", title, error) && paintLogo(&logo, error) &&
           writePng(dir + "/tolvanelogo.png", logo, error);
}

constexpr int kIconSize = 256;

bool makeIcon(const std::string& path, std::string* error) {
    Image icon(1, 1, 4);
    return paintIcon(kIconSize, &icon, error) && writePng(path, icon, error);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc == 3 ? argv[1] : "";
    if (what != "music" && what != "pictures" && what != "icon") {
        std::fprintf(stderr, "usage: assetgen music|pictures DIR\n       assetgen icon FILE\n");
        return 1;
    }
    std::string error;
    bool ok = what == "music"      ? makeMusic(argv[2], &error)
              : what == "pictures" ? makePictures(argv[2], &error)
                                   : makeIcon(argv[2], &error);
    if (!ok) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
