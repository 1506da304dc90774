/*
 * Loads a library by name and routes the process's HLLAPI calls through one shared state. The
 * caller binds, fills data, length and return code in CallState, then calls CallHllapi, which
 * hands their addresses to the entry so that results come back in the same fields. The remaining
 * functions choose a library and report a failed binding.
 */
#include "hostlib/hllapi.h"

#include "platform/module.h"

namespace hostlib {
namespace {

platform::Module& LoadedLibrary() {
    static platform::Module module;
    return module;
}

} // namespace

HllapiCallState& CallState() {
    static HllapiCallState state;
    return state;
}

void CallHllapi(std::uint16_t function) {
    HllapiCallState& s = CallState();
    s.function = function;
    // The entry is null before a binding, after a failed one and after FreeHllapi.
    if (s.entry == nullptr) {
        s.returnCode = kNotBound;
        return;
    }
    s.entry(&s.function, s.data, &s.length, &s.returnCode);
}

const char* ModuleName(HllapiLibrary library) {
    return library == HllapiLibrary::Relay ? kRelayModule : kEmulinkModule;
}

HllapiLibrary LibraryForConnection(int connectionType) {
    return connectionType == 1 ? HllapiLibrary::Relay : HllapiLibrary::Emulink;
}

HllapiLibrary LibraryForTerminalType(const char* terminalType) {
    // The test is case-sensitive: "t" and an empty string both give Emulink.
    if (terminalType != nullptr && terminalType[0] == 'T') {
        return HllapiLibrary::Relay;
    }
    return HllapiLibrary::Emulink;
}

HllapiEntry* BindHllapi(std::string_view libraryName) {
    void* address = nullptr;
    // Drops any earlier library first, so a failed load leaves the state unbound.
    FreeHllapi();
    if (platform::LoadModuleEntry(libraryName, "HLLAPI", LoadedLibrary(), address) !=
        platform::kOk) {
        return nullptr;
    }
    CallState().entry = reinterpret_cast<HllapiEntry*>(address);
    return CallState().entry;
}

void FreeHllapi() {
    // Cleared before the module is freed, so the state never points into an unloaded library.
    CallState().entry = nullptr;
    LoadedLibrary().free();
}

std::string BrowserBindFailureText(HllapiLibrary library) {
    if (library == HllapiLibrary::Relay) {
        return "Unable to load RELAYH32.DLL.  Cannot connect to TAVTERM.\n\nEnsure RELAYH32.DLL "
               "is in LIBPATH; check Talvorn defaults.";
    }
    return "Unable to load EMUHLL16.DLL.  Cannot connect to Emulink.\n\nEnsure EMUHLL16.DLL is "
           "in LIBPATH; check Talvorn defaults.";
}

std::string TransferBindFailureText(HllapiLibrary library) {
    return std::string("Unable to load HLLAPI from ") + ModuleName(library) + ".DLL\n";
}

int TransferBindFailureExit(HllapiLibrary library) {
    return library == HllapiLibrary::Relay ? 37 : 38;
}

} // namespace hostlib
