#pragma once
// The command lines of the host programs the browser starts: TVUPLD takes
// the append directory, the host type of the control file and the
// connection code; TVDNLOAD the append directory's POSTED, the fora
// directory, two "*", the host type and the connection code.  A host
// program started without arguments reads the same settings itself.

#include "browser/core/control_file.h"
#include "browser/core/window_data.h"

#include <string>
#include <vector>

namespace browser {

// "TAVTERM" for connection type 1 (the relay library), "EL" otherwise.
const char* ConnectionCode(int connectionType);

std::vector<std::string> UploadArguments(const WindowSettings& settings,
                                         const ControlFileData& control);
std::vector<std::string> DownloadArguments(const WindowSettings& settings,
                                           const ControlFileData& control);

// The settings a host program takes when it is started without arguments,
// as a new browse window takes them: DEFDATA's words and CONNECT of the user
// profile, and the control file found from the current directory.
struct HostProgramSettings {
    WindowSettings window;
    ControlFileData control;
    bool defaultsSet = false; // DEFDATA is there and begins with "#"
};
HostProgramSettings ReadHostProgramSettings();

} // namespace browser
