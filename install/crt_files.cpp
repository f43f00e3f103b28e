// File operations through the C run time. Files are opened in binary: line ends are the
// caller's business, so no byte of LW.CFG changes unless the caller changes it.
#include "install/crt_files.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace install {

namespace {

// Carries out the installer's file operations on the real file system. Each path given to a
// CrtFiles method goes through map() before the system call, so callers keep using installer
// paths, and a failed call comes back as false or an empty optional. FilePtr closes files on early
// returns; written files go through closeChecked, which releases the pointer first so nothing is
// closed twice.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Closes explicitly so a failed flush at close counts as a failed write.
bool closeChecked(FilePtr &file) { return std::fclose(file.release()) == 0; }

}  // namespace

CrtFiles::CrtFiles(PathMapper mapper) : mapper(std::move(mapper)) {}

std::string CrtFiles::map(const std::string &path) const { return mapper ? mapper(path) : path; }

bool CrtFiles::exists(const std::string &path) {
#ifdef _WIN32
    return _access(map(path).c_str(), 0) == 0;
#else
    return access(map(path).c_str(), F_OK) == 0;
#endif
}

std::optional<std::string> CrtFiles::readForUpdate(const std::string &path) {
    // Mode r+b needs an existing file that can also be written, and does not truncate it, so a
    // read-only file fails here, before any edit is prepared.
    FilePtr file(std::fopen(map(path).c_str(), "r+b"));
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
    // fread returns 0 at the end and on an error alike; this check keeps a partly read file from
    // passing as the whole.
    if (std::ferror(file.get())) return std::nullopt;
    return bytes;
}

bool CrtFiles::writeNew(const std::string &path, const std::string &bytes) {
    FilePtr file(std::fopen(map(path).c_str(), "wb"));
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // The close stands first so that it is carried out and checked even after a short write.
    return closeChecked(file) && written;
}

bool CrtFiles::replace(const std::string &from, const std::string &to) {
    std::error_code error;
    std::filesystem::rename(map(from), map(to), error);
    return !error;
}

bool CrtFiles::copyFile(const std::string &from, const std::string &to) {
    FilePtr in(std::fopen(map(from).c_str(), "rb"));
    if (!in) return false;
    // Opened only after the source, because wb empties an existing target; a missing source thus
    // leaves the target as it was.
    FilePtr out(std::fopen(map(to).c_str(), "wb"));
    if (!out) return false;
    char buffer[16384];
    std::size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
        ok = std::fwrite(buffer, 1, n, out.get()) == n;
    ok = ok && !std::ferror(in.get());
    return closeChecked(out) && ok;
}

bool CrtFiles::makeFolder(const std::string &path) {
#ifdef _WIN32
    return _mkdir(map(path).c_str()) == 0;
#else
    return mkdir(map(path).c_str(), 0777) == 0;
#endif
}

bool CrtFiles::removeFile(const std::string &path) { return std::remove(map(path).c_str()) == 0; }

bool CrtFiles::removeFolder(const std::string &path) {
#ifdef _WIN32
    return _rmdir(map(path).c_str()) == 0;
#else
    return rmdir(map(path).c_str()) == 0;
#endif
}

PathMapper driveFolderMapper(std::string root) {
    return [root = std::move(root)](const std::string &path) {
        std::string out;
        std::string_view rest = path;
        // With root "/tmp/r", "D:\newtek\LW.CFG" becomes "/tmp/r/d/newtek/LW.CFG". The casts are
        // needed because isalpha and tolower are undefined for negative char values.
        if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
            out = root + '/' + static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
            rest.remove_prefix(2);
        }
        for (char c : rest) out += c == '\\' ? '/' : c;
        return out;
    };
}

}  // namespace install
