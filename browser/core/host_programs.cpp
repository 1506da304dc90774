/*
 * Turns the browser's settings into argument lists for the host programs, and gathers those
 * settings from the user profile and the control file. The two builders only format what they are
 * given, and both end with the connection code, so a ReadHostProgramSettings result can supply
 * their window settings and control data.
 */
#include "browser/core/host_programs.h"

#include "browser/core/settings.h"

namespace browser {

const char* ConnectionCode(int connectionType) {
    return connectionType == 1 ? "TAVTERM" : "EL";
}

std::vector<std::string> UploadArguments(const WindowSettings& settings,
                                         const ControlFileData& control) {
    return {settings.AppendDir, control.HostType, ConnectionCode(settings.ConnectionType)};
}

std::vector<std::string> DownloadArguments(const WindowSettings& settings,
                                           const ControlFileData& control) {
    return {
        std::string(settings.AppendDir) + "\\POSTED", settings.ForaDir, "*", "*", control.HostType,
        ConnectionCode(settings.ConnectionType)};
}

HostProgramSettings ReadHostProgramSettings() {
    HostProgramSettings read;
    read.defaultsSet = ReadDefData(read.window);
    // Set after ReadDefData, so CONNECT decides the connection type whatever that call left in the
    // field.
    read.window.ConnectionType = static_cast<int16_t>(ReadConnect());
    std::string serverPath;
    ReadControlFile(read.control, serverPath, kForaServerPathLength);
    return read;
}

} // namespace browser
