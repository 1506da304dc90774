#pragma once
// The browser's resources: string table, menu and accelerator table 256,
// the dialog templates, the pictures and the mark pointer.

#include "winsys/resources.h"

#include <set>

namespace talvorn {

const winsys::ResourceModule& Resources();

// Commands whose menu items stay disabled: their features are not part of
// this program yet.
bool CommandAvailable(int command);

} // namespace talvorn
