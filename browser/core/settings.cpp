/*
 * Moves settings between the user profile, which holds them as texts of numbers or words and
 * CONNECT as two raw bytes, and the structures in memory. Loading lays down defaults first and
 * lets the scanned values replace them one at a time, so a missing or short text leaves the rest
 * at their defaults. Saving joins the values in the order loading expects, and for INITDATA both
 * directions share one field list. A single process-wide object holds the result together with the
 * open profile file, and switching that file also drops the registered list.
 */
#include "browser/core/settings.h"

#include "browser/core/control_file.h"
#include "browser/core/registered.h"
#include "platform/dosfs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace browser {

namespace {

constexpr std::size_t kProfileTextSize = 256; // bytes read of a settings key
constexpr std::size_t kSigLineSize = 80;

bool isScanSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Scans up to count decimal numbers the way "%d %d ..." does: each may be
// preceded by white space and a sign; the scan stops at the first text that
// is not a number.
std::vector<long> scanNumbers(std::string_view text, int count) {
    // The result may be shorter than count, even empty, so callers must go by its size: "12 -5 x
    // 7" gives 12 and -5, and the 7 after the x is not reached.
    std::vector<long> numbers;
    std::size_t pos = 0;
    while (static_cast<int>(numbers.size()) < count) {
        while (pos < text.size() && isScanSpace(text[pos])) {
            ++pos;
        }
        bool negative = false;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
            negative = text[pos] == '-';
            ++pos;
        }
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') {
            break;
        }
        long long value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // From 2^40 on, further digits are consumed but not added. The value so stays below 10
            // * 2^40 and cannot overflow, and the leftover digits are not taken for another
            // number.
            if (value < (1LL << 40)) {
                value = value * 10 + (text[pos] - '0');
            }
            ++pos;
        }
        numbers.push_back(static_cast<long>(negative ? -value : value));
    }
    return numbers;
}

// Words of "%s %s ...": runs of characters that are not white space.
std::vector<std::string> scanWords(std::string_view text, int count, std::size_t maxLength) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (static_cast<int>(words.size()) < count) {
        while (pos < text.size() && isScanSpace(text[pos])) {
            ++pos;
        }
        std::size_t start = pos;
        while (pos < text.size() && !isScanSpace(text[pos])) {
            ++pos;
        }
        if (pos == start) {
            break;
        }
        // pos is already past the whole run, so what exceeds maxLength is lost and does not become
        // the next word: "abcdef gh" with maxLength 4 gives "abcd" and "gh".
        words.emplace_back(text.substr(start, std::min(pos - start, maxLength)));
    }
    return words;
}

// Keeps the low 16 bits, so a number out of range wraps and is not clamped: 65535 becomes -1 and
// 40000 becomes -25536.
int16_t as16(long value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(value)));
}

int32_t as32(long value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(value)));
}

// A missing key and a key stored empty both return an empty text; present is what tells them
// apart.
std::string readText(std::string_view key, bool& present) {
    platform::Profile& user = platform::UserProfile();
    char buffer[kProfileTextSize] = {};
    present = user.hasKey(kSettingsApplication, key);
    if (present) {
        user.queryString(kSettingsApplication, key, "", buffer, sizeof buffer);
    }
    return buffer;
}

// Text that begins with "#", without it; nothing when the key is missing or
// does not begin so.
bool readHashText(std::string_view key, std::string& rest) {
    bool present = false;
    std::string text = readText(key, present);
    if (!present || text.empty() || text.front() != '#') {
        return false;
    }
    rest = text.substr(1);
    return true;
}

void writeText(std::string_view key, const std::string& text) {
    platform::UserProfile().writeString(kSettingsApplication, key, std::string_view(text));
}

// lead is put in front as it is: "# " with 3 and 7 gives "# 3 7", the form readHashText accepts,
// and "" gives the plain form of the dialog keys.
std::string joinNumbers(const long* numbers, int count, const char* lead) {
    std::string text = lead;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += std::to_string(numbers[i]);
    }
    return text;
}

// The INITDATA fields in the order they are written and read.
std::vector<int16_t*> initDataFields(WindowSettings& s) {
    // The order here is the stored format: moving an entry would send numbers already saved to the
    // wrong fields. The list must have kInitDataNumbers entries, because saving indexes it up to
    // that count. The pointers lead into s and are good only while s exists. Flags is seen as
    // int16_t, so a set top bit is written as a negative number.
    return {&s.FontFamily,  &s.FontSize,  &s.FontAttrs, &s.PlainFg,
            &s.PlainBg,     &s.MarkedFg,  &s.MarkedBg,  reinterpret_cast<int16_t*>(&s.Flags),
            &s.WindowState, &s.x,         &s.y,         &s.cx,
            &s.cy,          &s.MessageFg, &s.MessageBg, &s.StartList,
            &s.HeaderFg,    &s.HeaderBg};
}

void copyWord(char (&field)[80], const std::string& word) {
    // The field takes 79 characters and the NUL; a longer word is cut. Passing word as an argument
    // keeps a percent sign in it from being read as a format.
    std::snprintf(field, sizeof field, "%s", word.c_str());
}

} // namespace

ProcessSettings& Settings() {
    // Built on the first call and shared by later ones, so ForaProfile() sees what a caller
    // changes through this reference.
    static ProcessSettings settings;
    return settings;
}

WindowSettings DefaultWindowSettings(ScreenSize screen) {
    WindowSettings s; // colours, font, flags and the rest start at their defaults
    int16_t width = as16(screen.width);
    int16_t height = as16(screen.height);
    // Three quarters of the screen, centred: 1024 by 768 gives a frame of 768 by 576 at 128, 96.
    s.cx = as16(width * 3 / 4);
    s.cy = as16(height * 3 / 4);
    s.x = as16((width - s.cx) / 2);
    s.y = as16((height - s.cy) / 2);
    return s;
}

void LoadSettings(ProcessSettings& settings, ScreenSize screen,
                  const ProfileFileDialogFn& profileFileDialog) {
    // 1. INITDATA over the defaults.
    WindowSettings defaults = DefaultWindowSettings(screen);
    WindowSettings& s = settings.Defaults;
    s = defaults;
    std::string text;
    if (readHashText("INITDATA", text)) {
        std::vector<long> numbers = scanNumbers(text, kInitDataNumbers);
        std::vector<int16_t*> fields = initDataFields(s);
        // scanNumbers returns at most kInitDataNumbers values, which keeps the index inside
        // fields. A text with five numbers sets the first five fields and leaves the other
        // thirteen at their defaults.
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            *fields[i] = as16(numbers[i]);
        }
    }

    // 2. A frame too small to use gets the default placement back.
    if (s.cx < kMinimumFrameWidth || s.cy < kMinimumFrameHeight) {
        // One short side resets all four values: a stored frame of 140 by 400 loses its height and
        // position too, since a default width at the old position would no longer be centred.
        s.x = defaults.x;
        s.y = defaults.y;
        s.cx = defaults.cx;
        s.cy = defaults.cy;
    }

    // 3. AUTODATA.
    s.AutoRefreshAvail = 0;
    s.AutoRefreshRegistered = 0;
    settings.AutoRefreshAvailFlag = false;
    settings.AutoRefreshRegisteredFlag = false;
    // The zeros set above stand when the key is missing, does not begin with "#" or holds fewer
    // than two numbers.
    if (readHashText("AUTODATA", text)) {
        std::vector<long> numbers = scanNumbers(text, 2);
        if (numbers.size() > 0) {
            s.AutoRefreshAvail = as16(numbers[0]);
        }
        if (numbers.size() > 1) {
            s.AutoRefreshRegistered = as16(numbers[1]);
        }
    }

    // 4. SUBJECTDLG: left, right, bottom, top in the text.
    int16_t width = as16(screen.width);
    int16_t height = as16(screen.height);
    // In the order of the text, not of the rectangle: 1024 by 768 gives 256, 768, 192, 576. A text
    // with two numbers replaces only left and right.
    long subject[4] = {width / 4, width * 3 / 4, height / 4, height * 3 / 4};
    bool present = false;
    text = readText("SUBJECTDLG", present);
    if (present) {
        std::vector<long> numbers = scanNumbers(text, 4);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            subject[i] = numbers[i];
        }
    }
    // The rectangle is kept as left, bottom, right, top, so the middle two change places: "10 200
    // 30 400" becomes 10, 30, 200, 400. SaveSettings swaps them back, and the two must stay in
    // step.
    s.SubjectDlgRect[0] = as32(subject[0]);
    s.SubjectDlgRect[1] = as32(subject[2]);
    s.SubjectDlgRect[2] = as32(subject[1]);
    s.SubjectDlgRect[3] = as32(subject[3]);

    // 5. The registered fora list dialog, and the five numbers kept with it.
    const int listDefaults[5] = {width / 4, height / 4, width / 2, height / 2, 0};
    // The size is that of the destination, so the four-element array takes the first four defaults
    // and leaves out the fifth.
    std::memcpy(settings.ForaListDlg, listDefaults, sizeof settings.ForaListDlg);
    std::memcpy(settings.AvForaListDlg, listDefaults, sizeof settings.AvForaListDlg);
    text = readText("ForaListDlg", present);
    if (present) {
        std::vector<long> numbers = scanNumbers(text, 4);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            settings.ForaListDlg[i] = as16(numbers[i]);
        }
    }
    text = readText("AvForaListDlg", present);
    if (present) {
        std::vector<long> numbers = scanNumbers(text, 5);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            settings.AvForaListDlg[i] = as16(numbers[i]);
        }
    }

    // 6. The profile file name.
    settings.ProfileFileName = readText("ForaIniPath", present);
    // The name read stays in ProfileFileName even when it is unusable, unless the dialog replaces
    // it. An empty function means that nobody is asked.
    if (!present || !ProfileFileNameUsable(settings.ProfileFileName)) {
        if (profileFileDialog) {
            profileFileDialog(true);
        }
    }

    // 7. The fora server path.
    ChooseForaServerPath(ControlData());
}

void SaveSettings(const ProcessSettings& settings) {
    // A copy, because initDataFields hands out writable pointers and the settings passed in are
    // const.
    WindowSettings s = settings.Defaults;
    std::vector<int16_t*> fields = initDataFields(s);
    long numbers[kInitDataNumbers];
    for (int i = 0; i < kInitDataNumbers; ++i) {
        numbers[i] = *fields[i];
    }
    writeText("INITDATA", joinNumbers(numbers, kInitDataNumbers, "# "));

    long autoData[2] = {s.AutoRefreshAvail, s.AutoRefreshRegistered};
    writeText("AUTODATA", joinNumbers(autoData, 2, "# "));

    WriteDefData(s);

    long subject[4] = {s.SubjectDlgRect[0], s.SubjectDlgRect[2], s.SubjectDlgRect[1],
                       s.SubjectDlgRect[3]};
    writeText("SUBJECTDLG", joinNumbers(subject, 4, ""));

    long list[5];
    for (int i = 0; i < 4; ++i) {
        list[i] = settings.ForaListDlg[i];
    }
    writeText("ForaListDlg", joinNumbers(list, 4, ""));
    for (int i = 0; i < 5; ++i) {
        list[i] = settings.AvForaListDlg[i];
    }
    writeText("AvForaListDlg", joinNumbers(list, 5, ""));

    writeText("ForaIniPath", settings.ProfileFileName.substr(0, kProfileNameLength));
}

bool ProfileFileNameUsable(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    platform::FileInfo info;
    // The attributes are looked at only after the query has succeeded; a name that cannot be
    // queried counts as unusable.
    if (platform::QueryPathInfo(name, info) != platform::kOk) {
        return false;
    }
    constexpr uint16_t unusable = platform::kAttrReadOnly | platform::kAttrHidden |
                                  platform::kAttrSystem | platform::kAttrDirectory;
    return (info.attributes & unusable) == 0;
}

platform::Rc OpenForaProfile(ProcessSettings& settings, const std::string& name) {
    // The old file is closed before the new one is tried, so after a failure no profile file is
    // open while ProfileFileName still has its former value. SetProfileFile is the way to keep the
    // old file on failure.
    settings.ForaProfile.close();
    platform::Rc rc = settings.ForaProfile.open(name);
    if (rc == platform::kOk) {
        settings.ProfileFileName = name.substr(0, kProfileNameLength);
    }
    return rc;
}

platform::Rc SetProfileFile(ProcessSettings& settings, const std::string& name) {
    // The new file is opened before the old one is given up, so a name that
    // does not work leaves the open profile file in use.
    const std::string newName = name.substr(0, kProfileNameLength);
    if (newName.empty()) {
        return platform::kInvalidParameter;
    }
    platform::Profile opened;
    platform::Rc rc = opened.open(newName);
    if (rc != platform::kOk) {
        return rc;
    }
    // The failures have returned above, so the open file, the remembered name, the stored
    // ForaIniPath and the registered list change together from here on.
    settings.ForaProfile = std::move(opened);
    settings.ProfileFileName = newName;
    writeText("ForaIniPath", settings.ProfileFileName);
    // The registered fora of the old file are not those of the new one.
    FreeRegisteredList(Registered());
    Registered().ListStale = true;
    return rc;
}

std::string ProposedProfileFileName(const std::string& programDirectory) {
    return programDirectory + "TALVORN.INI";
}

bool ReadDefData(WindowSettings& settings) {
    std::string text;
    if (!readHashText("DEFDATA", text)) {
        return false;
    }
    std::vector<std::string> words = scanWords(text, 3, kDefDataWordLength);
    char(*fields[3])[80] = {&settings.EditorSpec, &settings.AppendDir, &settings.ForaDir};
    // Fields without a word keep their value: "# edit C:\A" sets EditorSpec and AppendDir and
    // leaves ForaDir alone.
    for (std::size_t i = 0; i < words.size(); ++i) {
        copyWord(*fields[i], words[i]);
    }
    return true;
}

void WriteDefData(const WindowSettings& settings) {
    std::string text = "# ";
    text += settings.EditorSpec;
    text += ' ';
    text += settings.AppendDir;
    text += ' ';
    text += settings.ForaDir;
    writeText("DEFDATA", text);
}

int ReadConnect() {
    unsigned char bytes[2] = {};
    std::size_t size = sizeof bytes;
    // Data shorter than two bytes counts as missing. The low byte comes first, so the bytes 2, 1
    // give 258, and 0xFF, 0xFF give -1 through the signed 16-bit cast.
    if (!platform::UserProfile().queryData(kSettingsApplication, "CONNECT", bytes, size) ||
        size < sizeof bytes) {
        return kConnectDefault;
    }
    return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}

void WriteConnect(int connectionType) {
    // Only the low 16 bits are kept. Splitting by shifts fixes the stored order whatever the
    // machine's own: 258 is written as 2, 1.
    uint16_t value = static_cast<uint16_t>(connectionType);
    unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF),
                              static_cast<unsigned char>(value >> 8)};
    platform::UserProfile().writeData(kSettingsApplication, "CONNECT", bytes, sizeof bytes);
}

std::string ReadSigLine() {
    // Room for 79 characters and the NUL, the length WriteSigLine cuts to.
    char buffer[kSigLineSize] = {};
    platform::UserProfile().queryString(kSettingsApplication, "SIGLINE", "", buffer, sizeof buffer);
    return buffer;
}

void WriteSigLine(const std::string& signature) {
    writeText("SIGLINE", signature.substr(0, kSignatureLength));
}

} // namespace browser
