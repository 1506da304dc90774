// The private namespace directory of the named objects: made only when an
// object is made, removed with the last object, and every directory or
// object that is not the caller's alone refused with a plain reason.

#include "platform/ipc.h"
#include "platform/segments.h"

#include "ipc_child_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using ipc_test::RunChild;
namespace fs = std::filesystem;

namespace {

// An account that is not ours: the objects it makes must be refused.
constexpr uid_t kOtherUser = 65534;

// Each test works in a namespace of its own, removed before and after.
class NamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* outer = std::getenv("TALVORN_IPC_NAMESPACE");
        saved_ = outer != nullptr ? outer : "";
        const std::string name = (outer != nullptr ? saved_ : IpcNamespace()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        setenv("TALVORN_IPC_NAMESPACE", name.c_str(), 1);
        directory_ = "/dev/shm/" + IpcNamespace();
        RemoveDirectory();
    }
    void TearDown() override {
        RemoveDirectory();
        if (saved_.empty()) {
            unsetenv("TALVORN_IPC_NAMESPACE");
        } else {
            setenv("TALVORN_IPC_NAMESPACE", saved_.c_str(), 1);
        }
    }
    void RemoveDirectory() {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
    bool Exists(const std::string& path) const {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0;
    }
    mode_t ModeOf(const std::string& path) const {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    uid_t OwnerOf(const std::string& path) const {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 ? info.st_uid : 0;
    }

    std::string saved_;
    std::string directory_;
};

TEST_F(NamespaceTest, OpeningAMissingObjectMakesNothing) {
    SharedMemory memory;
    EXPECT_EQ(SharedMemory::Open("\\SHAREMEM\\ABSENT", memory), kFileNotFound);
    SystemSemaphore semaphore;
    EXPECT_EQ(SystemSemaphore::Open("\\SEM\\ABSENT", semaphore), kNotFoundObject);
    EventSemaphore event;
    EXPECT_EQ(EventSemaphore::Open("\\SEM32\\ABSENT", event), kNotFoundObject);
    EXPECT_FALSE(Exists(directory_));
    EXPECT_EQ(RunChild({"sem-clear", "\\SEM\\ABSENT", "0"}), kNotFoundObject);
    EXPECT_FALSE(Exists(directory_));
}

TEST_F(NamespaceTest, DirectoryIsPrivateAndGoesWithItsLastObject) {
    SharedMemory memory;
    ASSERT_EQ(SharedMemory::Create("\\SHAREMEM\\FIRST", 16, memory), kOk);
    EventSemaphore event;
    ASSERT_EQ(EventSemaphore::Create("\\SEM32\\SECOND", false, event), kOk);
    EXPECT_EQ(ModeOf(directory_), 0700u);
    EXPECT_EQ(ModeOf(directory_ + "/mem.first"), 0600u);
    EXPECT_EQ(ModeOf(directory_ + "/ev.second"), 0600u);

    memory.Close();
    EXPECT_TRUE(Exists(directory_));
    event.Close();
    EXPECT_FALSE(Exists(directory_));
    // Nothing is left behind that a later creator would stumble on.
    ASSERT_EQ(SharedMemory::Create("\\SHAREMEM\\FIRST", 16, memory), kOk);
    EXPECT_EQ(ModeOf(directory_), 0700u);
}

// Processes that make and remove objects at the same time: each one's
// directory may be removed by another just before it locks it, and must be
// made anew then.
TEST_F(NamespaceTest, CreatorsMeetingTheRemovalOfTheDirectoryGoOn) {
    constexpr int kProcesses = 3;
    const std::string rounds = "2000";
    std::vector<std::unique_ptr<ipc_test::Child>> children;
    for (int i = 0; i < kProcesses; ++i) {
        children.push_back(std::make_unique<ipc_test::Child>(std::vector<std::string>{
            "create-close-loop", "\\SEM32\\RACE" + std::to_string(i), rounds}));
    }
    for (auto& child : children) {
        EXPECT_EQ(child->WaitFor(120000), 0);
    }
    EXPECT_FALSE(Exists(directory_));
}

// The objects a refusal is checked on: every kind, made by another process
// (`childKind` for create-and-die) under `fileName` in the directory.
struct ObjectCase {
    const char* name;
    const char* childKind;
    const char* fileName;
};
const ObjectCase kObjectCases[] = {
    {"\\SHAREMEM\\RELAY.MEM", "mem", "mem.relay.mem"},
    {"\\SEM\\RELAY.SEM", "sem", "sem.relay.sem"},
    {"\\SEM32\\RELAY", "event", "ev.relay"},
};

// Create and Open of the object are refused, and the refusal text is
// `expected`.  Open-or-create of shared memory too.
void ExpectRefused(const ObjectCase& c, const std::string& expected) {
    const std::string_view kind = c.childKind;
    if (kind == "mem") {
        SharedMemory memory;
        EXPECT_EQ(SharedMemory::Create(c.name, 16, memory), kAccessDenied);
        EXPECT_EQ(IpcRefusalText(), expected);
        EXPECT_EQ(SharedMemory::Open(c.name, memory), kAccessDenied);
        EXPECT_EQ(IpcRefusalText(), expected);
        EXPECT_EQ(SharedMemory::OpenOrCreate(c.name, 16, memory), kAccessDenied);
        EXPECT_FALSE(memory.valid());
    } else if (kind == "sem") {
        SystemSemaphore semaphore;
        EXPECT_EQ(SystemSemaphore::Create(c.name, semaphore), kAccessDenied);
        EXPECT_EQ(IpcRefusalText(), expected);
        EXPECT_EQ(SystemSemaphore::Open(c.name, semaphore), kAccessDenied);
        EXPECT_FALSE(semaphore.valid());
    } else {
        EventSemaphore event;
        EXPECT_EQ(EventSemaphore::Create(c.name, false, event), kAccessDenied);
        EXPECT_EQ(IpcRefusalText(), expected);
        EXPECT_EQ(EventSemaphore::Open(c.name, event), kAccessDenied);
        EXPECT_FALSE(event.valid());
    }
    EXPECT_EQ(IpcRefusalText(), expected);
}

TEST_F(NamespaceTest, DirectoryMadeByAnotherUserIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to make the directory as another user";
    }
    for (const ObjectCase& c : kObjectCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RunChild({"as-user", std::to_string(kOtherUser), "create-and-die", c.childKind,
                            c.name}),
                  0);
        ASSERT_EQ(OwnerOf(directory_), kOtherUser);
        ExpectRefused(c, directory_ + " belongs to user 65534, not to you (user 0)");
        // Nothing of the other user's was removed or replaced.
        EXPECT_EQ(OwnerOf(directory_ + "/" + c.fileName), kOtherUser);
        RemoveDirectory();
    }
    ASSERT_EQ(RunChild({"as-user", std::to_string(kOtherUser), "segment-alloc"}), 0);
    EXPECT_EQ(RunChild({"segment-alloc"}), kAccessDenied);
}

TEST_F(NamespaceTest, ObjectOfAnotherUserInOurDirectoryIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to make an object as another user";
    }
    SharedMemory keep; // keeps the directory
    ASSERT_EQ(SharedMemory::Create("\\SHAREMEM\\KEEP", 8, keep), kOk);
    for (const ObjectCase& c : kObjectCases) {
        SCOPED_TRACE(c.name);
        const std::string path = directory_ + "/" + c.fileName;
        // Opened for a moment, so the other user can put a file in it.
        ASSERT_EQ(chmod(directory_.c_str(), 0777), 0);
        const int made = RunChild({"as-user", std::to_string(kOtherUser), "touch-file", path});
        ASSERT_EQ(chmod(directory_.c_str(), 0700), 0);
        ASSERT_EQ(made, 0);
        ExpectRefused(c, path + " belongs to user 65534, not to you (user 0)");
        EXPECT_EQ(OwnerOf(path), kOtherUser);
    }
}

TEST_F(NamespaceTest, ObjectOpenToOthersIsRefused) {
    for (const ObjectCase& c : kObjectCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RunChild({"create-and-die", c.childKind, c.name}), 0);
        const std::string path = directory_ + "/" + c.fileName;
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        ExpectRefused(c,
                      path + " can be used by other users (mode 0644); only its owner may use it");
        EXPECT_EQ(ModeOf(path), 0644u); // left as it was
    }
}

TEST_F(NamespaceTest, DirectoryOpenToOthersIsRefused) {
    ASSERT_EQ(RunChild({"create-and-die", "event", "\\SEM32\\RELAY"}), 0);
    ASSERT_EQ(chmod(directory_.c_str(), 0755), 0);
    EventSemaphore event;
    EXPECT_EQ(EventSemaphore::Open("\\SEM32\\RELAY", event), kAccessDenied);
    EXPECT_EQ(IpcRefusalText(),
              directory_ + " can be used by other users (mode 0755); only its owner may use it");
}

TEST_F(NamespaceTest, SymbolicLinkInPlaceOfAnObjectIsRefused) {
    SharedMemory keep;
    ASSERT_EQ(SharedMemory::Create("\\SHAREMEM\\KEEP", 8, keep), kOk);
    const std::string target = directory_ + "/mem.keep";
    for (const ObjectCase& c : kObjectCases) {
        SCOPED_TRACE(c.name);
        const std::string path = directory_ + "/" + c.fileName;
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        ExpectRefused(c, path + " is a symbolic link");
        EXPECT_EQ(fs::read_symlink(path), target);
    }
}

TEST_F(NamespaceTest, SymbolicLinkInPlaceOfTheDirectoryIsRefused) {
    const fs::path elsewhere = fs::path(directory_ + "-elsewhere");
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);
    ASSERT_EQ(symlink(elsewhere.c_str(), directory_.c_str()), 0);
    for (const ObjectCase& c : kObjectCases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(c, directory_ + " is a symbolic link");
    }
    EXPECT_EQ(RunChild({"segment-alloc"}), kAccessDenied);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove_all(elsewhere);
}

} // namespace
