// Fuzz target: list files and host screens as TVDNLOAD reads them.  The
// input's first byte splits it into a LASTAPPD.NOW part and a LASTAPPD.DOW
// part; both are compared, every NOW line is recorded in the DOW table, and
// the input is read as a screen naming a delta.

#include "download/list_exchange.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
    const std::vector<std::string> now = download::SplitForumLines(input.substr(0, split));
    std::vector<std::string> dow = download::SplitForumLines(input.substr(split));
    download::ChangedFora(now, dow);
    for (const std::string& line : now) {
        download::RecordDownload(dow, line, now);
    }
    const std::string delta = download::DeltaNameFromScreen(input);
    if (download::UsableDeltaName(delta)) {
        const std::string local = download::LocalForumPath("C:\\FORA\\", delta);
        download::DeltaReceiveParameter(local, 'A', delta);
    }
    return 0;
}
