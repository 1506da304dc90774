// An IND$FILE command and arbitrary replies of the terminal to the host's
// side of a structured-field transfer: the first line is the command, every
// further line a reply.  Nothing may crash or read outside the replies.

#include "standins/hostsim/dft.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = [] {
        const std::string path = std::filesystem::temp_directory_path() / "hostsim-dft-fuzz";
        std::filesystem::create_directories(path);
        return path;
    }();
    static const hostsim::HostDisk disk(root);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\n');
    hostsim::DftTransfer transfer(disk);
    hostsim::IndFileCommand command;
    hostsim::ParseIndFile(input.substr(0, end), command);
    transfer.Start(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    while (!input.empty() && !transfer.Done()) {
        const std::size_t next = input.find('\n');
        transfer.Reply(input.substr(0, next));
        input.remove_prefix(next == std::string_view::npos ? input.size() : next + 1);
    }
    return 0;
}
