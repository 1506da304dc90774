// Arbitrary HLLAPI calls against the simulated host: nothing may crash or
// read or write outside the data area.  File transfers are only parsed (a
// transfer would write wherever the parameter points).

#include "standins/hostsim/hostsim.h"
#include "standins/hostsim/transfer.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

hostsim::Host& FuzzHost() {
    static hostsim::Host* host = [] {
        const std::string root = std::filesystem::temp_directory_path() / "hostsim-fuzz";
        hostsim::HostConfig config;
        config.sessions = {{'A', 'H', "HOSTA", hostsim::HostKind::Qz},
                           {'B', 'H', "HOSTB", hostsim::HostKind::Dial},
                           {'C', 'H', "HOSTC", hostsim::HostKind::Quarnet},
                           {'P', 'P', "PRINTER", hostsim::HostKind::Qz}};
        config.diskDirectory = root + "/disk";
        config.foraDirectory = root + "/fora";
        config.konfexMs = config.listMs = config.deltaMs = 0;
        return new hostsim::Host(config);
    }();
    return *host;
}

constexpr std::uint16_t kFunctions[] = {1, 2, 3, 4, 6, 8, 9, 10, 0, 77};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    const std::string parameter(reinterpret_cast<const char*>(bytes), size);
    hostsim::TransferRequest request;
    hostsim::ParseTransfer(parameter, request);

    const std::uint16_t function = kFunctions[bytes[0] % std::size(kFunctions)];
    std::int16_t length = static_cast<std::int16_t>(bytes[1] | (bytes[2] << 8));
    std::int16_t rc = static_cast<std::int16_t>(bytes[3] | (bytes[4] << 8));
    // The data area is exactly as large as the host is told, so the
    // sanitizer sees any access beyond it.
    std::vector<unsigned char> data(bytes + 5, bytes + size);
    data.resize(std::max<std::size_t>(data.size(), 1));
    const std::size_t wrote =
        FuzzHost().Call(bytes[0] & 1 ? 1 : 2, function, data.data(), data.size(), length, rc);
    if (wrote > data.size()) {
        __builtin_trap();
    }
    return 0;
}
