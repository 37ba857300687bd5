// The tests' scratch files, each in a folder of its own under TMPDIR (/tmp
// when it is unset or empty). mkdtemp makes the folder with a name nobody
// can guess or plant beforehand, readable by its owner alone; a run that
// sets TMPDIR keeps every file there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace scratch {

// A new folder named `prefix` and six random characters, or "" when it
// could not be made.
inline std::string make_folder(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string name = base != nullptr && *base != '\0' ? base : "/tmp";
    if (name.back() != '/') name += '/';
    name.append(prefix).append("-XXXXXX");
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    return ::mkdtemp(path.data()) != nullptr ? std::string(path.data()) : std::string();
}

// A folder that goes with what it holds when the owner goes, a failing
// test's included.
class Folder {
public:
    explicit Folder(std::string_view prefix) : path_(make_folder(prefix)) {}
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

}  // namespace scratch
