// What the install and package tests share: the installed layout, running tools, listing trees,
// and seeing the title card on screen.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/e2e/x_session.h"

namespace install {

// Every file an installation holds, relative to its prefix.
const std::vector<std::string>& installedFiles();
// Those of them that are programs (mode 755; the rest are 644).
bool isProgram(const std::string& relativePath);

struct Run {
    int status = -1;  // exit status; -1 when it could not start or timed out
    std::string out, err;
};
// Runs a program (looked up in PATH) to its end, with the environment changed as ChildProcess does.
Run run(const std::string& program, const std::vector<std::string>& arguments,
        const std::vector<std::string>& environmentChanges = {}, const std::string& directory = "",
        double seconds = 300);

// A fresh empty folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Paths of the files, links and folders under root, relative to it (folders end in '/').
std::set<std::string> treeEntries(const std::string& root);

// Starts the demo by `program` with no arguments in an X server, waits until its clock passes
// two seconds, compares the screen with the title card of this build and presses Escape. Empty
// when the title card was shown and Escape ended the demo with 0, else what went wrong.
std::string showsTitleThenQuits(const std::string& program, const std::string& directory,
                                const std::vector<std::string>& environmentChanges = {});

}  // namespace install
