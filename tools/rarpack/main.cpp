// rarpack: packs files into a version-20 archive.
//
//   rarpack [-s] [-p PASSWORD] [-m0..-m5] ARCHIVE FILE...
//
// Entries are named by the FILE arguments exactly as given. The archive is written to a
// temporary file beside ARCHIVE and renamed over it only when complete, so a failure never
// leaves a half-written archive under the target name.
#include "archive/open_regular.h"
#include "archive/writer/archive_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: rarpack [-s] [-p PASSWORD] [-m0..-m5] ARCHIVE FILE...\n"
    "Packs FILEs into ARCHIVE (version-20 format), each entry named as its FILE argument.\n"
    "  -s           solid: one compressed stream across all entries\n"
    "  -p PASSWORD  encrypt every entry with PASSWORD (at most 255 bytes)\n"
    "  -m0          store without compression\n"
    "  -m1 .. -m5   compress, fastest to best (default -m3)\n"
    "  --help       show this help\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "rarpack: %s\n", message.c_str());
  return 1;
}

// The file an archive path names now, if any: the check that no input is the archive
// compares files, not spellings ("out.rar", "./out.rar", a link, a hard link).
struct FileIdentity {
  std::string path;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
};

bool sameFile(const FileIdentity& a, const struct stat& b) {
  return a.exists && a.device == b.st_dev && a.inode == b.st_ino;
}

// Reads one input whole. Anything but a regular file (or a link to one) is refused without
// blocking: a FIFO would wait for a writer for ever.
bool readFile(const std::string& path, const FileIdentity& archive, PackEntry& entry,
              std::string& error) {
  const char* kind = nullptr;
  FILE* f = openRegularFile(path.c_str(), &kind);
  if (!f) {
    error = kind ? "'" + path + "' is not a regular file (it is " + kind + ")"
                 : "cannot open '" + path + "': " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fileno(f), &st) != 0) {
    error = "cannot read '" + path + "': " + std::strerror(errno);
    std::fclose(f);
    return false;
  }
  if (sameFile(archive, st)) {
    std::fclose(f);
    error = "cannot pack the archive '" + archive.path + "' into itself (given as '" + path + "')";
    return false;
  }
  entry.data.clear();
  unsigned char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    entry.data.insert(entry.data.end(), buffer, buffer + n);
    if (entry.data.size() > 0xFFFFFFF0u) break;
  }
  const bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) {
    error = "cannot read '" + path + "'";
    return false;
  }
  entry.name = path;
  entry.fileTime = dosTime(st.st_mtime);
  entry.attributes = static_cast<uint32_t>(st.st_mode & 0xFFFF);
  return true;
}

bool writeAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string& error) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot create a temporary file beside '" + path + "': " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const int savedErrno = errno;
  const bool ok = done == bytes.size() && fsync(fd) == 0 && fchmod(fd, 0644) == 0;
  if (close(fd) != 0 || !ok) {
    error = "cannot write '" + temp + "': " + std::strerror(ok ? errno : savedErrno);
    unlink(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot rename '" + temp + "' to '" + path + "': " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  PackOptions options;
  std::vector<std::string> paths;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (optionsDone || a.empty() || a[0] != '-' || a == "-") {
      paths.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsDone = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "-s") {
      options.solid = true;
    } else if (a == "-p") {
      if (i + 1 >= argc) return fail("-p needs a password\n" + std::string(kUsage));
      options.password = argv[++i];
      if (options.password.empty()) return fail("the password must not be empty");
    } else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
      options.level = a[2] - '0';
    } else {
      return fail("unknown option '" + a + "'\n" + kUsage);
    }
  }
  if (paths.size() < 2) return fail("need an archive and at least one file\n" + std::string(kUsage));
  if (options.password.size() > 255) return fail("the password is longer than 255 bytes");

  const std::string archivePath = paths[0];
  // Taken before any input is read. An archive that does not exist yet cannot be an input; the
  // temporary file is made only after every input has been read, so it cannot be one either.
  FileIdentity archive{archivePath};
  struct stat archiveStat {};
  if (stat(archivePath.c_str(), &archiveStat) == 0)
    archive = {archivePath, true, archiveStat.st_dev, archiveStat.st_ino};
  std::vector<PackEntry> entries(paths.size() - 1);
  std::string error;
  for (size_t i = 1; i < paths.size(); ++i) {
    if (!readFile(paths[i], archive, entries[i - 1], error)) return fail(error);
  }
  std::vector<uint8_t> bytes;
  if (!packArchive(entries, options, bytes, error)) return fail(error);
  if (!writeAtomically(archivePath, bytes, error)) return fail(error);
  return 0;
}
