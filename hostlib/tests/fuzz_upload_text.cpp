// Arbitrary append files made ready for the host: nothing may crash, the
// upload text never holds an "Append:" line or a line that begins like an
// append header, and the target's words fit their fields.

#include "hostlib/upload_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    hostlib::UploadText upload;
    std::string uploaded;
    hostlib::ForEachLine(text, [&](std::string_view line, bool ended) {
        const std::string copy = upload.AddLine(line, ended);
        if (copy.rfind("Append:", 0) == 0 || copy.rfind("----- ", 0) == 0 ||
            copy.rfind("..... ", 0) == 0) {
            std::abort();
        }
        uploaded += copy;
        return true;
    });
    const hostlib::AppendTarget target = hostlib::TargetWords(upload.target());
    if (upload.target().size() > hostlib::kMaxTargetText || target.hostWords[1].size() > 9 ||
        target.hostWords[2].size() > 9 || target.modificationWords.size() > 59) {
        std::abort();
    }
    return 0;
}
