// The 12-digit file stamp.

#include "platform/filestamp.h"

#include <cstring>

namespace platform {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = kFirstYear + 99; // the last year two digits can hold

// Seconds run up to 61 to leave room for leap seconds in a std::tm; halved, 61 gives 30, which
// still fits two digits.
bool Representable(const DosDateTime& when) {
    return when.year >= kFirstYear && when.year <= kLastYear && when.month >= 1 &&
           when.month <= 12 && when.day >= 1 && when.day <= 31 && when.hour >= 0 &&
           when.hour <= 23 && when.minute >= 0 && when.minute <= 59 && when.second >= 0 &&
           when.second <= 61;
}

// Writes a number of 0 to 99 as two digits; returns the place after them.
char* PutTwoDigits(int number, char* at) {
    at[0] = static_cast<char>('0' + number / 10);
    at[1] = static_cast<char>('0' + number % 10);
    return at + 2;
}

} // namespace

void FormatFileStamp(const DosDateTime& when, char (&stamp)[kFileStampSize]) {
    if (!Representable(when)) {
        std::memcpy(stamp, kUnknownFileStamp, kFileStampSize);
        return;
    }
    // The order here is the order of the digits: 2024-03-09 14:05:37 becomes 44, 3, 9, 14, 5, 18
    // and so "440309140518".
    const int fields[] = {when.year - kFirstYear, when.month, when.day, when.hour, when.minute,
                          when.second / 2};
    // Ties the number of fields to the buffer, so that the loop writes exactly 12 digits and the
    // NUL lands in the last byte.
    static_assert(2 * (sizeof fields / sizeof fields[0]) == kFileStampLength);
    char* at = stamp;
    for (const int field : fields) {
        at = PutTwoDigits(field, at);
    }
    *at = '\0';
}

std::string FormatFileStamp(const DosDateTime& when) {
    char stamp[kFileStampSize];
    FormatFileStamp(when, stamp);
    return stamp;
}

std::string FileStampFromTime(std::time_t when) {
    std::tm local{};
    // The conversion fails when the year does not fit into tm_year.
    if (::localtime_r(&when, &local) == nullptr) {
        return kUnknownFileStamp;
    }
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
    return FormatFileStamp({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                            local.tm_min, local.tm_sec});
}

std::uint32_t FileStamp(std::string_view dosPath, char (&stamp)[kFileStampSize]) {
    FileInfo info;
    if (QueryPathInfo(dosPath, info) != kOk) {
        std::memcpy(stamp, kUnknownFileStamp, kFileStampSize);
        return 0;
    }
    FormatFileStamp(info.lastWriteLocal, stamp);
    // A larger size is capped, not cut to its low 32 bits: 5 GiB gives 0xFFFFFFFF, where a bare
    // cast would give 1 GiB.
    constexpr std::uint64_t kLargest = 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(info.size > kLargest ? kLargest : info.size);
}

std::uint32_t FileStamp(std::string_view dosPath, std::string& stamp) {
    char buffer[kFileStampSize];
    const std::uint32_t size = FileStamp(dosPath, buffer);
    stamp = buffer;
    return size;
}

} // namespace platform
