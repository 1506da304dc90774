// Lookup in a program's resource tables.
#include "winsys/resources.h"

#include "winsys/clipboard.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"

#include <algorithm>

namespace winsys {

namespace {
// When ids repeat, the first entry in table order wins. The result points into the vector's own
// storage, so it holds only until the table is resized or destroyed; null means that no entry
// matched.
template <typename T> const T* findById(const std::vector<T>& table, int id) {
    auto found = std::find_if(table.begin(), table.end(), [id](const T& e) { return e.id == id; });
    return found == table.end() ? nullptr : &*found;
}
} // namespace

const StringResource* ResourceModule::findString(int id) const {
    return findById(strings, id);
}
const MenuTemplate* ResourceModule::findMenu(int id) const {
    return findById(menus, id);
}
const AccelTable* ResourceModule::findAccelTable(int id) const {
    return findById(accelerators, id);
}
const PictureResource* ResourceModule::findPicture(int id) const {
    return findById(pictures, id);
}
const PointerResource* ResourceModule::findPointer(int id) const {
    return findById(pointers, id);
}
const DialogTemplate* ResourceModule::findDialog(int id) const {
    return findById(dialogs, id);
}

// Sets the flag alone: id stays 0 and text and items stay empty.
MenuItemTemplate menuSeparator() {
    MenuItemTemplate item;
    item.separator = true;
    return item;
}

std::optional<std::string> loadString(const ResourceModule& module, int id, int maxLength) {
    const StringResource* entry = module.findString(id);
    if (entry == nullptr || entry->text.empty())
        return std::nullopt;
    // Zero and negative limits both skip the cut. The limit counts bytes and reserves nothing for
    // a terminator, so "Cancel" with maxLength 3 gives "Can".
    if (maxLength > 0 && static_cast<int>(entry->text.size()) > maxLength)
        return entry->text.substr(0, static_cast<std::size_t>(maxLength));
    return entry->text;
}

} // namespace winsys
