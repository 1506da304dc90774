// Font devices of the display, of printers and of programs' own fonts.

#include "winsys/font_devices.h"

#include "winsys/paint.h"
#include "winsys/printer/printer_module.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace winsys {

namespace {

// The class codes are written into every record that recordOf builds. A face is only known as bold
// or not, so just two weights occur, and the width is the normal one throughout.
constexpr std::uint16_t kWeightNormal = 5;
constexpr std::uint16_t kWeightBold = 7;
constexpr std::uint16_t kWidthNormal = 5;
// An outline face gets a single record, so it needs one nominal size: 120 tenths, which is 12
// points.
constexpr std::int16_t kOutlineNominalTenths = 120;
constexpr std::int16_t kTenthsPerPoint = 10;
constexpr std::uint16_t kProcessCodePage = 850;

enum class DeviceKind { Display, Printer, Memory };

// A device is a plain value. findDevice hands out copies, so the functions below work on their own
// copy and not on the entry in the table.
struct Device {
    DeviceKind kind = DeviceKind::Display;
    std::string key;
    Size resolution;
    std::vector<FontMetricsRecord> fonts; // memory devices
};

// Guards the table and the handle counter. It is held just for the table access itself; questions
// to the font database or the printer module are asked outside it.
std::mutex deviceMutex;
std::map<FontDevice, Device> devices;
// Counting starts at 1 because 0 means no device. Closing a device does not give its number back.
FontDevice nextDevice = 1;

FontDevice addDevice(Device device) {
    std::lock_guard lock(deviceMutex);
    const FontDevice handle = nextDevice++;
    devices.emplace(handle, std::move(device));
    return handle;
}

// Copies the entry under the lock, so a device closed by another thread during a query does not
// pull the data away. On false, out is left as it was.
bool findDevice(FontDevice handle, Device& out) {
    std::lock_guard lock(deviceMutex);
    auto found = devices.find(handle);
    if (found == devices.end())
        return false;
    out = found->second;
    return true;
}

// A longer name is cut to 31 bytes, which keeps the last of the 32 bytes zero as the terminator.
void copyName(char* target, const std::string& name) {
    const std::size_t length = std::min(name.size(), kFontNameBytes - 1);
    std::memset(target, 0, kFontNameBytes);
    std::memcpy(target, name.data(), length);
}

// Fills what identifies a font. The measured fields stay zero here; measureDeviceFont works them
// out for one size.
FontMetricsRecord recordOf(const FontFace& face, Size resolution, std::int16_t tenths) {
    FontMetricsRecord record{};
    copyName(record.szFamilyname, face.family);
    copyName(record.szFacename, face.face);
    record.usCodePage = kProcessCodePage;
    record.usWeightClass = face.bold ? kWeightBold : kWeightNormal;
    record.usWidthClass = kWidthNormal;
    record.sXDeviceRes = static_cast<std::int16_t>(resolution.cx);
    record.sYDeviceRes = static_cast<std::int16_t>(resolution.cy);
    record.sNominalPointSize = tenths;
    record.fsType = face.fixedPitch ? kFontTypeFixed : 0;
    record.fsDefn = face.outline ? kFontDefnOutline : 0;
    record.fsSelection = face.italic ? kFontSelItalic : 0;
    record.lMatch = face.matchNumber;
    return record;
}

// Bitmap faces give one record per nominal size, at the screen's resolution
// (the only one they are drawn at); outline faces one record each.
std::vector<FontMetricsRecord> databaseRecords(const Device& device) {
    const Size screen = fontResolution();
    std::vector<FontMetricsRecord> records;
    for (const FontFace& face : enumerateFonts()) {
        if (face.outline) {
            records.push_back(recordOf(face, device.resolution, kOutlineNominalTenths));
            continue;
        }
        if (device.kind == DeviceKind::Printer)
            continue; // drawn for the screen only; never printed at its size
        // A bitmap face with the sizes 8 and 10 gives two records, of 80 and 100 tenths.
        for (const int points : face.pointSizes)
            records.push_back(
                recordOf(face, screen, static_cast<std::int16_t>(points * kTenthsPerPoint)));
    }
    return records;
}

// Display and printer devices read the font database anew at each question, while a memory device
// answers from the records stored when it was opened.
std::vector<FontMetricsRecord> deviceRecords(const Device& device) {
    return device.kind == DeviceKind::Memory ? device.fonts : databaseRecords(device);
}

bool knowsFace(const Device& device, const std::string& face) {
    // Either the face or the family name may match. strnlen is needed because a program's own
    // records may fill all 32 bytes without a terminator.
    for (const FontMetricsRecord& record : deviceRecords(device)) {
        if (face == std::string(record.szFacename, strnlen(record.szFacename, kFontNameBytes)) ||
            face == std::string(record.szFamilyname, strnlen(record.szFamilyname, kFontNameBytes)))
            return true;
    }
    return false;
}

// The printer module from beside this library (never from a search path),
// loaded on the first question about a printer and kept while the process
// runs: the toolkit's printing library it brings is not unloaded under a
// running application.  Null when it cannot be loaded.
TalvornPrinterQuery* printerQuery() {
    // The static is initialised once, also when several threads arrive together. A failure is kept
    // as well: a null result is not tried again.
    static TalvornPrinterQuery* const query = []() -> TalvornPrinterQuery* {
        Dl_info self{};
        // Looking up the address of a function of this library gives the path of the file it was
        // loaded from.
        if (dladdr(reinterpret_cast<void*>(&openPrinterFonts), &self) == 0 ||
            self.dli_fname == nullptr)
            return nullptr;
        const std::string library = self.dli_fname;
        const std::size_t slash = library.rfind('/');
        // Without a directory part the module name would stand alone, and dlopen looks up a bare
        // name along the search path.
        if (slash == std::string::npos)
            return nullptr;
        const std::string path = library.substr(0, slash + 1) + printer::kModuleFile;
        // RTLD_NOW makes an unresolved symbol fail here, not in a later call, and RTLD_LOCAL keeps
        // the module's symbols from serving other libraries.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return nullptr;
        return reinterpret_cast<TalvornPrinterQuery*>(dlsym(module, printer::kQueryEntry));
    }();
    return query;
}

struct PrinterAnswer {
    std::string name;
    int dotsPerInch = 0;
};

void takePrinterAnswer(void* context, const char* name, int dotsPerInch) {
    auto* answer = static_cast<PrinterAnswer*>(context);
    // The name is copied into the answer, so nothing depends on the module's string after the
    // callback returns.
    answer->name = name;
    answer->dotsPerInch = dotsPerInch;
}

} // namespace

FontDevice openDisplayFonts() {
    return addDevice(Device{DeviceKind::Display, "DISPLAY", fontResolution(), {}});
}

FontDevice openPrinterFonts(const std::string& printerName) {
    TalvornPrinterQuery* query = printerQuery();
    PrinterAnswer answer;
    if (query == nullptr || query(printerName.c_str(), takePrinterAnswer, &answer) == 0)
        return 0;
    const int dpi = answer.dotsPerInch;
    // The key takes the name the module answered with, because the requested one may be empty for
    // the default printer. The one resolution serves both directions.
    return addDevice(Device{DeviceKind::Printer, "PRINTER:" + answer.name, Size{dpi, dpi}, {}});
}

FontDevice openMemoryFonts(const std::string& key, Size resolution,
                           const std::vector<FontMetricsRecord>& fonts) {
    return addDevice(Device{DeviceKind::Memory, "MEMORY:" + key, resolution, fonts});
}

void closeFontDevice(FontDevice device) {
    std::lock_guard lock(deviceMutex);
    devices.erase(device);
}

bool isFontDevice(FontDevice device) {
    std::lock_guard lock(deviceMutex);
    return devices.count(device) == 1;
}

// An unknown handle gives an empty key, which no open device has, since each key starts with its
// kind.
std::string fontDeviceKey(FontDevice handle) {
    Device device;
    return findDevice(handle, device) ? device.key : std::string();
}

Size fontDeviceResolution(FontDevice handle) {
    Device device;
    return findDevice(handle, device) ? device.resolution : Size{};
}

int queryDeviceFonts(FontDevice handle, FontMetricsRecord* out, int limit) {
    Device device;
    if (!findDevice(handle, device))
        return 0;
    const std::vector<FontMetricsRecord> records = deviceRecords(device);
    const int count = static_cast<int>(records.size());
    // A limit of 0 copies nothing and still gives the count, so a caller can ask for the number
    // first and then pass an array of that size.
    for (int i = 0; i < std::min(count, limit); ++i)
        out[i] = records[static_cast<std::size_t>(i)];
    return count;
}

// Refuses a size of zero or less, and leaves metrics untouched whenever it returns false.
bool measureDeviceFont(FontDevice handle, const std::string& face, int tenths,
                       FontMetricsRecord& metrics) {
    Device device;
    if (!findDevice(handle, device) || tenths <= 0 || !knowsFace(device, face))
        return false;
    QFont font(QString::fromStdString(face));
    font.setPointSizeF(tenths / static_cast<double>(kTenthsPerPoint));
    const QFontMetricsF measured(font);
    const Size screen = fontResolution();
    // Qt measures for the screen, and the result is scaled by the ratio of the vertical
    // resolutions. With a 600 dpi device and a 96 dpi screen the scale is 6.25, so 16 units become
    // 100. Without a screen resolution the values stay unscaled.
    const double scale = screen.cy > 0 ? device.resolution.cy / static_cast<double>(screen.cy) : 1;
    const auto units = [scale](double value) {
        return static_cast<std::int32_t>(std::lround(value * scale));
    };
    // Fields that are not set below, such as the family name and the weight, are zero in the
    // result.
    metrics = FontMetricsRecord{};
    copyName(metrics.szFacename, face);
    metrics.lEmHeight = units(measured.ascent() + measured.descent() - measured.leading());
    metrics.lXHeight = units(measured.xHeight());
    metrics.lExternalLeading = units(measured.leading());
    metrics.lMaxBaselineExt = units(measured.height());
    metrics.lAveCharWidth = units(measured.averageCharWidth());
    metrics.sNominalPointSize = static_cast<std::int16_t>(tenths);
    metrics.sXDeviceRes = static_cast<std::int16_t>(device.resolution.cx);
    metrics.sYDeviceRes = static_cast<std::int16_t>(device.resolution.cy);
    return true;
}

} // namespace winsys
