// hllcall: makes HLLAPI calls through RELAYH32 or EMUHLL16 and prints what
// came back.  For people looking at a session and for tests.
//
//   hllcall [--relay | --emulink] FUNCTION [DATA [LENGTH [RC]]] [-- FUNCTION ...]
//
// Several calls may follow each other, separated by "--", so that a
// connect and a call on the connected session run in one process.  DATA
// may use \n for a line end; LENGTH defaults to the length of DATA (3840
// for Query Sessions, 1920 for Copy Presentation Space); RC is the value
// passed in the return-code parameter (Copy Presentation Space: the start).

#include "hostlib/hllapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: hllcall [--relay|--emulink] FUNCTION [DATA [LENGTH [RC]]] "
                         "[-- FUNCTION ...]\n");
    return 2;
}

bool Number(const std::string& text, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= -32768 && value <= 65535;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void PrintData(std::uint16_t function, const hostlib::HllapiCallState& s) {
    if (function == hostlib::kCopyPresentationSpaceToString) {
        const int n = s.length > 0 ? s.length : 1920;
        for (int at = 0; at < n && at < 1920; at += 80) {
            std::printf("|%.*s|\n", std::min(80, n - at), s.data + at);
        }
    } else if (function == hostlib::kQuerySessions && s.returnCode == 0) {
        for (int i = 0; i < s.length && i * 12 < static_cast<int>(hostlib::kCallDataSize); ++i) {
            const auto* e = reinterpret_cast<const unsigned char*>(s.data + i * 12);
            std::printf("session %c name %.8s type %c size %d\n", e[0], s.data + i * 12 + 1, e[9],
                        e[10] | (e[11] << 8));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    hostlib::HllapiLibrary library = hostlib::HllapiLibrary::Relay;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--emulink") == 0) {
        library = hostlib::HllapiLibrary::Emulink;
        ++i;
    } else if (i < argc && std::strcmp(argv[i], "--relay") == 0) {
        ++i;
    }
    std::vector<std::vector<std::string>> calls(1);
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            calls.emplace_back();
        } else {
            calls.back().push_back(argv[i]);
        }
    }
    for (const auto& call : calls) {
        if (call.empty() || call.size() > 4) {
            return Usage();
        }
    }
    if (hostlib::BindHllapi(hostlib::ModuleName(library)) == nullptr) {
        std::fprintf(stderr, "%s", hostlib::TransferBindFailureText(library).c_str());
        return hostlib::TransferBindFailureExit(library);
    }

    hostlib::HllapiCallState& s = hostlib::CallState();
    int lastRc = 0;
    for (const auto& call : calls) {
        long function = 0;
        if (!Number(call[0], function) || function < 0) {
            return Usage();
        }
        const std::string data = call.size() > 1 ? Unescape(call[1]) : "";
        std::memset(s.data, 0, sizeof s.data);
        std::memcpy(s.data, data.data(), std::min(data.size(), sizeof s.data - 1));
        long length = static_cast<long>(data.size());
        if (function == hostlib::kQuerySessions) {
            length = static_cast<long>(hostlib::kCallDataSize);
        } else if (function == hostlib::kCopyPresentationSpaceToString) {
            length = 1920;
        }
        long rc = function == hostlib::kCopyPresentationSpaceToString ? 1 : 0;
        if ((call.size() > 2 && !Number(call[2], length)) ||
            (call.size() > 3 && !Number(call[3], rc))) {
            return Usage();
        }
        s.length = static_cast<std::int16_t>(length);
        s.returnCode = static_cast<std::int16_t>(rc);
        hostlib::CallHllapi(static_cast<std::uint16_t>(function));
        std::printf("function %ld rc %d length %d\n", function, s.returnCode, s.length);
        PrintData(static_cast<std::uint16_t>(function), s);
        lastRc = s.returnCode;
    }
    hostlib::FreeHllapi();
    return lastRc == 0 || lastRc == 3 || lastRc == 4 ? 0 : 1;
}
