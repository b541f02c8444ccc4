// Whether two paths name one file: pack refuses an output path that is one of
// its inputs, however the two are spelt (links, "./", case on Windows).
#include "support/same_file.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <climits>
#endif

namespace vantrel {

namespace {

#ifdef _WIN32

// The volume and the file's index on it, which every link to it shares.
bool file_identity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return known;
}

bool same_identity(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (!file_identity(a, &ia) || !file_identity(b, &ib)) return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

// The full path, one separator, letters folded: Windows names ignore case.
std::string resolved(const std::string& path) {
    char full[MAX_PATH * 4];
    if (!_fullpath(full, path.c_str(), sizeof full)) return std::string();
    std::string text = full;
    for (char& c : text) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

#else

bool same_identity(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The canonical path; for a file that does not exist yet, its directory's
// canonical path and its own name.
std::string resolved(const std::string& path) {
    char full[PATH_MAX];
    if (realpath(path.c_str(), full)) return full;
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || !realpath(directory.c_str(), full)) return std::string();
    const std::string base = full;
    return base.back() == '/' ? base + name : base + "/" + name;
}

#endif

}  // namespace

bool names_same_file(const std::string& a, const std::string& b) {
    if (same_identity(a, b)) return true;
    const std::string full_a = resolved(a);
    return !full_a.empty() && full_a == resolved(b);
}

}  // namespace vantrel
