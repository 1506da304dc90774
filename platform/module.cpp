/*
 * Holds one shared library at a time through the dynamic loader and looks up its entries. load()
 * drops what was held, finds the host file and opens it; entry() then resolves names against that
 * handle, so an address it gave out is to be used only until free(), the next load() or the end of
 * the object. Failures return a code and leave their text in lastError_.
 */
#include "platform/module.h"

#include "platform/dosfs.h"

#include <dlfcn.h>
#include <utility>

namespace platform {

Module::~Module() {
    free();
}

Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)),
      lastError_(std::move(other.lastError_)) {
    // A moved-from string may keep its text, and path() must be empty once the handle is gone.
    other.path_.clear();
}

Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        free();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        other.path_.clear();
        lastError_ = std::move(other.lastError_);
    }
    return *this;
}

Rc Module::load(std::string_view name) {
    free();
    lastError_.clear();
    std::string hostPath;
    Rc rc = FindModule(name, hostPath);
    // Whatever code FindModule gave, the caller sees kModuleNotFound; free() has already run, so
    // the previous module is gone even on failure.
    if (rc != kOk) {
        lastError_ = "module " + std::string(name) + " not found";
        return kModuleNotFound;
    }
    // Resolve every reference now, so a module with a missing dependency
    // fails here and not at its first call.
    void* handle = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        lastError_ = why != nullptr ? why : "cannot load " + hostPath;
        return kBadExeFormat;
    }
    handle_ = handle;
    path_ = hostPath;
    return kOk;
}

Rc Module::entry(std::string_view name, void*& address) const {
    address = nullptr;
    if (handle_ == nullptr) {
        lastError_ = "no module loaded";
        return kInvalidHandle;
    }
    // The copy gives dlsym a terminated string; a NUL inside would cut the name short and could
    // resolve a different entry.
    std::string entryName(name);
    if (entryName.empty() || entryName.find('\0') != std::string::npos) {
        lastError_ = "bad entry name";
        return kProcNotFound;
    }
    dlerror(); // clear an earlier error, so a null symbol is told from a missing one
    void* found = dlsym(handle_, entryName.c_str());
    if (const char* why = dlerror(); why != nullptr || found == nullptr) {
        lastError_ = why != nullptr ? why : entryName + " is null";
        return kProcNotFound;
    }
    address = found;
    return kOk;
}

void Module::free() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
    path_.clear();
}

Rc LoadModuleEntry(std::string_view moduleName, std::string_view entryName, Module& module,
                   void*& address) {
    address = nullptr;
    Rc rc = module.load(moduleName);
    if (rc != kOk) {
        return rc;
    }
    rc = module.entry(entryName, address);
    if (rc != kOk) {
        module.free(); // lastError() still tells why
    }
    return rc;
}

} // namespace platform
