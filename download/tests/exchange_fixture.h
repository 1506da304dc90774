#pragma once
// The simulated host served in-process (TVRECVR reaches it through
// RELAYH32), host fora written in three lines, and a dialog with the status
// line and the list of updated fora.  The host programs' sleeps run at a
// twentieth of their time.

#include "download/list_exchange.h"
#include "hostlib/run_transfer.h"
#include "hostlib/tests/posting_fixture.h"
#include "hostlib/words.h"
#include "winsys/message.h"

#include <chrono>
#include <functional>
#include <thread>

namespace exchange_test {

using namespace posting_test;

inline constexpr int kClockDivisor = 20;

// A host forum of appends, each a header line and one line of text.
inline std::string Forum(const std::string& name, const std::vector<std::string>& times) {
    std::string text;
    for (const std::string& time : times) {
        text += "----- " + name + " FORUM appended at " + time + " on 26/12/01 GMT\r\n";
        text += "Text written at " + time + ".\r\n";
    }
    return text;
}

class ExchangeFixture : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        hostlib::testing::SetSleep([](unsigned long ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms / kClockDivisor));
        });
        winsys::createWindow(dialog, winsys::controlclass::ListBox, "",
                             winsys::liststyle::MultipleSel, 0, 40, 300, 200, dialog,
                             download::kListId);
        // Short DOS paths: a transfer takes PC file names of 89 characters
        // at most.
        std::string dlHost;
        ASSERT_EQ(platform::HostPath("C:\\DL", dlHost), platform::kOk);
        dl = dlHost;
        fs::remove_all(dl);
        fs::create_directories(dl / "LIST");
        fs::create_directories(dl / "FORA");
        download::ExchangeSettings& s = download::Settings();
        s = download::ExchangeSettings{};
        s.programDirectory = ProgramDirectoryDos();
        s.listDirectory = "C:\\DL\\LIST\\";
        s.foraDirectory = "C:\\DL\\FORA\\";
        s.hostUserId = "TVUSER";
        s.hostDisk = "A";
        s.hostType = "QZ";
        s.terminalType = "TAVTERM";
        download::Tables() = download::ForumTables{};
        ASSERT_NE(hostlib::BindHllapi("RELAYH32"), nullptr);
    }

    void TearDown() override {
        download::testing::SetLineHook(nullptr);
        hostlib::testing::SetTransferWaits(0);
        HostFixture::TearDown();
    }

    // The host with its fora (NAME.FOR files) and config changes.
    void StartHostWith(const std::vector<std::pair<std::string, std::string>>& fora,
                       const std::function<void(hostsim::HostConfig&)>& change = {},
                       hostsim::HostKind kind = hostsim::HostKind::Qz) {
        for (const auto& [name, text] : fora) {
            WriteText(root / "fora" / (name + ".FOR"), text);
        }
        hostsim::HostConfig config;
        config.sessions = {{'A', 'H', "HOSTA", kind}};
        config.diskDirectory = (root / "disk").string();
        config.foraDirectory = (root / "fora").string();
        config.listMs = 50;
        config.deltaMs = 50;
        if (change) {
            change(config);
        }
        host = std::make_unique<hostsim::Host>(config);
        relayServer = std::make_unique<tavterm::RelayServer>(*host);
        ASSERT_EQ(relayServer->Start(), platform::kOk);
        socketServer = std::make_unique<tavterm::SocketServer>(*host);
        std::string error;
        ASSERT_TRUE(socketServer->Start(tavterm::SocketPath(), error)) << error;
    }

    // Adds an append to a host forum, as a posting would.
    void PostOnHost(const std::string& name, const std::string& time) {
        const std::string text = ReadText(root / "fora" / (name + ".FOR")) + Forum(name, {time});
        WriteText(root / "fora" / (name + ".FOR"), text);
    }

    std::uint16_t List() {
        download::Tables() = download::ForumTables{};
        winsys::sendItem(dialog, download::kListId, winsys::msg::ListDeleteAll);
        const std::uint16_t rc = download::GetUpdateList(dialog, download::NowPath(), 'A');
        if (rc != 0) {
            return rc;
        }
        return download::CompareLists(dialog, download::NowPath(), download::DowPath());
    }

    std::vector<std::string> Listed() const {
        std::vector<std::string> entries;
        const int count = static_cast<int>(
            winsys::sendItem(dialog, download::kListId, winsys::msg::ListQueryItemCount));
        for (int i = 0; i < count; ++i) {
            char text[300] = {};
            winsys::sendItem(dialog, download::kListId, winsys::msg::ListQueryItemText,
                             winsys::makeParam(i, sizeof text),
                             reinterpret_cast<winsys::MsgParam>(text));
            entries.push_back(text);
        }
        return entries;
    }

    std::vector<std::string> ListedNames() const {
        std::vector<std::string> names;
        for (const std::string& entry : Listed()) {
            names.push_back(hostlib::WordN(entry, 1));
        }
        return names;
    }

    // The entry of a forum in the list ("" when it is not listed).
    std::string EntryOf(const std::string& name) const {
        for (const std::string& entry : Listed()) {
            if (hostlib::WordN(entry, 1) == name) {
                return entry;
            }
        }
        return {};
    }

    std::uint16_t Download(const std::string& name) {
        return download::DownloadForum(dialog, EntryOf(name), 'A');
    }

    std::string Local(const std::string& name) const {
        return ReadText(dl / "FORA" / (name + ".FOR"));
    }
    std::string OnHost(const std::string& name) const {
        return ReadText(root / "fora" / (name + ".FOR"));
    }
    std::string DowText() const { return ReadText(dl / "LIST" / "LASTAPPD.DOW"); }
    std::string NowText() const { return ReadText(dl / "LIST" / "LASTAPPD.NOW"); }

    // The lines of a list file, without their line ends.
    static std::vector<std::string> LinesOf(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                end = text.size();
            }
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    // Presses Cancel: the next look for it finds the command.
    fs::path dl; // C:\DL

    void PressCancel() {
        winsys::post(dialog, winsys::msg::Command, hostlib::kCancelCommand,
                     winsys::makeParam(winsys::source::PushButton, 1));
    }
};

} // namespace exchange_test
