// Feeds arbitrary names to the path operations of the file dialog.  The
// first byte chooses the code page (double-byte or not); the rest is the
// name, cut at its first NUL as a typed name would be.
#include "stddlgs/nls.h"
#include "stddlgs/pathname.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kMaxInput = 600;

void tokenizeToTheEnd(const std::string& name) {
    std::string path = name;
    path.push_back('\0');
    char element[stddlgs::kPathBuffer];
    for (std::size_t guard = 0; guard <= path.size() + 1; ++guard) {
        int kind = 0;
        if (stddlgs::TakeLastElement(path.data(), path.size(), element, sizeof element, &kind) == 0)
            return;
        if (std::strlen(element) >= sizeof element)
            __builtin_trap();
    }
    __builtin_trap(); // every call removes something, so the walk must end
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > kMaxInput)
        return 0;
    stddlgs::LoadNationalLanguageFor((data[0] & 1) != 0 ? 932 : 850);
    std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    name = name.substr(0, name.find('\0'));

    tokenizeToTheEnd(name);
    const int valid = stddlgs::ValidateName(name.c_str());

    static const std::string remembered = "\\FORA\\SUB\\";
    stddlgs::QualifyContext context;
    context.currentDrive = "C:";
    context.rememberedDirectory = [](const char*) { return remembered.c_str(); };
    char text[stddlgs::kPathBuffer];
    if (name.size() < sizeof text) {
        std::memcpy(text, name.c_str(), name.size() + 1);
        if (valid == 0 && stddlgs::QualifyName(text, sizeof text, context) == 0 &&
            std::strlen(text) >= sizeof text)
            __builtin_trap();
    }
    const int masks[] = {stddlgs::kPartName, stddlgs::kPartDirectory, stddlgs::kPartDriveOrNet,
                         stddlgs::kPartStopAtDirectory | stddlgs::TK_DIR};
    for (const int mask : masks) {
        char out[stddlgs::kNameBuffer];
        stddlgs::ExtractParts(name.c_str(), mask, sizeof out, out);
    }
    char trimmed[kMaxInput + 1];
    std::memcpy(trimmed, name.c_str(), name.size() + 1);
    stddlgs::TrimBlanks(trimmed, stddlgs::kTrimLeading | stddlgs::kTrimTrailing);
    return 0;
}
