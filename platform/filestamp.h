#pragma once
// The 12-digit file stamp: two digits each of the year minus 1980, month,
// day, hour, minute and second divided by 2, in local time
// ("%02d%02d%02d%02d%02d%02d"); "000000000000" when the date is unknown.

#include "platform/dosfs.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kFileStampLength = 12;
inline constexpr std::size_t kFileStampSize = kFileStampLength + 1; // with its NUL
inline constexpr char kUnknownFileStamp[] = "000000000000";

// Formats a date and time as a stamp.  Dates the two-digit year cannot hold
// (before 1980 or after 2079) and impossible fields give the unknown stamp.
void FormatFileStamp(const DosDateTime& when, char (&stamp)[kFileStampSize]);
std::string FormatFileStamp(const DosDateTime& when);

// The stamp of a moment, taken in local time.
std::string FileStampFromTime(std::time_t when);

// The last-write stamp of a file and its size in bytes (sizes above 32 bits
// are given as 0xFFFFFFFF); the unknown stamp and 0 when the file's
// information cannot be read.
std::uint32_t FileStamp(std::string_view dosPath, char (&stamp)[kFileStampSize]);
std::uint32_t FileStamp(std::string_view dosPath, std::string& stamp);

} // namespace platform
