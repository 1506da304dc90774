#pragma once
// Dynamically loaded modules.
//
// A module is named as the suite names it ("RELAYH32", "relayh32.dll") and
// found through FindModule of the DOS file namespace (librelayh32.so along
// LIBPATH, the program directory, the install library directory).  A module
// stays loaded while a Module object holds it.

#include "platform/errors.h"

#include <string>
#include <string_view>

namespace platform {

class Module {
public:
    Module() = default;
    ~Module();
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads a module by name (a loaded module is freed first).
    // kModuleNotFound (126) when no file is found, kBadExeFormat (193) when
    // a file is found but cannot be loaded (lastError() says why).
    Rc load(std::string_view name);

    // Resolves an entry by name.  kProcNotFound (127) when the module lacks
    // it, kInvalidHandle when nothing is loaded.
    Rc entry(std::string_view name, void*& address) const;

    // Typed form: `HllapiEntry* hllapi; module.entry("HLLAPI", hllapi);`.
    template <typename Function> Rc entry(std::string_view name, Function*& function) const {
        void* address = nullptr;
        Rc rc = entry(name, address);
        function = rc == kOk ? reinterpret_cast<Function*>(address) : nullptr;
        return rc;
    }

    void free();
    bool isLoaded() const { return handle_ != nullptr; }

    // Host path of the loaded file; empty when nothing is loaded.
    const std::string& path() const { return path_; }

    // The loader's text for the last failure of load() or entry().
    const std::string& lastError() const { return lastError_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    mutable std::string lastError_;
};

// Loads a module and resolves one entry in one step, the way a program binds
// a library it calls through one entry.  On any failure the module is left
// unloaded: kModuleNotFound or kBadExeFormat from the load, kProcNotFound
// when the module loads but lacks the entry.
Rc LoadModuleEntry(std::string_view moduleName, std::string_view entryName, Module& module,
                   void*& address);

} // namespace platform
