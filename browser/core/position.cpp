/*
 * Keeps the reading position of each forum as keys of one profile application, and collects the
 * values for them from the window. SavePosition fills a ReadingPosition, passes it to the
 * registered fora table and writes the keys that ReadPosition later reads back. The presence of
 * TopAppDate is what both take as "registered". Date stamps are made from header text by
 * DateTextAfter and then StampFromDateText, and the place in the file comes from LineFileOffset,
 * which adds up the reader's segments.
 */
#include "browser/core/position.h"

#include "browser/core/findline.h"
#include "browser/core/reader.h"
#include "browser/core/registered.h"
#include "browser/core/settings.h"
#include "browser/core/ui_sink.h"
#include "platform/codepage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace browser {

namespace {

// Has the length of a real stamp, and stands in where a key is missing or the forum has no header.
constexpr const char* kUnknownStamp = "000000000000";
constexpr std::size_t kStampTextSize = 13;      // 12 digits and NUL
constexpr std::size_t kTopAppDateReadSize = 21; // 20 characters and NUL
constexpr std::size_t kNumberTextSize = 80;

// Text too long for the field is cut, and the field always ends in NUL. size must be at least 1,
// and text must not overlap the field.
void copyField(char* field, std::size_t size, std::string_view text) {
    std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

template <std::size_t N> void copyField(char (&field)[N], std::string_view text) {
    copyField(field, N, text);
}

long readNumberText(const platform::Profile& profile, const std::string& application,
                    std::string_view key) {
    char buffer[kNumberTextSize] = {};
    // A missing key gives the empty default, which strtol turns into 0.
    profile.queryString(application, key, "", buffer, sizeof buffer);
    return std::strtol(buffer, nullptr, 10);
}

// Characters that are present are passed on unchecked; only missing ones become '0'.
char digitOr0(std::string_view text, std::size_t position) {
    return position < text.size() ? text[position] : '0';
}

// The segment holding a line's text, or -1.
int segmentHoldingLine(const BrowserWindowData& window, const char* text) {
    for (int slot = 0; slot < kSegmentSlots; ++slot) {
        const char* start = window.SegSel[slot].get();
        // Line texts point into the segments, so the address alone tells the segment. The end of
        // the range is exclusive.
        if (start != nullptr && text >= start && text < start + kSegmentBytes) {
            return slot;
        }
    }
    return -1;
}

// LastAppDate: the newest date of the file, from its last append.
std::string lastAppendStamp(const BrowserWindowData& window) {
    int column = -1;
    int header =
        FindLine(window, window.AppendedAtPrefix, true, true, window.LineCount - 1, column);
    if (header < 0) {
        return kUnknownStamp;
    }
    const char* next = header + 1 < window.LineCount ? LineText(window, header + 1) : nullptr;
    // An append changed later has its modification line directly under the header, and that date
    // then takes precedence over the header's own.
    if (next != nullptr && std::strstr(next, window.ModifiedAtPrefix) != nullptr) {
        return StampFromDateText(DateTextAfter(next, window.ModifiedAtPrefix));
    }
    return StampFromDateText(DateTextAfter(LineText(window, header), window.AppendedAtPrefix));
}

} // namespace

std::string ApplicationName(std::string_view path) {
    std::string name = platform::ToUpper(path);
    if (name.size() > kApplicationNameLength) {
        name.resize(kApplicationNameLength);
    }
    return name;
}

std::string DateTextAfter(const char* line, const char* prefix) {
    // strstr finds an empty prefix at the start of any line, so it is turned away before the
    // search.
    if (line == nullptr || prefix == nullptr || *prefix == '\0') {
        return {};
    }
    const char* at = std::strstr(line, prefix);
    if (at == nullptr) {
        return {};
    }
    at += std::strlen(prefix);
    // Without this check the step over the blank would pass the closing NUL.
    if (*at == '\0') {
        return {};
    }
    ++at; // the blank after the prefix
    return std::string(at, strnlen(at, kDateTextLength));
}

std::string StampFromDateText(std::string_view dateText) {
    // Character positions (from 0) of the fields in "hh:mm:ss on yy/mm/dd".
    constexpr std::size_t kHour = 0, kMinute = 3, kSecond = 6, kYear = 12, kMonth = 15, kDay = 18;
    // DOS file times count years from 1980 and seconds in steps of two, and the stamp follows
    // them. "14:35:47 on 95/03/21" becomes 150321143523.
    char yearTens = digitOr0(dateText, kYear);
    // Only the tens digit changes: 80 to 99 become 00 to 19, and 00 to 79, taken as 2000 onward,
    // become 20 to 99. So '9' turns into '1' and '0' into '2'.
    yearTens = yearTens < '8' ? static_cast<char>(yearTens + 2) : static_cast<char>(yearTens - 8);
    int seconds =
        (digitOr0(dateText, kSecond) - '0') * 10 + (digitOr0(dateText, kSecond + 1) - '0');
    char halved[4];
    // The remainder and the floor at 0 keep this at two digits even when the text holds other
    // characters than digits, so the stamp stays 12 long and fits the buffer.
    std::snprintf(halved, sizeof halved, "%02d", (seconds / 2) % 100 < 0 ? 0 : (seconds / 2) % 100);
    std::string stamp;
    // The fields run from year down to seconds, so stamps made of digits sort by time when
    // compared as text.
    stamp += yearTens;
    stamp += digitOr0(dateText, kYear + 1);
    stamp += digitOr0(dateText, kMonth);
    stamp += digitOr0(dateText, kMonth + 1);
    stamp += digitOr0(dateText, kDay);
    stamp += digitOr0(dateText, kDay + 1);
    stamp += digitOr0(dateText, kHour);
    stamp += digitOr0(dateText, kHour + 1);
    stamp += digitOr0(dateText, kMinute);
    stamp += digitOr0(dateText, kMinute + 1);
    stamp += halved;
    return stamp;
}

int32_t LineFileOffset(const BrowserWindowData& window, int line) {
    // A line that is not loaded gives 0, as does a text outside the segments.
    if (line < 0 || line >= kMaxLineSlots || window.LineTable[line] == nullptr) {
        return 0;
    }
    const char* text = window.LineTable[line];
    int segment = segmentHoldingLine(window, text);
    if (segment < 0) {
        return 0;
    }
    // Segments lie in file order.  While the head of a fast-started forum is
    // not all in, the tail's segments count from the tail's own offset.
    const ReaderProgress& progress = window.Progress;
    int64_t offset = 0;
    int first = 0;
    // The tail's own offset counts only while FirstLine is not 0. Once the head is in, the sum
    // runs from slot 0 again.
    if (progress.TailByte >= 0 && progress.TailFirstSeg >= 0 && segment >= progress.TailFirstSeg &&
        window.FirstLine != 0) {
        offset = progress.TailByte;
        first = progress.TailFirstSeg;
    }
    for (int slot = first; slot < segment; ++slot) {
        offset += window.SegUsed[slot];
    }
    offset += text - window.SegSel[segment].get();
    return static_cast<int32_t>(offset);
}

int ReadPosition(std::string_view name, ReadingPosition& record) {
    // 1. No profile file, no positions.
    const platform::Profile& profile = ForaProfile();
    // Here the record is left untouched, whereas an unregistered forum gets its TopAppDate
    // cleared.
    if (!profile.isOpen()) {
        return 0;
    }
    // The name is cut but not converted, so the caller must pass it in upper case to reach what
    // SavePosition stored.
    std::string application(
        name.substr(0, std::min<std::size_t>(name.size(), kApplicationNameLength)));

    // 2. TopAppDate: its presence is what registers a forum.
    char date[kTopAppDateReadSize] = {};
    // The key is tested, not its value: SavePosition stores an empty date when the shown append
    // has no header, and that forum is registered all the same.
    if (!profile.hasKey(application, "TopAppDate")) {
        record.TopAppDate[0] = '\0';
        return 0;
    }
    profile.queryString(application, "TopAppDate", "", date, sizeof date);
    copyField(record.TopAppDate, date);

    // 3 to 7.
    copyField(record.Name, application);
    char stamp[kStampTextSize] = {};
    profile.queryString(application, "LastWriteDate", kUnknownStamp, stamp, sizeof stamp);
    copyField(record.LastWriteDate, stamp);
    profile.queryString(application, "LastAppDate", kUnknownStamp, stamp, sizeof stamp);
    copyField(record.LastAppDate, stamp);
    record.LastWriteSize =
        static_cast<int32_t>(readNumberText(profile, application, "LastWriteSize"));
    record.TopAppByte = static_cast<int32_t>(readNumberText(profile, application, "TopAppByte"));
    record.TopAppLine = static_cast<int16_t>(profile.queryInt(application, "TopAppLine", 0));
    record.NextAppLine = static_cast<int16_t>(profile.queryInt(application, "NextAppLine", 0));
    record.IsLastAppend = static_cast<int16_t>(profile.queryInt(application, "IsLastAppend", 0));
    // Path receives the application name of at most 49 characters, while SavePosition puts up to
    // 79 into the table entry. Viewed is not set here.
    copyField(record.Path, application);
    return 1;
}

void SavePosition(BrowserWindowData& window) {
    // 1. Only a one-append view of a loaded forum, with a profile file.
    platform::Profile& profile = ForaProfile();
    if (!window.OneAppend || !profile.isOpen() || window.LinesShown == 0) {
        return;
    }
    // A forum whose read was stopped before its end keeps what was stored:
    // the part not read may hold its newest append.
    if (window.ReadStoppedEarly) {
        return;
    }

    // 2. The application of this forum.
    platform::ToUpperInPlace(window.FileName, platform::ProcessCodePage());
    std::string application = ApplicationName(window.FileName);

    // 3. A forum not yet registered is added only when the user wants it.
    UiSink& ui = UiOf(window);
    // Determined before anything is written, since writing TopAppDate makes the key exist and
    // NoteSavedPosition needs the earlier state.
    bool registered = profile.hasKey(application, "TopAppDate");
    if (!registered) {
        if ((window.settings.Flags & kFlagNoBeep) == 0) {
            ui.NoteAlarm();
        }
        std::string question =
            FormatText("The forum %s is not in your profile.  Do you want to add it?", application);
        // A refusal ends here, with neither the table nor the profile touched.
        if (!ui.AskYesNo(kBoxTitle, question, BoxIcon::Question)) {
            return;
        }
    }

    // 6 to 11: the values, as written and as the table entry takes them.
    ReadingPosition saved;
    copyField(saved.Name, application);
    const char* startLine = LineText(window, window.AppStart);
    std::string topDate;
    // The shown append may be the text before the first header; its date then stays empty.
    if (std::strstr(startLine, window.AppendedAtPrefix) != nullptr) {
        topDate = DateTextAfter(startLine, window.AppendedAtPrefix);
    }
    copyField(saved.TopAppDate, topDate);
    saved.TopAppLine = static_cast<int16_t>(window.AppStart);
    saved.NextAppLine = static_cast<int16_t>(window.AppEnd);
    // AppEnd is exclusive, so it equals LineCount when no further header follows.
    saved.IsLastAppend = window.AppEnd == window.LineCount ? 1 : 0;
    saved.TopAppByte = LineFileOffset(window, window.AppStart);
    copyField(saved.Path, kPositionPathLength + 1, window.FileName);
    copyField(saved.LastWriteDate, window.LastWriteDate);
    saved.LastWriteSize = static_cast<int32_t>(window.LastWriteSize);
    copyField(saved.LastAppDate, lastAppendStamp(window));
    saved.Viewed = 1;

    // 4 and 5: the registered fora table takes the same values.
    NoteSavedPosition(saved, registered);

    // This key registers the forum, even when the date is empty.
    profile.writeString(application, "TopAppDate", std::string_view(topDate));
    profile.writeString(application, "TopAppLine", std::to_string(saved.TopAppLine));
    profile.writeString(application, "NextAppLine", std::to_string(saved.NextAppLine));
    profile.writeString(application, "IsLastAppend", saved.IsLastAppend ? "1" : "0");
    profile.writeString(application, "TopAppByte", std::to_string(saved.TopAppByte));
    profile.writeString(application, "LastWriteDate", std::string_view(saved.LastWriteDate));
    // Written as unsigned, so that a size of 3000000000 does not appear as the negative number it
    // is in saved.LastWriteSize.
    profile.writeString(application, "LastWriteSize",
                        std::to_string(static_cast<uint32_t>(window.LastWriteSize)));
    profile.writeString(application, "LastAppDate", std::string_view(saved.LastAppDate));
}

} // namespace browser
