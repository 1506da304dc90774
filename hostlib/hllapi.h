#pragma once
// Binding the HLLAPI library and the process's one HLLAPI call state.
//
// A program loads RELAYH32 (the terminal program's relay) or EMUHLL16 (the
// communications package's own library) by name and calls its entry HLLAPI
// with four pointers: function number, data string, length, return code.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hostlib {

using HllapiEntry = std::uint16_t(std::uint16_t* function, char* data, std::int16_t* length,
                                  std::int16_t* returnCode);

// HLLAPI functions the suite calls.
enum HllapiFunction : std::uint16_t {
    kConnectPresentationSpace = 1,
    kDisconnectPresentationSpace = 2,
    kSendKey = 3,
    kWait = 4,
    kSearchPresentationSpace = 6,
    kCopyPresentationSpaceToString = 8,
    kSetSessionParameters = 9,
    kQuerySessions = 10,
    kSendFile = 90,
    kReceiveFile = 91,
};

// Data buffer of the call state; every buffer handed to the entry holds at
// least the 1 920 bytes the relay copies both ways.
inline constexpr std::size_t kCallDataSize = 3840;
inline constexpr std::size_t kMinimumDataArea = 1920;
// Return code of a call made before a library was bound.
inline constexpr std::int16_t kNotBound = 5;

struct HllapiCallState {
    HllapiEntry* entry = nullptr;
    std::uint16_t function = 0;
    std::int16_t length = 0;
    std::int16_t returnCode = 0;
    char data[kCallDataSize] = {};
};

// The process's call state (one per process; not reentrant).
HllapiCallState& CallState();

// Calls the bound entry with the function and the state's data, length and
// return code.
void CallHllapi(std::uint16_t function);

// --- Library choice ---------------------------------------------------------

enum class HllapiLibrary { Relay, Emulink };

inline constexpr const char* kRelayModule = "RELAYH32";
inline constexpr const char* kEmulinkModule = "EMUHLL16";
const char* ModuleName(HllapiLibrary library);

// The browser's connection setting: 1 TAVTERM (the relay), 0 Emulink.
HllapiLibrary LibraryForConnection(int connectionType);
// A terminal-type argument: first letter T (as in TAVTERM) selects the
// relay, anything else (or no argument at all) the package's library.
HllapiLibrary LibraryForTerminalType(const char* terminalType);

// Loads the library by module name and resolves HLLAPI.  On success the
// entry goes into the call state and stays loaded until FreeHllapi; on any
// failure (library or entry missing) nullptr and nothing stays loaded.
HllapiEntry* BindHllapi(std::string_view libraryName);
void FreeHllapi();

// --- Failure reports of the binding -------------------------------------------

std::string BrowserBindFailureText(HllapiLibrary library);
inline constexpr const char* kUploadBindFailureText =
    "Unable to load either RELAYH32.DLL or EMUHLL16.DLL... Cannot perform download.";
inline constexpr const char* kDownloadBindFailureText =
    "Unable to connect to communication program.\nReason: Either RELAYH32.DLL (TAVTERM) or "
    "EMUHLL16.DLL (Emulink) not loaded.\nAction: Ensure RELAYH32.DLL or EMUHLL16.DLL is in "
    "LIBPATH; check Talvorn installation defaults.";
inline constexpr int kHostProgramBindFailureExit = 97;
// The transfer programs' console line and exit code.
std::string TransferBindFailureText(HllapiLibrary library);
int TransferBindFailureExit(HllapiLibrary library);

} // namespace hostlib
