// A forum downloaded into the fora directory shows in the browser's
// registered fora list as updated since it was last viewed.

#include "browser/core/registered.h"
#include "browser/core/settings.h"
#include "browser/core/ui_sink.h"
#include "download/tests/exchange_fixture.h"
#include "platform/filestamp.h"
#include "platform/profile.h"

#include <ctime>

namespace {

using namespace exchange_test;

// The same string serves as the file to stamp and as the section name in the fora profile, so the
// recorded reading state belongs to exactly this copy.
constexpr const char* kLocalKites = "C:\\DL\\FORA\\KITES.FOR";

class RegisteredTest : public ExchangeFixture {
protected:
    // The registered list is shared by the whole process, so entries left by an earlier test are
    // freed before this one starts.
    void SetUp() override {
        ExchangeFixture::SetUp();
        ASSERT_EQ(browser::OpenForaProfile(browser::Settings(), "C:\\DL\\TALVORN.INI"),
                  platform::kOk);
        browser::FreeRegisteredList(browser::Registered());
    }
    void TearDown() override {
        browser::ForaProfile().close();
        browser::FreeRegisteredList(browser::Registered());
        ExchangeFixture::TearDown();
    }
    // The reader has read the forum to its end as it is now.
    void ReadToTheEnd(const std::string& path) {
        // The stamp and size are read from the file as it is at this moment. A later write to the
        // file makes the recorded LastWriteDate and LastWriteSize differ from it.
        char stamp[platform::kFileStampSize];
        const std::uint32_t size = platform::FileStamp(path, stamp);
        platform::Profile& p = browser::ForaProfile();
        p.writeString(path, "TopAppDate", "10:00:00 on 26/12/01");
        p.writeString(path, "TopAppLine", "1");
        p.writeString(path, "NextAppLine", "3");
        p.writeString(path, "IsLastAppend", "1");
        p.writeString(path, "TopAppByte", "0");
        p.writeString(path, "LastWriteDate", stamp);
        p.writeString(path, "LastWriteSize", std::to_string(size));
        p.writeString(path, "LastAppDate", "261201100000");
    }
    // Frees the list before loading it, so a second call shows the present state of the files and
    // does not add to the first. The calls need the browser:: prefix because this method hides the
    // function of the same name.
    browser::RegisteredListing Registered() {
        browser::FreeRegisteredList(browser::Registered());
        browser::RegisteredListing listing;
        EXPECT_EQ(browser::LoadRegisteredList(browser::Registered(), listing, false, ui), 1);
        return listing;
    }
    browser::NullUiSink ui;
};

TEST_F(RegisteredTest, DownloadedForumShowsAsUpdatedSinceLastViewed) {
    StartHostWith({{"KITES", Forum("KITES", {"10:00:00"})}});
    ASSERT_EQ(List(), 0);
    ASSERT_EQ(Download("KITES"), 0) << Status();
    // Read a while ago, and unchanged since.
    ASSERT_EQ(platform::SetLastWrite(kLocalKites, std::time(nullptr) - 3600), platform::kOk);
    // Has to follow SetLastWrite, since it records the write time the file then has. The hour's
    // difference keeps the second download's write time apart from the recorded one.
    ReadToTheEnd(kLocalKites);
    browser::RegisteredListing before = Registered();
    EXPECT_EQ(before.changedCount, 0);

    PostOnHost("KITES", "12:00:00");
    ASSERT_EQ(List(), 0);
    ASSERT_EQ(Download("KITES"), 0) << Status();
    browser::RegisteredListing after = Registered();
    EXPECT_EQ(after.changedCount, 1);
    // One changed forum takes two items, the header and then the forum's own line.
    ASSERT_GE(after.items.size(), 2u);
    EXPECT_EQ(after.items[0].text, browser::kUpdatedHeader);
    EXPECT_NE(after.items[1].text.find("KITES"), std::string::npos) << after.items[1].text;
}

} // namespace
