#pragma once
// The program directory as the suite's programs see it.  The programs and
// their help libraries are installed read-only (under ~/.local or /usr), so
// in the suite's DOS terms a program lives in C:\TALVORN, a directory of the
// user's own drive C:.  There a symbolic link stands for each installed file
// of the suite that lies beside the running program: the suite starts its
// programs and reads its help libraries there by their DOS names, and what it
// writes beside its programs (the profile file it proposes, for one) lands in
// the user's data and never in the install prefix.

#include "platform/errors.h"

#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* kSuiteDirectory = "C:\\TALVORN";

// The DOS path of this program as the suite sees it ("C:\TALVORN\TALVORN"),
// after making C:\TALVORN when it is missing and bringing its links up to
// date.  When drive C: is not ready or C:\TALVORN cannot be made, the
// program's own DOS path ("Z:\usr\bin\talvorn").
Rc SuiteProgramPath(std::string& dosProgramPath);

// The same for the program at hostProgramPath (an absolute host path), with
// the suite's files taken from beside it.
Rc SuiteProgramPathFor(std::string_view hostProgramPath, std::string& dosProgramPath);

} // namespace platform
