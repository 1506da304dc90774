/*
 * Gives each test a fresh scratch tree, an empty message-box record and a dialog, and leaves
 * starting the host to the test itself. StartHost builds its directories from root, so it has to
 * come after SetUp has set that field. What a test then sees comes back through Status, which
 * reads the dialog's status line, and BoxTexts, which copies the texts of the recorded boxes.
 */
#pragma once
// A simulated host served in-process by the terminal stand-in's servers
// (so programs started by a test reach it through RELAYH32 too), a dialog
// with the status line, and DOS paths of scratch files.

#include "hostlib/hllapi.h"
#include "hostlib/host_session.h"
#include "hostlib/host_session_testing.h"
#include "platform/dosfs.h"
#include "standins/hostsim/hostsim.h"
#include "standins/tavterm/servers.h"
#include "standins/tavterm/wire.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/msgbox.h"
#include "winsys/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace posting_test {

namespace fs = std::filesystem;

inline winsys::MsgResult FixtureDialogProc(winsys::Window w, winsys::Msg msg, winsys::MsgParam mp1,
                                           winsys::MsgParam mp2) {
    // Command messages end here with 0 and so never reach the default procedure; the Cancel that
    // tests post to this dialog is one of them.
    if (msg == winsys::msg::Command) {
        return 0;
    }
    return winsys::defaultWindowProc(w, msg, mp1, mp2);
}

inline std::string ReadText(const fs::path& path) {
    // Binary mode keeps every CR LF as stored, which comparisons of forum text rely on. A file
    // that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is in the file on
    // return; an older file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// The DOS path of a host path.
inline std::string Dos(const fs::path& path) {
    std::string dos;
    // EXPECT and not ASSERT, because a fatal check can only be used in a function returning void.
    EXPECT_EQ(platform::DosPathFromHost(path.string(), dos), platform::kOk) << path;
    return dos;
}

// The build's program directory as a DOS path ending in '\'.
inline std::string ProgramDirectoryDos() {
    return Dos(fs::path(platform::ProgramDirectory())) + "\\";
}

// The simulated host and the terminal stand-in's servers for it: the relay
// block RELAYH32 reaches and the socket.  Its disk and fora are under root.
class SimulatedHost {
protected:
    void StartHost(std::vector<hostsim::SessionSpec> sessions = {}, int transferMs = 0) {
        hostsim::HostConfig config;
        config.sessions = std::move(sessions);
        config.diskDirectory = (root / "disk").string();
        config.foraDirectory = (root / "fora").string();
        config.konfexMs = 50;
        config.transferMs = transferMs;
        host = std::make_unique<hostsim::Host>(config);
        relayServer = std::make_unique<tavterm::RelayServer>(*host);
        ASSERT_EQ(relayServer->Start(), platform::kOk);
        socketServer = std::make_unique<tavterm::SocketServer>(*host);
        std::string error;
        ASSERT_TRUE(socketServer->Start(tavterm::SocketPath(), error)) << error;
    }

    void StopHost() {
        // The servers were constructed on the host, so they go before it. Resetting an empty
        // pointer does nothing, which lets TearDown call this when no host was started.
        socketServer.reset();
        relayServer.reset();
        host.reset();
    }

    fs::path root;
    std::unique_ptr<hostsim::Host> host;
    std::unique_ptr<tavterm::RelayServer> relayServer;
    std::unique_ptr<tavterm::SocketServer> socketServer;
};

class HostFixture : public ::testing::Test, protected SimulatedHost {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(winsys::initialise()); }

    void SetUp() override {
        winsys::setMessageBoxesScripted(true);
        winsys::clearMessageBoxRecords();
        // XDG_RUNTIME_DIR must be set. Emptying the tree keeps one test's fora out of the next.
        root = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "posting";
        fs::remove_all(root);
        fs::create_directories(root / "fora");
        fs::create_directories(root / "pc");
        winsys::registerClass("PostingTestDialog", FixtureDialogProc);
        dialog = winsys::createWindow(winsys::kDesktopWindow, "PostingTestDialog", "TVUPLD", 0, 0,
                                      0, 400, 300, winsys::kNoWindow, 1);
        winsys::createWindow(dialog, winsys::controlclass::Static, "", winsys::staticstyle::Text, 0,
                             0, 300, 20, dialog, hostlib::kStatusLineId);
    }

    void TearDown() override {
        winsys::destroyWindow(dialog);
        StopHost();
        // These two settings live outside the fixture object and would otherwise carry over into
        // the next test.
        hostlib::FreeHllapi();
        hostlib::testing::SetSleep(nullptr);
    }

    std::string Status() const { return winsys::itemText(dialog, hostlib::kStatusLineId); }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : winsys::recordedMessageBoxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    winsys::Window dialog = winsys::kNoWindow;
};

} // namespace posting_test
