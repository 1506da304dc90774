// TVDNLOAD through the TN3270 path: its dialog's List and Download run the
// host tools and TVRECVR's transfers through RELAYH32 on the terminal
// stand-in, whose session A is a real host's, reached through s3270 and the
// simulated host's TN3270 server on loopback.

#include "download/tests/exchange_fixture.h"
#include "download/tvdnload.h"
#include "standins/hostsim/tn3270_server.h"
#include "standins/tavterm/s3270_session.h"

#include <cstdlib>

namespace {

using namespace exchange_test;
using namespace download;

const std::string kGardens = Forum("GARDENS", {"09:00:00", "09:30:00"});
const std::string kKites = Forum("KITES", {"10:00:00"});

class TvdnloadTn3270Test : public ExchangeFixture {
protected:
    void SetUp() override {
        if (std::system("command -v s3270 >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "s3270 is not installed (scripts/install-deps installs it)";
        }
        ExchangeFixture::SetUp();
        set = true;
        // The fora are the real host's alone: the terminal's own simulated
        // host has none, so nothing is listed unless it comes over TN3270.
        StartHostWith({{"GARDENS", kGardens}, {"KITES", kKites}}, [this](hostsim::HostConfig& c) {
            c.foraDirectory = (root / "nofora").string();
        });

        // The host behind the TN3270 server keeps its own disk and the fora.
        hostsim::HostConfig config;
        config.diskDirectory = (root / "tn3270disk").string();
        config.foraDirectory = (root / "fora").string();
        config.listMs = 50;
        config.deltaMs = 50;
        realHost = std::make_unique<hostsim::Host>(config);
        server = std::make_unique<hostsim::Tn3270Server>(*realHost, 'A');
        std::string error;
        ASSERT_TRUE(server->Start(0, error)) << error;
        host->SetRemote('A', std::make_shared<tavterm::S3270Session>(
                                 "127.0.0.1:" + std::to_string(server->port())));
    }
    void TearDown() override {
        if (!set) {
            return; // skipped
        }
        if (tvd != winsys::kNoWindow) {
            winsys::destroyWindow(tvd);
        }
        ExchangeFixture::TearDown();
        server.reset();
        realHost.reset();
    }
    void Press(int command) {
        winsys::send(tvd, winsys::msg::Command, command,
                     winsys::makeParam(winsys::source::PushButton, 1));
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        const int count =
            static_cast<int>(winsys::sendItem(tvd, ID_FORA_LIST, winsys::msg::ListQueryItemCount));
        for (int i = 0; i < count; ++i) {
            char text[300] = {};
            winsys::sendItem(tvd, ID_FORA_LIST, winsys::msg::ListQueryItemText,
                             winsys::makeParam(i, sizeof text),
                             reinterpret_cast<winsys::MsgParam>(text));
            entries.push_back(text);
        }
        return entries;
    }
    void SelectAll() {
        for (std::size_t i = 0; i < Entries().size(); ++i) {
            winsys::sendItem(tvd, ID_FORA_LIST, winsys::msg::ListSelectItem,
                             static_cast<winsys::MsgParam>(i), 1);
        }
    }
    std::string DialogStatus() const { return winsys::itemText(tvd, ID_STATUS); }

    bool set = false;
    std::unique_ptr<hostsim::Host> realHost;
    std::unique_ptr<hostsim::Tn3270Server> server;
    winsys::Window tvd = winsys::kNoWindow;
};

TEST_F(TvdnloadTn3270Test, ChangedForumIsListedAndItsNewAppendsAreAppended) {
    tvd = CreateDownloadDialog();
    ASSERT_NE(tvd, winsys::kNoWindow);
    winsys::showWindow(tvd, true);

    // The first download brings both fora whole and records them.
    Press(CMD_LIST);
    ASSERT_EQ(Entries().size(), 2u) << DialogStatus();
    SelectAll();
    Press(CMD_DOWNLOAD);
    ASSERT_EQ(DialogStatus(), "Forum file download(s) complete.");
    EXPECT_EQ(Local("GARDENS"), kGardens);
    EXPECT_EQ(Local("KITES"), kKites);
    const std::vector<std::string> recorded = LinesOf(DowText());
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_TRUE(fs::exists(root / "tn3270disk" / "LASTAPPD.NOW.A"));

    // An append posted on the host: List shows that forum alone, with the
    // line it was downloaded with.
    PostOnHost("KITES", "12:00:00");
    WriteText(dl / "FORA" / "KITES.FOR", kKites + "Kept by the reader.\r\n");
    Press(CMD_LIST);
    ASSERT_EQ(Entries(), (std::vector<std::string>{recorded[1]})) << DialogStatus();
    EXPECT_EQ(DialogStatus(), "1 fora have been updated...");

    // Download appends only the new append to what the local copy holds and
    // records the forum's new line in LASTAPPD.DOW.
    SelectAll();
    Press(CMD_DOWNLOAD);
    EXPECT_EQ(DialogStatus(), "Forum file download(s) complete.");
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Local("KITES"), kKites + "Kept by the reader.\r\n" + Forum("KITES", {"12:00:00"}));
    EXPECT_EQ(Local("GARDENS"), kGardens);
    const std::vector<std::string> now = LinesOf(DowText());
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0], recorded[0]);
    EXPECT_NE(now[1], recorded[1]);
    EXPECT_EQ(hostlib::WordN(now[1], 1), "KITES");
    EXPECT_EQ(LinesOf(NowText())[1], now[1]);
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];

    Press(CMD_LIST);
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(DialogStatus(), "There have been no forum updates since the last download...");
}

} // namespace
