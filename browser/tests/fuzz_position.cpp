// The reading position of a forum as read back from the browser's profile
// file: an application of any name whose keys hold any bytes (or are
// missing).  Checked besides crashes and sanitizer reports: every text field
// of the record ends within its size, and the record written back as text
// and read again is the same record.

#include "browser/core/position.h"
#include "browser/core/window_data.h"
#include "browser/tests/fuzz_scratch.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using browser::fuzzing::Check;

constexpr const char* kKeys[] = {"TopAppDate", "LastWriteDate", "LastAppDate", "LastWriteSize",
                                 "TopAppByte", "TopAppLine",    "NextAppLine", "IsLastAppend"};
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kMaxValueBytes = 128;

template <std::size_t N> void CheckEnded(const char (&field)[N]) {
    Check(::strnlen(field, N) < N);
}

void CheckFieldsEnded(const browser::ReadingPosition& record) {
    CheckEnded(record.Name);
    CheckEnded(record.Path);
    CheckEnded(record.TopAppDate);
    CheckEnded(record.LastAppDate);
    CheckEnded(record.LastWriteDate);
}

void WriteBack(platform::Profile& profile, const std::string& application,
               const browser::ReadingPosition& record) {
    profile.writeString(application, "TopAppDate", std::string_view(record.TopAppDate));
    profile.writeString(application, "LastWriteDate", std::string_view(record.LastWriteDate));
    profile.writeString(application, "LastAppDate", std::string_view(record.LastAppDate));
    profile.writeString(application, "LastWriteSize", std::to_string(record.LastWriteSize));
    profile.writeString(application, "TopAppByte", std::to_string(record.TopAppByte));
    profile.writeString(application, "TopAppLine", std::to_string(record.TopAppLine));
    profile.writeString(application, "NextAppLine", std::to_string(record.NextAppLine));
    profile.writeString(application, "IsLastAppend", std::to_string(record.IsLastAppend));
}

bool SameRecord(const browser::ReadingPosition& a, const browser::ReadingPosition& b) {
    return std::strcmp(a.Name, b.Name) == 0 && std::strcmp(a.Path, b.Path) == 0 &&
           a.TopAppByte == b.TopAppByte && a.TopAppLine == b.TopAppLine &&
           a.NextAppLine == b.NextAppLine && std::strcmp(a.TopAppDate, b.TopAppDate) == 0 &&
           std::strcmp(a.LastAppDate, b.LastAppDate) == 0 &&
           std::strcmp(a.LastWriteDate, b.LastWriteDate) == 0 &&
           a.LastWriteSize == b.LastWriteSize && a.IsLastAppend == b.IsLastAppend;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const bool ready =
        (browser::fuzzing::SetUpScratchDrive(), browser::fuzzing::OpenScratchForaProfile(), true);
    (void)ready;
    FuzzedDataProvider input(bytes, size);
    const std::string name = input.ConsumeRandomLengthString(kMaxNameBytes);
    if (name.empty() || name.find('\0') != std::string::npos) {
        return 0;
    }
    platform::Profile& profile = browser::ForaProfile();
    browser::fuzzing::EmptyProfile(profile);
    for (const char* key : kKeys) {
        if (input.ConsumeBool()) {
            const std::string value = input.ConsumeRandomLengthString(kMaxValueBytes);
            profile.writeData(name, key, value.data(), value.size());
        }
    }

    // The browser asks for an application by its upper-case name; any name
    // the file holds is read as it stands.
    browser::ReadingPosition record;
    if (browser::ReadPosition(name, record) == 0) {
        return 0;
    }
    CheckFieldsEnded(record);
    const std::string application = record.Name;
    Check(application == name.substr(0, browser::kApplicationNameLength));

    WriteBack(profile, application, record);
    browser::ReadingPosition again;
    Check(browser::ReadPosition(application, again) == 1);
    Check(SameRecord(record, again));
    return 0;
}
