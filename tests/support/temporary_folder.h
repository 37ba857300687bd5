// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' scratch files, each in a folder of its own under TMPDIR (/tmp
// when it is unset or empty). mkdtemp makes the folder with a name nobody
// can guess or plant beforehand, readable by its owner alone; a run that
// sets TMPDIR keeps every file there.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace scratch {

// A folder that goes with what it holds when its owner goes, whether the
// test passed or an assertion ended it early. Where it cannot be made (a
// TMPDIR that does not exist or is full), the constructor throws, and the
// test fails: a path made up in its place would write the test's files
// into the root folder.
class Folder {
public:
    explicit Folder(std::string_view prefix) : path_(made(prefix)) {}
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    static std::string made(std::string_view prefix) {
        const char* base = std::getenv("TMPDIR");
        std::string name = base != nullptr && *base != '\0' ? base : "/tmp";
        if (name.back() != '/') name += '/';
        name.append(prefix).append("-XXXXXX");
        std::vector<char> path(name.begin(), name.end());
        path.push_back('\0');
        if (::mkdtemp(path.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + name);
        }
        return path.data();
    }

    std::string path_;
};

}  // namespace scratch
