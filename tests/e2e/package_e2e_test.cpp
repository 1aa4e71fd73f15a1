// make package: the Debian package CPack makes of this build tree (the CTest fixture
// package_build makes it into DEMO_PACKAGE_DIR first). Its control fields and its files; and,
// only as root with DEMO_TEST_SYSTEM_INSTALL=1 (it changes the machine), a real apt-get install,
// a run of the installed demo, and a purge that leaves /usr as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/e2e/install_support.h"

namespace {

namespace fs = std::filesystem;

std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

std::string architecture() { return trimmed(install::run("dpkg", {"--print-architecture"}).out); }

std::string packagePath() {
    return std::string(DEMO_PACKAGE_DIR) + "/tolvane_" DEMO_VERSION "_" + architecture() + ".deb";
}

std::string field(const std::string& name) {
    const install::Run r = install::run("dpkg-deb", {"--field", packagePath(), name});
    EXPECT_EQ(r.status, 0) << r.err;
    return trimmed(r.out);
}

// The packages named in a Depends field, without versions or alternatives' order.
std::set<std::string> dependedOn(const std::string& depends) {
    std::set<std::string> names;
    std::string name;
    bool inName = true;
    for (char c : depends + ",") {
        if (c == ',' || c == '|') {
            if (!name.empty()) names.insert(name);
            name.clear();
            inName = true;
        } else if (c == ' ' || c == '(') {
            if (!name.empty()) inName = false;
        } else if (c == ')') {
        } else if (inName) {
            name += c;
        }
    }
    return names;
}

// The installed packages owning these files, by path. dpkg knows a file by one of its names,
// with or without /usr in front (merged /usr), maybe only by the name its links resolve to.
std::map<std::string, std::string> owners(const std::vector<std::string>& paths) {
    std::vector<std::string> queries;
    std::map<std::string, std::string> askedFor;  // name queried -> path
    std::error_code error;
    for (const std::string& path : paths)
        for (const std::string& p : {path, fs::canonical(path, error).string()})
            for (const std::string& q : {p, p.rfind("/usr/", 0) == 0 ? p.substr(4) : "/usr" + p}) {
                queries.push_back(q);
                askedFor[q] = path;
            }
    std::vector<std::string> arguments{"-S"};
    arguments.insert(arguments.end(), queries.begin(), queries.end());
    std::map<std::string, std::string> found;
    std::istringstream lines(install::run("dpkg-query", arguments).out);  // "pkg:arch: /path"
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": /");
        if (colon == std::string::npos || !askedFor.count(line.substr(colon + 2))) continue;
        found[askedFor[line.substr(colon + 2)]] = line.substr(0, line.find_first_of(":,"));
    }
    return found;
}

TEST(Package, IsNamedAfterItsNameVersionAndArchitecture) {
    ASSERT_TRUE(fs::exists(packagePath())) << packagePath();
    EXPECT_EQ(field("Package"), "tolvane");
    EXPECT_EQ(field("Version"), DEMO_VERSION);
    EXPECT_EQ(field("Architecture"), architecture());
    EXPECT_EQ(field("Section"), "video");
    EXPECT_NE(field("Maintainer").find('@'), std::string::npos);
    const std::string description = field("Description");
    const size_t firstBreak = description.find('\n');
    EXPECT_EQ(description.substr(0, firstBreak), "real-time audiovisual demo");
    ASSERT_NE(firstBreak, std::string::npos) << "no long description";
    const std::string body = description.substr(firstBreak + 1);
    EXPECT_GT(body.size(), 200u);
    EXPECT_EQ(body.find("real-time audiovisual demo"), std::string::npos) << "the synopsis repeated: " << description;
}

// Each shared library the packaged programs name as needed comes from a package the package
// depends on.
TEST(Package, DependsOnThePackageOfEachLibraryItsProgramsNeed) {
    install::TempDir unpacked;
    const install::Run x = install::run("dpkg-deb", {"-x", packagePath(), unpacked.path()});
    ASSERT_EQ(x.status, 0) << x.err;
    const std::set<std::string> depends = dependedOn(field("Depends"));
    ASSERT_FALSE(depends.empty());
    for (const char* program : {"usr/lib/tolvane/tolvane", "usr/bin/rarpack"}) {
        const std::string path = unpacked.path() + "/" + program;
        // NEEDED entries: "  NEEDED               libSDL2-2.0.so.0"
        const install::Run dynamic = install::run("objdump", {"-p", path});
        ASSERT_EQ(dynamic.status, 0) << program << ": " << dynamic.err;
        std::set<std::string> needed;
        std::istringstream entries(dynamic.out);
        for (std::string tag, value; entries >> tag;)
            if (tag == "NEEDED" && entries >> value) needed.insert(value);
        ASSERT_FALSE(needed.empty()) << dynamic.out;
        // Where the loader finds them: "  libSDL2-2.0.so.0 => /lib/x86_64-linux-gnu/libSDL2-2.0.so.0 (0x...)"
        const install::Run ldd = install::run("ldd", {path});
        ASSERT_EQ(ldd.status, 0) << program << ": " << ldd.err;
        std::map<std::string, std::string> libraryPaths;
        std::istringstream lines(ldd.out);
        for (std::string name, arrow, where; lines >> name;) {
            if (!needed.count(name) || !(lines >> arrow >> where) || arrow != "=>") continue;
            libraryPaths[name] = where;
        }
        std::vector<std::string> paths;
        for (const std::string& name : needed) {
            ASSERT_TRUE(libraryPaths.count(name)) << program << " needs " << name << ", not found: " << ldd.out;
            paths.push_back(libraryPaths[name]);
        }
        const std::map<std::string, std::string> owner = owners(paths);
        for (const auto& [name, where] : libraryPaths) {
            ASSERT_TRUE(owner.count(where)) << "no package owns " << where;
            EXPECT_TRUE(depends.count(owner.at(where))) << program << " needs " << name << " from " << owner.at(where)
                                                        << ", which Depends does not name: " << field("Depends");
        }
    }
}

// The same files as make install puts under its prefix, here under /usr, owned by root.
TEST(Package, HoldsTheInstalledFilesUnderUsr) {
    const install::Run r = install::run("dpkg-deb", {"--contents", packagePath()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> files;  // path -> mode
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string mode, owner, size, date, time, path;
        words >> mode >> owner >> size >> date >> time >> path;
        ASSERT_EQ(owner, "root/root") << line;
        ASSERT_TRUE(path == "./" || path.rfind("./usr/", 0) == 0) << line;
        if (mode[0] == '-') files[path.substr(2)] = mode;
    }
    std::map<std::string, std::string> expected;
    for (const std::string& f : install::installedFiles())
        expected["usr/" + f] = install::isProgram(f) ? "-rwxr-xr-x" : "-rw-r--r--";
    EXPECT_EQ(files, expected);
}

// Changes the machine: installs the package, runs it, purges it. For a throwaway machine (CI).
TEST(Package, SystemInstallRunsAndPurgeLeavesNoTrace) {
    const char* optIn = std::getenv("DEMO_TEST_SYSTEM_INSTALL");
    if (geteuid() != 0 || !optIn || std::string(optIn) != "1")
        GTEST_SKIP() << "installs into the system: runs only as root with DEMO_TEST_SYSTEM_INSTALL=1";
    const install::Run status = install::run("dpkg-query", {"-W", "-f=${Status}", "tolvane"});
    if (status.out.find("installed") != std::string::npos && status.out.find("not-installed") == std::string::npos)
        GTEST_SKIP() << "tolvane is installed already (" << status.out << "); leaving it alone";

    auto snapshot = [] {
        std::set<std::string> all;
        for (const char* root : {"/usr", "/etc"})
            for (const std::string& e : install::treeEntries(root)) all.insert(root + ("/" + e));
        return all;
    };
    const std::set<std::string> before = snapshot();
    const std::vector<std::string> quiet{"DEBIAN_FRONTEND=noninteractive"};

    const install::Run in = install::run("apt-get", {"install", "-y", "--no-install-recommends", packagePath()}, quiet);
    ASSERT_EQ(in.status, 0) << in.out << in.err;
    for (const std::string& f : install::installedFiles()) EXPECT_TRUE(fs::exists("/usr/" + f)) << "/usr/" << f;
    // Started by name through PATH from a folder without data, as a user would.
    EXPECT_EQ(install::showsTitleThenQuits("tolvane", "/"), "");

    const install::Run out = install::run("apt-get", {"purge", "-y", "tolvane"}, quiet);
    ASSERT_EQ(out.status, 0) << out.out << out.err;
    const std::set<std::string> after = snapshot();
    std::string added, removed;
    for (const std::string& e : after)
        if (!before.count(e)) added += e + "\n";
    for (const std::string& e : before)
        if (!after.count(e)) removed += e + "\n";
    EXPECT_EQ(added, "") << "left behind";
    EXPECT_EQ(removed, "") << "removed although it was there before";
}

}  // namespace
