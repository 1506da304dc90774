// The registered fora list as built from the browser's profile file: any
// number of applications of any names whose position keys hold any bytes,
// with any path replacement from the control file, and sometimes the
// diagnostic listing.  Checked besides crashes and sanitizer reports: the
// list holds each forum line once with its table index, at most the three
// group headers, lines that fit the list, and paths within their limit.

#include "browser/core/control_file.h"
#include "browser/core/registered.h"
#include "browser/core/ui_sink.h"
#include "browser/tests/fuzz_scratch.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace {

using browser::fuzzing::Check;

constexpr const char* kKeys[] = {"TopAppDate", "LastWriteDate", "LastAppDate", "LastWriteSize",
                                 "TopAppByte", "TopAppLine",    "NextAppLine", "IsLastAppend"};
constexpr int kMaxApplications = 12;
constexpr std::size_t kMaxNameBytes = 96;
constexpr std::size_t kMaxValueBytes = 64;
constexpr std::size_t kMaxReplaceBytes = 24;
constexpr std::size_t kListLineBytes = 127; // the list's line buffer less its NUL
constexpr std::size_t kPathLength = 79;

// A few fora on C:, so that some registered paths name real files.
void WriteFora() {
    const std::string c = browser::fuzzing::ScratchDirectory() + "/c";
    std::filesystem::create_directories(c + "/CONF");
    std::ofstream(c + "/CONF/TEA.FOR", std::ios::binary)
        << "----- TEA FORUM appended at 10:11:12 on 93/06/01 GMT from USER at NODE\r\nHello\r\n";
    std::ofstream(c + "/CONF/EMPTY.FOR", std::ios::binary);
    std::ofstream(c + "/LOOSE.FOR", std::ios::binary) << std::string(5000, 'x');
}

void CheckListing(const browser::RegisteredFora& fora, const browser::RegisteredListing& listing) {
    std::set<int> seen;
    int headers = 0;
    for (const browser::ListItem& item : listing.items) {
        Check(item.text.size() <= kListLineBytes);
        if (item.handle == browser::kListItemHeader) {
            ++headers;
            continue;
        }
        Check(item.handle >= 0 && static_cast<std::size_t>(item.handle) < fora.table.size());
        Check(seen.insert(item.handle).second);
    }
    Check(headers <= 3);
    Check(static_cast<int>(seen.size()) == listing.forumCount);
    for (const browser::ReadingPosition& entry : fora.table) {
        Check(::strnlen(entry.Path, sizeof entry.Path) <= kPathLength);
        Check(::strnlen(entry.Name, sizeof entry.Name) < sizeof entry.Name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const bool ready = (browser::fuzzing::SetUpScratchDrive(),
                               browser::fuzzing::OpenScratchForaProfile(), WriteFora(), true);
    (void)ready;
    FuzzedDataProvider input(bytes, size);
    browser::ControlFileData& control = browser::ControlData();
    control.ReplaceOld = input.ConsumeRandomLengthString(kMaxReplaceBytes);
    control.ReplaceNew = input.ConsumeRandomLengthString(kMaxReplaceBytes);
    const bool listingFlag = input.ConsumeBool();

    platform::Profile& profile = browser::ForaProfile();
    browser::fuzzing::EmptyProfile(profile);
    const int applications = input.ConsumeIntegralInRange(0, kMaxApplications);
    for (int i = 0; i < applications; ++i) {
        const std::string name = input.ConsumeRandomLengthString(kMaxNameBytes);
        for (const char* key : kKeys) {
            if (input.ConsumeBool()) {
                const std::string value = input.ConsumeRandomLengthString(kMaxValueBytes);
                profile.writeData(name, key, value.data(), value.size());
            }
        }
    }

    browser::RegisteredFora& fora = browser::Registered();
    browser::FreeRegisteredList(fora);
    browser::RegisteredListing listing;
    browser::NullUiSink ui;
    if (browser::LoadRegisteredList(fora, listing, listingFlag, ui) == 1) {
        CheckListing(fora, listing);
    } else {
        Check(listing.items.empty());
    }
    return 0;
}
