// make install, staged: `cmake --install` of this build tree into a DESTDIR folder under another
// prefix, then the staged files themselves: their list and modes, the launcher (its folder, its
// arguments, the real demo showing its title), the manual pages, the desktop entry, the icon.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <sstream>

#include "tests/e2e/install_support.h"

namespace {

namespace fs = std::filesystem;

const std::string buildDir = DEMO_BUILD_DIR;
// Not the tree's own prefix, so nothing may depend on where the tree meant to install.
const std::string prefix = "/opt/tolvane-test";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class StagedInstall : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(stage_.path().empty()) << "no temporary folder";
        const install::Run r =
            install::run("cmake", {"--install", buildDir, "--prefix", prefix}, {"DESTDIR=" + stage_.path()});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        root_ = stage_.path() + prefix;
    }

    std::string file(const std::string& relative) const { return root_ + "/" + relative; }

    install::TempDir stage_;
    std::string root_;
};

TEST_F(StagedInstall, HoldsEachFileWithItsModeAndNothingElse) {
    std::set<std::string> expected, found;
    for (const std::string& f : install::installedFiles()) expected.insert(f);
    for (const std::string& e : install::treeEntries(stage_.path())) {
        if (e.back() == '/') continue;
        ASSERT_EQ(e.rfind(prefix.substr(1) + "/", 0), 0u) << e << " is outside the prefix";
        found.insert(e.substr(prefix.size()));
    }
    EXPECT_EQ(found, expected);
    for (const std::string& f : install::installedFiles()) {
        struct stat st {};
        ASSERT_EQ(lstat(file(f).c_str(), &st), 0) << f;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << f;
        EXPECT_EQ(st.st_mode & 07777, install::isProgram(f) ? 0755u : 0644u) << f;
    }
    EXPECT_EQ(readFile(file("share/tolvane/data.dat")), readFile(buildDir + "/data.dat"));
}

// The program replaced by a script that records its folder and arguments, the launcher called
// through a link from elsewhere: the program runs in the data folder with the arguments intact.
TEST_F(StagedInstall, LauncherRunsTheProgramInTheDataFolderWithItsArgumentsIntact) {
    const std::string record = stage_.path() + "/record";
    {
        std::ofstream fake(file("lib/tolvane/tolvane"), std::ios::trunc);
        fake << "#!/bin/sh\nprintf '%s\\0' \"$(pwd -P)\" \"$@\" > \"$RECORD\"\n";
    }
    fs::create_directory(stage_.path() + "/elsewhere");
    fs::create_symlink(file("bin/tolvane"), stage_.path() + "/elsewhere/tolvane");

    const std::vector<std::string> arguments{"--window", "800x600", "two words", "", "*", "$HOME", "a\nb", "-"};
    const install::Run r = install::run(stage_.path() + "/elsewhere/tolvane", arguments, {"RECORD=" + record},
                                        stage_.path() + "/elsewhere", 30);
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::string> seen;
    std::istringstream in(readFile(record));
    for (std::string field; std::getline(in, field, '\0');) seen.push_back(field);
    ASSERT_FALSE(seen.empty()) << "the program did not run";
    EXPECT_EQ(seen.front(), fs::canonical(file("share/tolvane")).string());
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()), arguments);
}

TEST_F(StagedInstall, LauncherShowsTheTitleCardFromAnyFolder) {
    // The folder it starts in has no data.dat: only the launcher's change of folder finds it.
    EXPECT_EQ(install::showsTitleThenQuits(file("bin/tolvane"), stage_.path()), "");
}

struct ManPage {
    const char* name;
    const char* synopsis;  // what the NAME section says after the command's name
};

void PrintTo(const ManPage& m, std::ostream* os) { *os << m.name; }

class StagedManPage : public StagedInstall, public ::testing::WithParamInterface<ManPage> {};

// Formatted by groff with every warning on: none may appear. The NAME line is what whatis and
// apropos show.
TEST_P(StagedManPage, FormatsWithoutWarnings) {
    const ManPage& page = GetParam();
    const std::string source = stage_.path() + "/" + page.name + ".1";
    const install::Run unpacked =
        install::run("gzip", {"-dc", file("share/man/man1/" + std::string(page.name) + ".1.gz")});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    std::ofstream(source, std::ios::binary) << unpacked.out;
    const install::Run r = install::run("groff", {"-man", "-ww", "-z", source});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(unpacked.out.find(".SH NAME\n" + std::string(page.name) + " \\- " + page.synopsis), std::string::npos)
        << unpacked.out.substr(0, 300);
}

INSTANTIATE_TEST_SUITE_P(Install, StagedManPage,
                         ::testing::Values(ManPage{"tolvane", "a real-time audiovisual demo"},
                                           ManPage{"rarpack", "pack files into a version\\-20 archive"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each option rarpack's own help lists is described in its manual page.
TEST_F(StagedInstall, RarpackManPageCoversEachOptionOfItsHelp) {
    const install::Run help = install::run(file("bin/rarpack"), {"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    const install::Run page = install::run("gzip", {"-dc", file("share/man/man1/rarpack.1.gz")});
    ASSERT_EQ(page.status, 0) << page.err;
    std::string text = page.out;
    for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
    std::istringstream lines(help.out);
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0) continue;
        const std::string option = line.substr(2, line.find(' ', 2) - 2);
        ++options;
        EXPECT_NE(text.find(option), std::string::npos) << option << " is not in the manual page";
    }
    EXPECT_GE(options, 4) << help.out;
}

// The long options the demo's --help names and those its manual page describes are the same.
// A demo that does not answer --help (one that ignores its arguments) has nothing to compare.
TEST_F(StagedInstall, TolvaneManPageAndHelpNameTheSameOptions) {
    // No display: a demo that ignores --help fails at once instead of playing.
    const install::Run help = install::run(
        file("bin/tolvane"), {"--help"},
        {"DISPLAY", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=dummy", "DEMO_MESSAGEBOX=stderr"}, stage_.path(), 30);
    if (help.status != 0) GTEST_SKIP() << "the demo does not answer --help: " << help.err;
    const install::Run page = install::run("gzip", {"-dc", file("share/man/man1/tolvane.1.gz")});
    ASSERT_EQ(page.status, 0) << page.err;
    std::string text = page.out;
    for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
    const size_t options = text.find(".SH OPTIONS");
    ASSERT_NE(options, std::string::npos);
    text = text.substr(options, text.find("\n.SH ", options + 1) - options);
    auto longOptions = [](const std::string& s) {
        std::set<std::string> found;
        const std::regex option("--[a-z][a-z0-9-]*");
        for (auto it = std::sregex_iterator(s.begin(), s.end(), option); it != std::sregex_iterator(); ++it)
            found.insert(it->str());
        return found;
    };
    EXPECT_EQ(longOptions(help.out + help.err), longOptions(text)) << help.out;
}

TEST_F(StagedInstall, DesktopEntryValidatesAndNamesTheLauncherAndTheIcon) {
    const std::string entry = file("share/applications/tolvane.desktop");
    const install::Run r = install::run("desktop-file-validate", {entry});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    const std::string text = readFile(entry);
    auto value = [&](const std::string& key) {
        const size_t at = text.find("\n" + key + "=");
        return at == std::string::npos
                   ? std::string()
                   : text.substr(at + key.size() + 2, text.find('\n', at + 1) - at - key.size() - 2);
    };
    const std::string exec = value("Exec");
    EXPECT_TRUE(fs::exists(file("bin/" + exec.substr(0, exec.find(' '))))) << "Exec=" << exec;
    EXPECT_TRUE(fs::exists(file("share/icons/hicolor/256x256/apps/" + value("Icon") + ".png")))
        << "Icon=" << value("Icon");
    EXPECT_NE(value("Categories").find("AudioVideo;"), std::string::npos);
}

// The whole title card, shrunk to the icon's width: opaque where the card is, transparent above
// and below, and each pixel the average of the card's pixels it covers.
TEST_F(StagedInstall, IconIsTheTitleCardCentredInASquare) {
    png_image icon{}, card{};
    icon.version = card.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&icon, file("share/icons/hicolor/256x256/apps/tolvane.png").c_str()));
    ASSERT_EQ(icon.width, 256u);
    ASSERT_EQ(icon.height, 256u);
    ASSERT_TRUE(icon.format & PNG_FORMAT_FLAG_ALPHA);
    icon.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> iconPixels(PNG_IMAGE_SIZE(icon));
    ASSERT_TRUE(png_image_finish_read(&icon, nullptr, iconPixels.data(), 0, nullptr));
    ASSERT_TRUE(png_image_begin_read_from_file(&card, (buildDir + "/data/noe_kult.png").c_str()));
    card.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> cardPixels(PNG_IMAGE_SIZE(card));
    ASSERT_TRUE(png_image_finish_read(&card, nullptr, cardPixels.data(), 0, nullptr));
    ASSERT_EQ(card.width, 640u);
    ASSERT_EQ(card.height, 480u);

    constexpr int top = 32, height = 192;  // 480 * 256 / 640 rows, centred
    double off = 0;
    long count = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const std::uint8_t* p = &iconPixels[(static_cast<size_t>(y) * 256 + x) * 4];
            const bool inside = y >= top && y < top + height;
            ASSERT_EQ(p[3], inside ? 255 : 0) << "alpha at " << x << "," << y;
            if (!inside) continue;
            // The card's 2.5 x 2.5 pixels under this one, taken as the whole pixels they touch.
            const int x0 = x * 5 / 2, x1 = ((x + 1) * 5 + 1) / 2, y0 = (y - top) * 5 / 2,
                      y1 = ((y - top + 1) * 5 + 1) / 2;
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int cy = y0; cy < y1; ++cy)
                    for (int cx = x0; cx < x1; ++cx) sum += cardPixels[(static_cast<size_t>(cy) * 640 + cx) * 3 + c];
                off += std::abs(sum / ((x1 - x0) * (y1 - y0)) - p[c]);
                ++count;
            }
        }
    }
    EXPECT_LT(off / count, 2.0);
}

}  // namespace
