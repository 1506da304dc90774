// Open files and share modes, file operations and their errors, find
// first/next with attribute filters, the type attribute.

#include "dosfs_fixture.h"

#include "platform/dosfs.h"

#include <cstring>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// OpenExisting is the default, so an action is named just where a test may create or replace a
// file.
OpenMode Mode(OpenAccess access, ShareMode share, OpenAction action = OpenAction::OpenExisting) {
    return {access, share, action, false};
}

// Reads from the current position to the end, so a test that wants the whole file seeks to the
// start first. A read error ends the loop like the end of the file does, and the caller sees a
// shorter text.
std::string ReadAll(File& file) {
    std::string text;
    char buffer[64];
    std::size_t got = 0;
    while (file.read(buffer, sizeof buffer, got) == kOk && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

} // namespace

using FileIoTest = ScratchDrives;

TEST_F(FileIoTest, WriteSeekReadAndResize) {
    File file;
    ASSERT_EQ(OpenFile("C:\\NOTES.TXT",
                       Mode(OpenAccess::ReadWrite, ShareMode::DenyNone, OpenAction::CreateNew),
                       file),
              kOk);
    std::size_t written = 0;
    ASSERT_EQ(file.write("hello world", 11, written), kOk);
    EXPECT_EQ(written, 11u);
    std::uint64_t position = 0;
    // Five bytes back from the end of an 11-byte file is position 6, the 'w' of "world".
    ASSERT_EQ(file.seek(-5, SeekOrigin::End, position), kOk);
    EXPECT_EQ(position, 6u);
    EXPECT_EQ(ReadAll(file), "world");
    // The reading above left the position at 11. Without the seek, the shortened file would be
    // read from beyond its end and give nothing.
    ASSERT_EQ(file.seek(0, SeekOrigin::Begin), kOk);
    ASSERT_EQ(file.setSize(5), kOk);
    EXPECT_EQ(ReadAll(file), "hello");
    FileInfo info;
    ASSERT_EQ(file.queryInfo(info), kOk);
    EXPECT_EQ(info.size, 5u);
    // A position before the start of the file is refused with kSeek.
    EXPECT_EQ(file.seek(-1, SeekOrigin::Begin), kSeek);
    EXPECT_EQ(file.close(), kOk);
    // A second close is reported as an invalid handle and is not silently accepted.
    EXPECT_EQ(file.close(), kInvalidHandle);
    EXPECT_EQ(read(c() / "NOTES.TXT"), "hello");
}

TEST_F(FileIoTest, OpenActionsAndRefusals) {
    // The host name is in mixed case while the cases ask for FORUM.FOR, so each open also depends
    // on the lookup ignoring case.
    write(c() / "Forum.For", "keep");
    write(c() / "ReadOnly.For", "ro");
    fs::permissions(c() / "ReadOnly.For", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directories(c() / "Dir");
    // Opening a FIFO for reading normally blocks until a writer comes. The open must refuse it
    // without waiting, or this test would hang.
    ASSERT_EQ(::mkfifo((c() / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* path;
        OpenMode mode;
        Rc expected;
    } cases[] = {
        {"C:\\FORUM.FOR", Mode(OpenAccess::Read, ShareMode::DenyNone), kOk},
        {"C:\\MISSING.FOR", Mode(OpenAccess::Read, ShareMode::DenyNone), kFileNotFound},
        {"C:\\NODIR\\X.FOR", Mode(OpenAccess::Write, ShareMode::DenyNone, OpenAction::OpenOrCreate),
         kPathNotFound},
        {"C:\\FORUM.FOR", Mode(OpenAccess::Write, ShareMode::DenyNone, OpenAction::CreateNew),
         kFileExists},
        {"C:\\READONLY.FOR", Mode(OpenAccess::ReadWrite, ShareMode::DenyNone), kAccessDenied},
        {"C:\\READONLY.FOR", Mode(OpenAccess::Read, ShareMode::DenyNone), kOk},
        {"C:\\DIR", Mode(OpenAccess::Read, ShareMode::DenyNone), kAccessDenied},
        {"C:\\PIPE", Mode(OpenAccess::Read, ShareMode::DenyNone), kAccessDenied}, // no hang
        {"C:\\", Mode(OpenAccess::Read, ShareMode::DenyNone), kAccessDenied},
        {"N:\\X", Mode(OpenAccess::Read, ShareMode::DenyNone), kNotReady},
        {"Q:\\X", Mode(OpenAccess::Read, ShareMode::DenyNone), kInvalidDrive},
    };
    // A missing file gives kFileNotFound and a missing directory kPathNotFound, even when the file
    // could be created. N: is a known drive that is not ready, while Q: is no drive at all.
    for (const auto& test : cases) {
        File file;
        EXPECT_EQ(OpenFile(test.path, test.mode, file), test.expected) << test.path;
        // A refused open must leave the File closed.
        EXPECT_EQ(file.isOpen(), test.expected == kOk) << test.path;
    }
    // The refused CreateNew must not have touched the existing file.
    EXPECT_EQ(read(c() / "Forum.For"), "keep");

    File file;
    ASSERT_EQ(OpenFile("C:\\FORUM.FOR",
                       Mode(OpenAccess::Write, ShareMode::DenyNone, OpenAction::CreateAlways),
                       file),
              kOk);
    file.close();
    EXPECT_EQ(read(c() / "Forum.For"), "");
}

TEST_F(FileIoTest, AccessOfTheOpenIsEnforced) {
    write(c() / "a.txt", "abc");
    File file;
    ASSERT_EQ(OpenFile("C:\\A.TXT", Mode(OpenAccess::Read, ShareMode::DenyNone), file), kOk);
    std::size_t written = 0;
    // Access is checked against the mode of the open, whatever the host permissions of the file
    // allow.
    EXPECT_EQ(file.write("x", 1, written), kAccessDenied);
    EXPECT_EQ(file.setSize(0), kAccessDenied);
    EXPECT_EQ(read(c() / "a.txt"), "abc");
    ASSERT_EQ(OpenFile("C:\\A.TXT", Mode(OpenAccess::Write, ShareMode::DenyNone), file), kOk);
    char buffer[4];
    std::size_t got = 0;
    EXPECT_EQ(file.read(buffer, sizeof buffer, got), kAccessDenied);
    // OpenExisting neither empties the file nor moves to its end, so one byte written at position
    // 0 turns "abc" into "xbc".
    EXPECT_EQ(file.write("x", 1, written), kOk);
    file.close();
    EXPECT_EQ(read(c() / "a.txt"), "xbc");
}

TEST_F(FileIoTest, FileHandlesMoveAndCloseOnDestruction) {
    write(c() / "a.txt", "abc");
    File outer;
    {
        // The inner File dies at the end of this block. If the move left it holding the file, its
        // destructor would give up the share mode that outer now owns.
        File inner;
        ASSERT_EQ(OpenFile("C:\\A.TXT", Mode(OpenAccess::Read, ShareMode::DenyReadWrite), inner),
                  kOk);
        outer = std::move(inner);
        EXPECT_FALSE(inner.isOpen());
    }
    File other;
    // Refused although this open denies nothing itself: outer still holds the file with
    // DenyReadWrite.
    EXPECT_EQ(OpenFile("C:\\A.TXT", Mode(OpenAccess::Read, ShareMode::DenyNone), other),
              kSharingViolation);
    // Assigning an empty File closes the held one, and the same open then succeeds.
    outer = File();
    EXPECT_EQ(OpenFile("C:\\A.TXT", Mode(OpenAccess::Read, ShareMode::DenyNone), other), kOk);
}

using ShareModeTest = ScratchDrives;

// Two opens go together when neither one's share mode denies the access of the other, so the check
// runs both ways. A reader with DenyWrite keeps a later writer out, and a first open for ReadWrite
// likewise refuses a later reader that asks for DenyWrite. A share mode does not count against the
// open that sets it: a reader with DenyRead is valid and still admits a writer.
TEST_F(ShareModeTest, SecondOpenMeetsTheFirstOnesShareMode) {
    write(c() / "shared.dat", "data");
    using A = OpenAccess;
    using S = ShareMode;
    struct Case {
        A firstAccess;
        S firstShare;
        A secondAccess;
        S secondShare;
        Rc expected;
    } cases[] = {
        {A::Read, S::DenyNone, A::Read, S::DenyNone, kOk},
        {A::Read, S::DenyNone, A::ReadWrite, S::DenyNone, kOk},
        {A::Read, S::DenyWrite, A::Read, S::DenyNone, kOk},
        {A::Read, S::DenyWrite, A::Write, S::DenyNone, kSharingViolation},
        {A::Read, S::DenyWrite, A::Read, S::DenyWrite, kOk},
        {A::ReadWrite, S::DenyNone, A::Read, S::DenyWrite, kSharingViolation},
        {A::Read, S::DenyReadWrite, A::Read, S::DenyNone, kSharingViolation},
        {A::Read, S::DenyRead, A::Write, S::DenyNone, kOk},
        {A::Read, S::DenyRead, A::Read, S::DenyNone, kSharingViolation},
        {A::Write, S::DenyNone, A::Read, S::DenyRead, kOk},
        {A::Read, S::DenyNone, A::Read, S::DenyRead, kSharingViolation},
        {A::Write, S::DenyWrite, A::Write, S::DenyWrite, kSharingViolation},
    };
    for (const auto& test : cases) {
        // Both are declared inside the loop, so they are closed before the next case opens the
        // same file.
        File first;
        File second;
        ASSERT_EQ(OpenFile("C:\\SHARED.DAT", Mode(test.firstAccess, test.firstShare), first), kOk);
        // The second open spells the path in lower case: the share mode belongs to the file, not
        // to the spelling of its name.
        EXPECT_EQ(OpenFile("c:\\shared.dat", Mode(test.secondAccess, test.secondShare), second),
                  test.expected)
            << int(test.firstAccess) << int(test.firstShare) << " then " << int(test.secondAccess)
            << int(test.secondShare);
    }
}

// Replacing must check the share mode before it empties the file; the other way round, a refused
// open would still destroy what the reader is reading.
TEST_F(ShareModeTest, RefusedReplaceLeavesTheContents) {
    write(c() / "forum.for", "appends");
    File reader;
    ASSERT_EQ(OpenFile("C:\\FORUM.FOR", Mode(OpenAccess::Read, ShareMode::DenyWrite), reader), kOk);
    File writer;
    EXPECT_EQ(OpenFile("C:\\FORUM.FOR",
                       Mode(OpenAccess::Write, ShareMode::DenyNone, OpenAction::CreateAlways),
                       writer),
              kSharingViolation);
    EXPECT_EQ(read(c() / "forum.for"), "appends");
    // Deleting is refused like writing here. An open with DenyNone does not stop a delete, as
    // DeleteRefusals shows.
    EXPECT_EQ(DeleteFile("C:\\FORUM.FOR"), kSharingViolation);
    EXPECT_EQ(CopyFile("C:\\FORUM.FOR", "C:\\COPY.FOR"), kOk); // reading is still allowed
    // The target of an overwriting copy is subject to the reader's share mode too, and keeps its
    // contents.
    EXPECT_EQ(CopyFile("C:\\COPY.FOR", "C:\\FORUM.FOR", true), kSharingViolation);
    EXPECT_EQ(read(c() / "forum.for"), "appends");
}

TEST_F(ShareModeTest, DenyWriteHoldsAcrossProcessesUntilTheHolderEnds) {
    write(c() / "upload.tmp", "x");
    // Two pipes set the order: ready tells the parent how the child's open went, and finish keeps
    // the child alive until the parent has made its attempts.
    int ready[2];
    int finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Never closed in the child: _exit runs no destructors, so the share mode has to end with
        // the process itself.
        File held;
        const char status =
            OpenFile("C:\\UPLOAD.TMP", Mode(OpenAccess::Read, ShareMode::DenyWrite), held) == kOk
                ? 'y'
                : 'n';
        (void)!::write(ready[1], &status, 1);
        char ignored;
        (void)!::read(finish[0], &ignored, 1);
        ::_exit(0);
    }
    char status = 0;
    // Waits until the child has the file open; without this the open below could come first and
    // succeed.
    ASSERT_EQ(::read(ready[0], &status, 1), 1);
    ASSERT_EQ(status, 'y');
    File mine;
    EXPECT_EQ(OpenFile("C:\\UPLOAD.TMP", Mode(OpenAccess::Write, ShareMode::DenyNone), mine),
              kSharingViolation);
    // DenyWrite keeps writers out but lets other readers in, across processes as well.
    EXPECT_EQ(OpenFile("C:\\UPLOAD.TMP", Mode(OpenAccess::Read, ShareMode::DenyNone), mine), kOk);
    mine.close();
    ASSERT_EQ(::write(finish[1], "x", 1), 1);
    int childStatus = 0;
    // Once the child has been waited for, its descriptors are closed, so the open for writing must
    // now succeed.
    ASSERT_EQ(::waitpid(child, &childStatus, 0), child);
    EXPECT_EQ(OpenFile("C:\\UPLOAD.TMP", Mode(OpenAccess::Write, ShareMode::DenyNone), mine), kOk);
    for (int descriptor : {ready[0], ready[1], finish[0], finish[1]}) {
        ::close(descriptor);
    }
}

using FileOperationTest = ScratchDrives;

TEST_F(FileOperationTest, CopyKeepsContentsTimeAndType) {
    write(c() / "Fora/Forum.For", "appends");
    ASSERT_EQ(SetTypeAttribute("C:\\FORA\\FORUM.FOR", "Forum"), kOk);
    ASSERT_EQ(SetLastWrite("C:\\FORA\\FORUM.FOR", 1700000000), kOk);
    write(d() / "Old.For", "old");
    // Copies over a file whose host name is Old.For. The replacement keeps that spelling, while
    // the copy to NEW.FOR below takes the spelling it was given.
    ASSERT_EQ(CopyFile("C:\\FORA\\FORUM.FOR", "D:\\OLD.FOR", true), kOk);
    EXPECT_EQ(read(d() / "Old.For"), "appends");
    FileInfo info;
    ASSERT_EQ(QueryPathInfo("D:\\OLD.FOR", info), kOk);
    // The copy carries the time of the source, not the time at which it was made.
    EXPECT_EQ(info.lastWrite, 1700000000);
    std::string type;
    ASSERT_EQ(QueryTypeAttribute("D:\\OLD.FOR", type), kOk);
    EXPECT_EQ(type, "Forum");
    ASSERT_EQ(CopyFile("C:\\FORA\\FORUM.FOR", "D:\\NEW.FOR"), kOk);
    // A set, because the order of a directory listing is not defined. Comparing it as a whole also
    // finds a leftover file under some unexpected name.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(d())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"NEW.FOR", "Old.For"})); // no temporary file left
}

// Overwriting applies to regular files: a directory or a FIFO as target is refused even when
// overwriting is asked for. So is the source itself under another spelling, which would otherwise
// be emptied before it was read.
TEST_F(FileOperationTest, CopyErrors) {
    write(c() / "a.txt", "a");
    write(c() / "b.txt", "b");
    fs::create_directories(c() / "Dir");
    ASSERT_EQ(::mkfifo((c() / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* source;
        const char* target;
        bool overwrite;
        Rc expected;
    } cases[] = {
        {"C:\\MISSING.TXT", "C:\\X.TXT", false, kFileNotFound},
        {"C:\\DIR", "C:\\X.TXT", false, kAccessDenied},
        {"C:\\A.TXT", "C:\\B.TXT", false, kFileExists},
        {"C:\\A.TXT", "C:\\DIR", true, kAccessDenied},
        {"C:\\A.TXT", "C:\\PIPE", true, kAccessDenied},
        {"C:\\A.TXT", "c:\\A.txt", true, kAccessDenied},
        {"C:\\A.TXT", "C:\\NODIR\\A.TXT", false, kPathNotFound},
        {"C:\\A.TXT", "N:\\A.TXT", false, kNotReady},
        {"Q:\\A.TXT", "C:\\X.TXT", false, kInvalidDrive},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(CopyFile(test.source, test.target, test.overwrite), test.expected)
            << test.source << " -> " << test.target;
    }
    // None of the refused copies may have changed the source or the target.
    EXPECT_EQ(read(c() / "a.txt"), "a");
    EXPECT_EQ(read(c() / "b.txt"), "b");
}

TEST_F(FileOperationTest, MoveNeverReplacesAndStaysOnItsDrive) {
    write(c() / "Appends/26122215.1", "append");
    write(c() / "Appends/other.1", "other");
    fs::create_directories(c() / "Appends/Posted");
    // Unlike rename on the host, which would silently replace OTHER.1, the move refuses an
    // existing target.
    EXPECT_EQ(MoveFile("C:\\APPENDS\\26122215.1", "C:\\APPENDS\\OTHER.1"), kAccessDenied);
    // A move is not turned into a copy when the target is on another drive.
    EXPECT_EQ(MoveFile("C:\\APPENDS\\26122215.1", "D:\\26122215.1"), kNotSameDevice);
    EXPECT_EQ(MoveFile("C:\\APPENDS\\MISSING.1", "C:\\APPENDS\\POSTED\\MISSING.1"), kFileNotFound);
    EXPECT_EQ(MoveFile("C:\\APPENDS\\26122215.1", "C:\\NODIR\\26122215.1"), kPathNotFound);
    EXPECT_EQ(read(c() / "Appends/other.1"), "other");

    ASSERT_EQ(MoveFile("C:\\APPENDS\\26122215.1", "C:\\APPENDS\\POSTED\\26122215.1"), kOk);
    EXPECT_EQ(read(c() / "Appends/Posted/26122215.1"), "append");
    EXPECT_FALSE(fs::exists(c() / "Appends/26122215.1"));

    // Source and target are the same file here, so the rule against replacing does not apply and
    // just the host spelling changes from other.1 to OTHER.1.
    ASSERT_EQ(MoveFile("C:\\APPENDS\\OTHER.1", "C:\\APPENDS\\OTHER.1"), kOk); // spelling only
    EXPECT_TRUE(fs::exists(c() / "Appends/OTHER.1"));
    EXPECT_FALSE(fs::exists(c() / "Appends/other.1"));

    ASSERT_EQ(MoveFile("C:\\APPENDS\\POSTED", "C:\\DONE"), kOk); // directories move too
    EXPECT_TRUE(fs::exists(c() / "DONE/26122215.1"));
    // A directory cannot be moved to a place below itself.
    EXPECT_EQ(MoveFile("C:\\APPENDS", "C:\\APPENDS\\INSIDE"), kAccessDenied);
}

TEST_F(FileOperationTest, DeleteRefusals) {
    write(c() / "a.txt", "a");
    write(c() / "ro.txt", "r");
    fs::permissions(c() / "ro.txt", fs::perms::owner_read);
    fs::create_directories(c() / "Dir");
    EXPECT_EQ(DeleteFile("C:\\MISSING.TXT"), kFileNotFound);
    EXPECT_EQ(DeleteFile("C:\\DIR"), kAccessDenied);
    // The host would allow this, since unlinking needs write permission on the directory and not
    // on the file. The read-only attribute is therefore checked separately, and clearing it makes
    // the delete work.
    EXPECT_EQ(DeleteFile("C:\\RO.TXT"), kAccessDenied);
    EXPECT_TRUE(fs::exists(c() / "ro.txt"));
    ASSERT_EQ(SetReadOnly("C:\\RO.TXT", false), kOk);
    EXPECT_EQ(DeleteFile("C:\\RO.TXT"), kOk);
    // An open with DenyNone does not block the delete, and the name is gone at once although the
    // file is still open.
    File open;
    ASSERT_EQ(OpenFile("C:\\A.TXT", Mode(OpenAccess::Read, ShareMode::DenyNone), open), kOk);
    EXPECT_EQ(DeleteFile("C:\\A.TXT"), kOk);
    EXPECT_FALSE(fs::exists(c() / "a.txt"));
}

TEST_F(FileOperationTest, DirectoriesAreMadeAndRemoved) {
    fs::create_directories(c() / "Full");
    write(c() / "Full/x", "x");
    // A name that already exists gives kAccessDenied.
    EXPECT_EQ(MakeDir("C:\\FULL"), kAccessDenied);
    EXPECT_EQ(MakeDir("C:\\NODIR\\NEW"), kPathNotFound);
    EXPECT_EQ(MakeDir("N:\\NEW"), kNotReady);
    ASSERT_EQ(MakeDir("C:\\FULL\\Empty"), kOk);
    EXPECT_EQ(RemoveDir("C:\\FULL"), kDirectoryNotEmpty);
    // X is a file, and for RemoveDir a path that is no directory counts as not found.
    EXPECT_EQ(RemoveDir("C:\\FULL\\X"), kPathNotFound);
    ASSERT_EQ(ChangeDir("C:\\FULL\\EMPTY"), kOk);
    // Empty by now, but refused as the current directory, even in another spelling. After the
    // change back to the root the same directory can be removed.
    EXPECT_EQ(RemoveDir("C:\\full\\empty"), kCurrentDirectory);
    ASSERT_EQ(ChangeDir("C:\\"), kOk);
    EXPECT_EQ(RemoveDir("C:\\FULL\\EMPTY"), kOk);
    EXPECT_FALSE(fs::exists(c() / "Full/Empty"));
    // The root of a drive is never removable.
    EXPECT_EQ(RemoveDir("C:\\"), kAccessDenied);
}

// A link to a directory is entered and searched like the directory, but is
// not a directory that can be removed (the directory it leads to stays).
TEST_F(FileOperationTest, LinkToDirectoryIsEnteredButNotRemoved) {
    fs::create_directories(c() / "Real");
    write(c() / "Real/in.txt", "x");
    fs::create_directory_symlink(c() / "Real", c() / "Link");
    ASSERT_EQ(ChangeDir("C:\\LINK"), kOk);
    // Leaves the link again, so that the refusal further down is due to the link and not to its
    // being the current directory.
    ASSERT_EQ(ChangeDir("C:\\"), kOk);
    FindHandle handle;
    FileInfo found;
    ASSERT_EQ(FindFirst("C:\\LINK\\*.TXT", kAttrNormal, handle, found), kOk);
    EXPECT_EQ(found.name, "in.txt");
    EXPECT_EQ(RemoveDir("C:\\LINK"), kPathNotFound);
    EXPECT_TRUE(fs::exists(c() / "Real/in.txt"));
}

TEST_F(FileOperationTest, ReadOnlyDirectoryTakesNoNewEntries) {
    fs::create_directories(c() / "Locked");
    // Without write permission the directory can still be entered and searched, but takes no new
    // names.
    fs::permissions(c() / "Locked", fs::perms::owner_read | fs::perms::owner_exec);
    File file;
    EXPECT_EQ(OpenFile("C:\\LOCKED\\FORUM.PRT",
                       Mode(OpenAccess::Write, ShareMode::DenyNone, OpenAction::CreateAlways),
                       file),
              kAccessDenied);
    EXPECT_EQ(MakeDir("C:\\LOCKED\\SUB"), kAccessDenied);
    FileInfo info;
    ASSERT_EQ(QueryPathInfo("C:\\LOCKED", info), kOk);
    // The read-only attribute comes from the missing write permission.
    EXPECT_EQ(info.attributes, kAttrDirectory | kAttrReadOnly);
    fs::permissions(c() / "Locked", fs::perms::owner_all);
}

// Fills C:\FORA with one entry for each kind the filters tell apart: ordinary files, a name with a
// leading dot for hidden, a file without write permission for read-only, a directory, and a FIFO
// for system.
class FindFixture : public ScratchDrives {
protected:
    void SetUp() override {
        // Runs first because c() is used right after it.
        ScratchDrives::SetUp();
        write(c() / "Fora/a.for", "12345");
        write(c() / "Fora/B.FOR", "b");
        write(c() / "Fora/.hidden.for", "h");
        write(c() / "Fora/ro.for", "r");
        fs::permissions(c() / "Fora/ro.for", fs::perms::owner_read);
        write(c() / "Fora/notes.txt", "n");
        // The directory has the extension .for, so it matches *.FOR and the filter alone decides
        // whether it is listed.
        fs::create_directories(c() / "Fora/Sub.for");
        ASSERT_EQ(::mkfifo((c() / "Fora/pipe.for").c_str(), 0600), 0);
    }

    // Gathers the names in the order they are found. rc keeps the result of FindFirst; the code
    // with which FindNext ends the search is not passed on. When FindFirst fails, the list is
    // empty.
    static std::vector<std::string> FindAll(const char* pattern, std::uint16_t filter, Rc& rc) {
        std::vector<std::string> names;
        FindHandle handle;
        FileInfo info;
        rc = FindFirst(pattern, filter, handle, info);
        for (Rc next = rc; next == kOk; next = FindNext(handle, info)) {
            names.push_back(info.name);
        }
        return names;
    }
};

// Hidden entries, system entries and directories appear when the filter names them. Read-only and
// archive restrict nothing: ro.for is listed with kAttrNormal too. Results come in byte order of
// the host names, so B.FOR and Sub.for precede a.for. A pattern that ends in a backslash lists the
// whole directory, and '?' matches one character, which leaves out ro.for.
TEST_F(FindFixture, AttributeFiltersSelectEntries) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* pattern;
        std::uint16_t filter;
        Names expected;
    } cases[] = {
        {"C:\\FORA\\*.FOR", kAttrNormal, Names{"B.FOR", "a.for", "ro.for"}},
        {"C:\\FORA\\*.FOR", kAttrReadOnly | kAttrArchive, Names{"B.FOR", "a.for", "ro.for"}},
        {"C:\\FORA\\*.FOR", kAttrDirectory, Names{"B.FOR", "Sub.for", "a.for", "ro.for"}},
        {"C:\\FORA\\*.FOR", kAttrHidden | kAttrSystem,
         Names{".hidden.for", "B.FOR", "a.for", "pipe.for", "ro.for"}},
        {"c:/fora/*.*", kAttrHidden | kAttrSystem | kAttrDirectory,
         Names{".hidden.for", "B.FOR", "Sub.for", "a.for", "notes.txt", "pipe.for", "ro.for"}},
        {"C:\\FORA\\", kAttrNormal, Names{"B.FOR", "a.for", "notes.txt", "ro.for"}},
        {"C:\\FORA\\b.for", kAttrNormal, Names{"B.FOR"}},
        {"C:\\FORA\\?.FOR", kAttrNormal, Names{"B.FOR", "a.for"}},
    };
    for (const auto& test : cases) {
        Rc rc = kOk;
        EXPECT_EQ(FindAll(test.pattern, test.filter, rc), test.expected)
            << test.pattern << " filter " << test.filter;
        EXPECT_EQ(rc, kOk) << test.pattern;
    }
}

TEST_F(FindFixture, FoundEntriesCarryAttributesSizeAndTime) {
    ASSERT_EQ(SetLastWrite("C:\\FORA\\A.FOR", 1700000000), kOk);
    FindHandle handle;
    FileInfo info;
    ASSERT_EQ(FindFirst("C:\\FORA\\A.FOR", kAttrNormal, handle, info), kOk);
    EXPECT_EQ(info.name, "a.for");
    // The file holds "12345", hence 5 bytes.
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.attributes, kAttrArchive);
    EXPECT_EQ(info.lastWrite, 1700000000);
    EXPECT_EQ(FindNext(handle, info), kNoMoreFiles);
    // An exhausted search keeps giving the same answer and does not start over.
    EXPECT_EQ(FindNext(handle, info), kNoMoreFiles);

    struct Case {
        const char* path;
        std::uint16_t attributes;
    } cases[] = {{"C:\\FORA\\RO.FOR", kAttrReadOnly | kAttrArchive},
                 {"C:\\FORA\\.HIDDEN.FOR", kAttrHidden | kAttrArchive},
                 {"C:\\FORA\\SUB.FOR", kAttrDirectory},
                 {"C:\\FORA\\PIPE.FOR", kAttrSystem}};
    for (const auto& test : cases) {
        ASSERT_EQ(QueryPathInfo(test.path, info), kOk) << test.path;
        EXPECT_EQ(info.attributes, test.attributes) << test.path;
    }
}

// Nothing matching in an existing directory is kNoMoreFiles. A directory that does not exist, or
// is really a file as with NOTES.TXT, is kPathNotFound.
TEST_F(FindFixture, NothingFoundAndBadDirectories) {
    Rc rc = kOk;
    EXPECT_TRUE(FindAll("C:\\FORA\\*.XYZ", kAttrNormal, rc).empty());
    EXPECT_EQ(rc, kNoMoreFiles);
    FindAll("C:\\NODIR\\*.*", kAttrNormal, rc);
    EXPECT_EQ(rc, kPathNotFound);
    FindAll("C:\\FORA\\NOTES.TXT\\*.*", kAttrNormal, rc);
    EXPECT_EQ(rc, kPathNotFound);
    FindAll("Q:\\*.*", kAttrNormal, rc);
    EXPECT_EQ(rc, kInvalidDrive);
    FindAll("N:\\*.*", kAttrNormal, rc);
    EXPECT_EQ(rc, kNotReady);
    FindHandle never;
    FileInfo info;
    // A handle that never went through FindFirst is invalid, which differs from one whose search
    // has ended.
    EXPECT_EQ(FindNext(never, info), kInvalidHandle);
}

TEST_F(FindFixture, RelativePatternUsesCurrentDirectory) {
    ASSERT_EQ(ChangeDir("C:\\FORA"), kOk);
    Rc rc = kOk;
    EXPECT_EQ(FindAll("*.TXT", kAttrNormal, rc), std::vector<std::string>{"notes.txt"});
    // Without a backslash after the colon the path is relative to the current directory of C:, not
    // to its root.
    EXPECT_EQ(FindAll("C:*.TXT", kAttrNormal, rc), std::vector<std::string>{"notes.txt"});
}

using TypeAttributeTest = ScratchDrives;

TEST_F(TypeAttributeTest, TypeTextIsSetReadAndRemoved) {
    write(c() / "Forum.For", "x");
    // Starts with a text so that the query must overwrite it: a file without a type gives kOk and
    // an empty string, not an error.
    std::string type = "stale";
    ASSERT_EQ(QueryTypeAttribute("C:\\FORUM.FOR", type), kOk);
    EXPECT_EQ(type, "");
    ASSERT_EQ(SetTypeAttribute("C:\\FORUM.FOR", "Plain Text"), kOk);
    ASSERT_EQ(QueryTypeAttribute("c:\\forum.for", type), kOk);
    EXPECT_EQ(type, "Plain Text");
    ASSERT_EQ(SetTypeAttribute("C:\\FORUM.FOR", ""), kOk);
    ASSERT_EQ(QueryTypeAttribute("C:\\FORUM.FOR", type), kOk);
    EXPECT_EQ(type, "");
    // Removing a type that is no longer there succeeds as well.
    EXPECT_EQ(SetTypeAttribute("C:\\FORUM.FOR", ""), kOk);
    EXPECT_EQ(QueryTypeAttribute("C:\\MISSING.FOR", type), kFileNotFound);
    EXPECT_EQ(SetTypeAttribute("C:\\MISSING.FOR", "X"), kFileNotFound);
}

TEST_F(TypeAttributeTest, FileSystemWithoutAttributesGivesNoTypeAndRefusesOne) {
    // Maps P: to /proc, which does not store user attributes. Reading a type there still succeeds
    // with an empty text, so callers need no special case, while setting one is refused with
    // kNotSupported and not silently dropped.
    mapDrives("C=" + c().string() + ";P=/proc");
    std::string type = "stale";
    ASSERT_EQ(QueryTypeAttribute("P:\\VERSION", type), kOk);
    EXPECT_EQ(type, "");
    EXPECT_EQ(SetTypeAttribute("P:\\VERSION", "Plain Text"), kNotSupported);
}
