// The sample fora as the fora of a host, copied as make run seeds its
// demonstration host: every sample forum is listed with the state of its
// last append, and an append posted to one joins it.

#include "standins/hostsim/tests/hostsim_fixture.h"

namespace {

using namespace hostsim;
using namespace hostsim::testing;
namespace fs = std::filesystem;

class SamplesHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = ScratchRoot("samples");
        fs::remove_all(root / "fora");
        fs::copy(TALVORN_SAMPLE_FORA, root / "fora", fs::copy_options::recursive);
        config.diskDirectory = (root / "disk").string();
        config.foraDirectory = (root / "fora").string();
        config.konfexMs = 10;
        config.listMs = 10;
    }
    void TearDown() override {
        unsetenv("TALVORN_DRIVES");
        platform::ReloadDriveMap();
    }
    fs::path root;
    HostConfig config;
};

TEST_F(SamplesHostTest, EverySampleForumIsListedWithItsLastAppend) {
    Host host(config);
    Client c{host};
    ASSERT_EQ(c.Connect('A'), 0);
    c.Keys("RQTLSTUP TVUSER A@E");
    ASSERT_TRUE(c.WaitFor("RQTLSTUP complete."));
    const std::string list = ReadText(root / "disk" / "LASTAPPD.NOW.A");
    const std::vector<std::string> expected{
        "BIGTALK  FORUM  ", "CPLUS    FORUM  ", "EDITORS  FORUM  ", "OUTAGES  FORUM  ",
        "PRINTING FORUM  ", "RELEASES CFORUM ", "SETUP    PROCS  "};
    constexpr std::size_t kLine = 44;
    ASSERT_EQ(list.size(), expected.size() * kLine) << list;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string line = list.substr(i * kLine, kLine);
        EXPECT_EQ(line.substr(0, 16), expected[i]) << line;
        // A date, a time and a size: every sample forum has appends.
        EXPECT_EQ(line.find("--"), std::string::npos) << line;
    }
}

TEST_F(SamplesHostTest, AnAppendPostedToASampleForumJoinsIt) {
    const fs::path forum = root / "fora" / "TOOLERY" / "EDITORS.FOR";
    const std::string before = ReadText(forum);
    Host host(config);
    Client c{host};
    ASSERT_EQ(c.Connect('A'), 0);
    WriteText(root / "pc" / "$$APP$$.TMP", "Subject: Demo\r\nPosted in the demo.\r\n");
    ASSERT_EQ(c.Transfer(kSendFile, "C:\\$$APP$$.TMP A:EDITORS APPEND A3 (ASCII CRLF LRECL 98"), 3);
    c.Keys("@CKONFEX SENDTO  KONFNODE TOOLERY CONFDISK APPEND EDITORS @E");
    ASSERT_TRUE(c.WaitFor("KONFEX complete."));
    const std::string after = ReadText(forum);
    ASSERT_EQ(after.rfind(before, 0), 0u);
    EXPECT_EQ(after.substr(before.size(), 32), "----- EDITORS FORUM appended at ");
    EXPECT_NE(after.find("Posted in the demo.", before.size()), std::string::npos);
}

} // namespace
