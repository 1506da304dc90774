// Fuzzes DOS path qualification, lookup on the host and the way back from
// host paths.  Input: a DOS path, optionally a newline and a wildcard
// pattern.  Checked properties: a qualified path is absolute, free of "."
// and "..", and qualifies to itself; a looked-up host path never leaves its
// drive's root and converts back to the same DOS path (ignoring case);
// wildcard helpers stay within bounds.

#include "platform/dosfs.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns each fuzz input into a path and a pattern, passes them to the platform calls and traps
// when a result breaks a property. The first input builds a scratch tree and maps C: and D: onto
// it; later inputs reuse both. A path that qualifies is checked as text, then its host path, if
// there is one, is tested against these roots and converted back. Name editing, matching and
// directory search run even for paths that fail to qualify.
std::string gBase;
std::string gRootC;
std::string gRootD;

// Traps in builds with NDEBUG too, where an assert would vanish, so the fuzzer sees a crash.
void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void MakeTree() {
    char pattern[] = "/tmp/fuzz-dospath-XXXXXX";
    Check(::mkdtemp(pattern) != nullptr);
    const std::string base = pattern;
    gBase = base;
    // atexit takes a plain function pointer, so the lambda cannot capture base and reads gBase
    // instead.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(gBase, ignored);
    });
    gRootC = base + "/c";
    gRootD = base + "/d";
    // mkdir makes one level at a time, so parents come before their children.
    for (const std::string& dir : {gRootC, gRootD, gRootC + "/Fora", gRootC + "/Fora/Sub",
                                   gRootC + "/bin", gRootD + "/Lists"}) {
        ::mkdir(dir.c_str(), 0755);
    }
    std::ofstream(gRootC + "/Fora/Forum.Txt") << "x";
    std::ofstream(gRootC + "/Fora/.hidden") << "x";
    std::ofstream(gRootC + "/bin/tool") << "#!/bin/sh\n";
    ::chmod((gRootC + "/bin/tool").c_str(), 0755);
    const std::string drives = "C=" + gRootC + ";D=" + gRootD + ";Z=";
    ::setenv("TALVORN_DRIVES", drives.c_str(), 1);
    platform::ReloadDriveMap();
    // Only D:'s directory moves: changing the current drive's directory would
    // move the host working directory under the fuzzer's relative corpus path.
    Check(platform::ChangeDir("D:\\LISTS") == platform::kOk);
}

// Folds only ASCII a to z, whatever the locale; other bytes must match exactly.
bool EqualIgnoringCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        if (fold(left[i]) != fold(right[i])) {
            return false;
        }
    }
    return true;
}

void CheckQualified(const std::string& full) {
    Check(full.size() >= 3 && full[0] >= 'A' && full[0] <= 'Z' && full[1] == ':' &&
          full[2] == '\\');
    std::size_t start = 3;
    while (start < full.size()) {
        auto end = full.find('\\', start);
        if (end == std::string::npos) {
            end = full.size();
        }
        const std::string_view component = std::string_view(full).substr(start, end - start);
        Check(!component.empty() && component != "." && component != "..");
        start = end + 1;
    }
    std::string again;
    Check(platform::QualifyPath(full, again) == platform::kOk && again == full);
}

void CheckHostPath(const std::string& full, const std::string& host) {
    const std::string& root = full[0] == 'C' ? gRootC : gRootD;
    Check(full[0] == 'C' || full[0] == 'D');
    // The added slash keeps a sibling such as /cx from passing as inside /c.
    Check(host == root || host.starts_with(root + "/"));
    Check(host.find("/../") == std::string::npos && !host.ends_with("/.."));
    std::string back;
    if (platform::DosPathFromHost(host, back) != platform::kOk) {
        return;
    }
    // A name ending in .EXE may come back different, as when C:\BIN\TOOL.EXE is found as the host
    // file bin/tool.
    const bool exeFound = full.size() > 4 &&
                          EqualIgnoringCase(full.substr(full.size() - 4), ".EXE") &&
                          !EqualIgnoringCase(back, full);
    Check(exeFound || EqualIgnoringCase(back, full));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (MakeTree(), true);
    (void)ready;
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Without a newline, npos makes substr take the whole input as the path.
    const auto newline = input.find('\n');
    const std::string path = input.substr(0, newline);
    const std::string pattern = newline == std::string::npos ? "*.*" : input.substr(newline + 1);
    if (path.find('\0') != std::string::npos || pattern.find('\0') != std::string::npos) {
        return 0;
    }

    std::string full;
    if (platform::QualifyPath(path, full) == platform::kOk) {
        CheckQualified(full);
        std::string host;
        // Takes the path as typed, not full, so both calls must resolve it to the same place.
        if (platform::HostPath(path, host) == platform::kOk) {
            CheckHostPath(full, host);
        }
    }

    const std::string edited = platform::EditName(path, pattern);
    Check(edited.size() <= path.size() + pattern.size() + 1);
    (void)platform::MatchesPattern(pattern, path);

    platform::FindHandle handle;
    platform::FileInfo info;
    int found = 0;
    // Stops after 64 entries to bound the time spent on one input.
    for (auto rc = platform::FindFirst(path, platform::kAttrHidden | platform::kAttrDirectory,
                                       handle, info);
         rc == platform::kOk && found < 64; rc = platform::FindNext(handle, info)) {
        ++found;
    }
    return 0;
}
