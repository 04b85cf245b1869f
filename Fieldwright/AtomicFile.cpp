/*
 * Replaces a file's content in one step, and reads a file back whole up to a size limit. A write
 * fills a temporary file in the target's folder, sets its permissions, flushes and closes it, then
 * renames it over the target. The first failure skips the remaining steps except the close,
 * removes the temporary file and reports its reason.
 */
#include "Fieldwright/AtomicFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace fieldwright {
namespace {

bool fail(std::string* error, const std::string& what) {
    if (error)
        *error = what;
    return false;
}

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool writeAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool writeFileAtomic(const fs::path& target, const std::string& bytes, std::string* error) {
    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return fail(error, "not a regular file");
    // Renaming needs only the folder's permission; honour the file's own
    // read-only mark (which the superuser would otherwise pass as well).
    if (exists && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return fail(error, "the file is read-only");

    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // The same folder keeps both names on one file system, which rename needs. For data/a.txt the
    // pattern is data/.a.txt.saving-XXXXXX; mkstemp overwrites the X's, hence the writable,
    // null-terminated copy.
    std::string pattern = (folder / ("." + target.filename().string() + ".saving-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return fail(error, errnoText("cannot create a temporary file"));

    // A file from mkstemp is open to its owner only, so the old permission bits, or 0644 for a new
    // file, are set explicitly.
    mode_t mode = exists ? (old.st_mode & 07777) : 0644;
    bool ok = writeAll(fd, bytes);
    // The reason is taken at once, before a later call can change errno.
    std::string why = ok ? "" : errnoText("cannot write");
    if (ok && ::fchmod(fd, mode) != 0) {
        ok = false;
        why = errnoText("cannot set permissions");
    }
    // Flushed before the rename, so that the target's name does not come to stand for data not yet
    // on disk.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        why = errnoText("cannot flush");
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errnoText("cannot close");
    }
    if (ok && ::rename(name.data(), target.c_str()) != 0) {
        ok = false;
        why = errnoText("cannot replace the file");
    }
    if (!ok) {
        ::unlink(name.data());
        return fail(error, why);
    }
    return true;
}

bool readFileBounded(const fs::path& file, std::uintmax_t maxBytes, std::string& bytes) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return false;
    std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > maxBytes)
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // A file that shrank after the size check gives fewer bytes, and the zero filling past them is
    // cut off.
    bytes.resize(static_cast<size_t>(in.gcount()));
    // A file that grew while being read is cut at the size checked above.
    return !in.bad();
}

}  // namespace fieldwright
