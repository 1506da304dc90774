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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The function number is 16-bit unsigned, length and return code 16-bit
// signed.
constexpr long kLargestFunction = 65535;
constexpr long kSmallestParameter = -32768;
constexpr long kLargestParameter = 32767;

constexpr const char* kUsage =
    "usage: hllcall [--relay|--emulink] FUNCTION [DATA [LENGTH [RC]]] [-- FUNCTION ...]\n";

constexpr const char* kHelp =
    "Makes HLLAPI calls through RELAYH32 (the terminal program's relay, the default)\n"
    "or EMUHLL16 (--emulink) and prints what came back: the return code, the length\n"
    "and, for Copy Presentation Space (8) and Query Sessions (10), the data.\n"
    "\n"
    "  FUNCTION  HLLAPI function number (0 to 65535), e.g. 1 connect, 2 disconnect,\n"
    "            3 send keys, 6 search, 8 copy the screen, 10 query sessions,\n"
    "            90 send file, 91 receive file\n"
    "  DATA      the data string; \\n stands for a line end\n"
    "  LENGTH    the length parameter (-32768 to 32767); default the length of\n"
    "            DATA, 1920 for function 8 and 3840 for function 10\n"
    "  RC        the value passed in the return-code parameter (-32768 to 32767);\n"
    "            for function 8 the start position, default 1\n"
    "\n"
    "Calls separated by -- run one after the other in this process, so a connect\n"
    "and calls on the connected session go together:\n"
    "  hllcall 1 A -- 6 RUNNING -- 2\n"
    "\n"
    "Exit status: 0 when the last call returned 0, 3 or 4, 1 otherwise, 2 for a\n"
    "command line that is not understood.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int Help() {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
}

bool Number(const std::string& text, long low, long high, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// A length or return-code parameter; a value out of the 16-bit range is
// refused with a message.
bool Parameter(const char* name, const std::string& text, long& value) {
    if (Number(text, kSmallestParameter, kLargestParameter, value)) {
        return true;
    }
    std::fprintf(stderr, "hllcall: %s must be a number from %ld to %ld, not %s\n", name,
                 kSmallestParameter, kLargestParameter, text.c_str());
    return false;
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

// One call as the command line gives it.
struct Call {
    std::uint16_t function = 0;
    std::string data;
    std::int16_t length = 0;
    std::int16_t rc = 0;
};

// FUNCTION [DATA [LENGTH [RC]]]; false with a message for a value out of
// range.
bool ParseCall(const std::vector<std::string>& words, Call& call) {
    long function = 0;
    if (!Number(words[0], 0, kLargestFunction, function)) {
        std::fprintf(stderr, "hllcall: FUNCTION must be a number from 0 to %ld, not %s\n",
                     kLargestFunction, words[0].c_str());
        return false;
    }
    call.function = static_cast<std::uint16_t>(function);
    call.data = words.size() > 1 ? Unescape(words[1]) : "";
    if (call.data.size() >= hostlib::kCallDataSize) {
        std::fprintf(stderr, "hllcall: DATA must be shorter than %zu bytes\n",
                     hostlib::kCallDataSize);
        return false;
    }
    long length = static_cast<long>(call.data.size());
    if (call.function == hostlib::kQuerySessions) {
        length = static_cast<long>(hostlib::kCallDataSize);
    } else if (call.function == hostlib::kCopyPresentationSpaceToString) {
        length = 1920;
    }
    long rc = call.function == hostlib::kCopyPresentationSpaceToString ? 1 : 0;
    if ((words.size() > 2 && !Parameter("LENGTH", words[2], length)) ||
        (words.size() > 3 && !Parameter("RC", words[3], rc))) {
        return false;
    }
    call.length = static_cast<std::int16_t>(length);
    call.rc = static_cast<std::int16_t>(rc);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    hostlib::HllapiLibrary library = hostlib::HllapiLibrary::Relay;
    int i = 1;
    if (i < argc && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) {
        return Help();
    }
    if (i < argc && std::strcmp(argv[i], "--emulink") == 0) {
        library = hostlib::HllapiLibrary::Emulink;
        ++i;
    } else if (i < argc && std::strcmp(argv[i], "--relay") == 0) {
        ++i;
    }
    std::vector<std::vector<std::string>> words(1);
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            words.emplace_back();
        } else {
            words.back().push_back(argv[i]);
        }
    }
    // Every call is checked before the first one is made.
    std::vector<Call> calls;
    for (const auto& call : words) {
        if (call.empty() || call.size() > 4) {
            return Usage();
        }
        if (!ParseCall(call, calls.emplace_back())) {
            return Usage();
        }
    }
    if (hostlib::BindHllapi(hostlib::ModuleName(library)) == nullptr) {
        std::fprintf(stderr, "%s", hostlib::TransferBindFailureText(library).c_str());
        return hostlib::TransferBindFailureExit(library);
    }

    hostlib::HllapiCallState& s = hostlib::CallState();
    int lastRc = 0;
    for (const Call& call : calls) {
        std::memset(s.data, 0, sizeof s.data);
        std::memcpy(s.data, call.data.data(), call.data.size());
        s.length = call.length;
        s.returnCode = call.rc;
        hostlib::CallHllapi(call.function);
        std::printf("function %u rc %d length %d\n", call.function, s.returnCode, s.length);
        PrintData(call.function, s);
        lastRc = s.returnCode;
    }
    hostlib::FreeHllapi();
    return lastRc == 0 || lastRc == 3 || lastRc == 4 ? 0 : 1;
}
