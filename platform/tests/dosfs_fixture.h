/*
 * Gives each test a temporary directory tree and points the drive map at it through environment
 * variables, then takes both down again. SetUp makes the directories first and maps them last,
 * since mapDrives reloads the map at once. A derived test can call mapDrives again to change the
 * map midway.
 */
#pragma once
// A scratch drive map for the DOS namespace tests: C: and D: map to fresh
// directories, N: to a directory that does not exist, F: to a plain file.

#include "platform/dosfs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

class ScratchDrives : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dosfs-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        savedCwd_ = fs::current_path();
        fs::create_directories(root_ / "c");
        fs::create_directories(root_ / "d");
        write(root_ / "plainfile", "x");
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        // "|DATA" labels D:, and the empty value after "Z=" unmaps Z:, which would otherwise
        // default to the host root.
        mapDrives("C=" + c().string() + ";D=" + d().string() + "|DATA;N=" +
                  (root_ / "missing").string() + ";F=" + (root_ / "plainfile").string() + ";Z=");
    }

    void TearDown() override {
        // Leave the scratch tree before it is deleted; a test may have moved the process into it.
        fs::current_path(savedCwd_);
        unsetenv("TALVORN_DRIVES");
        platform::ReloadDriveMap();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing.
        fs::remove_all(root_, ignored);
    }

    void mapDrives(const std::string& value) {
        setenv("TALVORN_DRIVES", value.c_str(), 1);
        platform::ReloadDriveMap();
    }

    static void write(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path c() const { return root_ / "c"; }
    fs::path d() const { return root_ / "d"; }

    fs::path root_;
    fs::path savedCwd_;
};
