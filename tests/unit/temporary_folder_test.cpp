// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' scratch folder: made under TMPDIR, gone with everything in it
// when the test that made it ends, and never a made-up path when it cannot
// be made.
#include "temporary_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace {

// Sets TMPDIR for one test and gives back the runner's on the way out.
class WithTmpdir {
public:
    explicit WithTmpdir(const std::string& value) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", value.c_str(), 1);
    }
    ~WithTmpdir() {
        if (old_) {
            ::setenv("TMPDIR", old_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    WithTmpdir(const WithTmpdir&) = delete;
    WithTmpdir& operator=(const WithTmpdir&) = delete;

private:
    std::optional<std::string> old_;
};

TEST(ScratchFolder, IsMadeUnderTmpdirAndGoesWithItsFilesAndFolders) {
    const scratch::Folder base("fatores-scratch-base");
    const WithTmpdir tmpdir(base.path() + "/");
    std::string path;
    {
        const scratch::Folder folder("fatores-scratch");
        path = folder.path();
        EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(base.path()));
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_all);
        std::filesystem::create_directory(folder.file("inner"));
        std::ofstream(folder.file("inner/settings")) << "set enable-keypad on\n";
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

TEST(ScratchFolder, UnderATmpdirThatIsNotThereFailsRatherThanNameTheRoot) {
    const WithTmpdir tmpdir("/nonexistent/fatores");
    try {
        const scratch::Folder folder("fatores-scratch");
        ADD_FAILURE() << "made " << folder.path() << "; a file in it would be " << folder.file("inputrc");
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory) << error.what();
    }
}

}  // namespace
