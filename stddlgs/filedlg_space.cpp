// The dialog's own storage space: every block of a dialog (its instance
// data, remembered directories, volume labels, the type table and its names)
// comes from it, and ending the space frees them all at once.

#include "stddlgs/filedlg_internal.h"

#include "stgpool/stgpool.h"

#include <cstring>

namespace stddlgs {

void* SpacePointer(std::uint32_t address) {
    return address == 0 ? nullptr : StgPointer(address);
}

std::uint32_t SpaceAllocate(const FILEDLGINST& inst, std::uint32_t size) {
    return STMALLOCATESTORAGE(inst.hSpace, size);
}

std::uint32_t SpaceCopy(const FILEDLGINST& inst, const char* text) {
    const std::size_t length = std::strlen(text);
    const std::uint32_t address = SpaceAllocate(inst, static_cast<std::uint32_t>(length + 1));
    char* target = SpaceAs<char>(address);
    if (target == nullptr)
        return 0;
    std::memcpy(target, text, length + 1);
    return address;
}

void SpaceFree(const FILEDLGINST& inst, std::uint32_t& address) {
    if (address != 0)
        STMFREESTORAGE(inst.hSpace, address);
    address = 0;
}

} // namespace stddlgs
