// Named objects with a header: created, opened, reclaimed from dead creators
// and removed, in the namespace directory.  Shared memory and both kinds of
// named semaphore are such objects.

#include "platform/ipc.h"

#include "platform/ipc_internal.h"

#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::ipc_detail {

namespace {

// The place is worked out from the dataSize in the header, so the object must be mapped and must
// have been created with holder slots. The pointer dies with the mapping.
ProcessStamp* HoldersOf(const MappedObject& object) {
    return reinterpret_cast<ProcessStamp*>(static_cast<char*>(object.base) +
                                           HolderTableOffset(HeaderOf(object)->dataSize));
}

// Maps an open object file whose header is complete.
Rc MapExisting(int fd, MappedObject& object) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return RcFromErrno(errno);
    }
    // A creator that died before its ftruncate leaves a file of length 0. Reading a header beyond
    // the end of the file would raise SIGBUS, so the size is checked before anything is mapped.
    if (static_cast<std::size_t>(info.st_size) < sizeof(ObjectHeader)) {
        return kInvalidData;
    }
    const auto length = static_cast<std::size_t>(info.st_size);
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        return RcFromErrno(errno);
    }
    const auto* header = static_cast<const ObjectHeader*>(base);
    // A file that was stretched but never finished still reads magic 0. The length may exceed
    // MappingLength, because a common block has its holder table behind the data.
    if (header->magic != kObjectMagic || MappingLength(header->dataSize) > length) {
        munmap(base, length);
        return kInvalidData;
    }
    object.base = base;
    object.length = length;
    object.inode = info.st_ino;
    return kOk;
}

// What stands under the name: kOk when it is free now (a leftover of a dead
// creator, or a half-made object, was removed), `existsRc` when a live
// object has it, kAccessDenied when the file there is refused.
Rc ClearLeftover(const Namespace& space, const std::string& fileName, Rc existsRc) {
    int fd = -1;
    Rc rc = OpenFileIn(space.directory(), fileName, fd);
    if (rc == kFileNotFound) {
        return kOk;
    }
    if (rc != kOk) {
        return rc;
    }
    MappedObject object;
    rc = MapExisting(fd, object);
    // The inode is taken from the descriptor, since MapExisting leaves object.inode unset when it
    // answers kInvalidData, and such a file is removed below as well.
    struct stat info {};
    fstat(fd, &info);
    close(fd);
    // An object that cannot be mapped counts as live, so nothing is removed
    // by mistake; one without a complete header was never finished.
    if (rc != kOk && rc != kInvalidData) {
        return existsRc;
    }
    if (rc == kOk) {
        const bool live = ObjectIsLive(object);
        Unmap(object);
        if (live) {
            return existsRc;
        }
    }
    RemoveFileIn(space.directory(), fileName, info.st_ino);
    return kOk;
}

} // namespace

// Without the holder table: 100 bytes of data give 64 + 100 = 164.
std::size_t MappingLength(std::size_t dataSize) {
    return sizeof(ObjectHeader) + dataSize;
}

// The data size is rounded up to a multiple of 16, so the 64-bit start times in the stamps stay
// aligned: 100 bytes become 112, and the table begins at 176.
std::size_t HolderTableOffset(std::size_t dataSize) {
    return sizeof(ObjectHeader) + (dataSize + 15) / 16 * 16;
}

ObjectHeader* HeaderOf(const MappedObject& object) {
    return static_cast<ObjectHeader*>(object.base);
}

void* DataOf(const MappedObject& object) {
    return static_cast<char*>(object.base) + sizeof(ObjectHeader);
}

// Resetting the object makes a second call harmless. Pointers got from HeaderOf or DataOf are
// invalid afterwards.
void Unmap(MappedObject& object) {
    if (object.base != nullptr) {
        munmap(object.base, object.length);
    }
    object = {};
}

std::string_view NameBehind(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size()) {
        return {};
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = name[i];
        if (c == '/') {
            c = '\\';
        }
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != prefix[i]) {
            return {};
        }
    }
    std::string_view rest = name.substr(prefix.size());
    // A NUL inside the name would cut the file name short where it is passed on as a C string.
    if (rest.size() > kMaxIpcName || rest.find('\0') != std::string_view::npos) {
        return {};
    }
    return rest;
}

int PruneHolders(const MappedObject& object) {
    const ObjectHeader* header = HeaderOf(object);
    // Slots that would reach past the mapping are not touched; the block then counts as having no
    // holders.
    if (HolderTableOffset(header->dataSize) + header->holderSlots * sizeof(ProcessStamp) >
        object.length) {
        return 0;
    }
    ProcessStamp* holders = HoldersOf(object);
    int live = 0;
    for (std::uint32_t i = 0; i < header->holderSlots; ++i) {
        if (holders[i].pid == 0) {
            continue;
        }
        if (IsAlive(holders[i])) {
            ++live;
        } else {
            holders[i] = {};
        }
    }
    return live;
}

// Does not look for dead holders, whose slots stay taken until PruneHolders clears them.
bool AddHolder(const MappedObject& object) {
    const ObjectHeader* header = HeaderOf(object);
    ProcessStamp* holders = HoldersOf(object);
    const ProcessStamp me = StampOfThisProcess();
    ProcessStamp* empty = nullptr;
    for (std::uint32_t i = 0; i < header->holderSlots; ++i) {
        if (holders[i].pid == me.pid && holders[i].startTime == me.startTime) {
            ++holders[i].reserved;
            return true;
        }
        // The search goes on after a free slot is found, because this process may already have a
        // slot further back and must not get a second one.
        if (holders[i].pid == 0 && empty == nullptr) {
            empty = &holders[i];
        }
    }
    if (empty == nullptr) {
        return false;
    }
    *empty = me;
    empty->reserved = 1;
    return true;
}

// Undoes one AddHolder: after two of them the count is 2, and only the second drop frees the slot.
// Without a slot of this process nothing changes.
void DropHolder(const MappedObject& object) {
    const ObjectHeader* header = HeaderOf(object);
    ProcessStamp* holders = HoldersOf(object);
    const ProcessStamp me = StampOfThisProcess();
    for (std::uint32_t i = 0; i < header->holderSlots; ++i) {
        if (holders[i].pid == me.pid && holders[i].startTime == me.startTime) {
            if (--holders[i].reserved == 0) {
                holders[i] = {};
            }
            return;
        }
    }
}

// For a common block this also clears the slots of dead holders. The creator does not count by
// itself, so a new block without a holder passes for a leftover once the namespace lock is
// released.
bool ObjectIsLive(const MappedObject& object) {
    const ObjectHeader* header = HeaderOf(object);
    return header->sharedLifetime != 0 ? PruneHolders(object) > 0 : IsAlive(header->creator);
}

Rc CreateObject(const Namespace& space, const std::string& fileName, std::size_t dataSize,
                Rc existsRc, MappedObject& object, std::uint32_t holderSlots) {
    int fd = -1;
    Rc rc = CreateFileIn(space.directory(), fileName, fd);
    if (rc == kFileExists) {
        rc = ClearLeftover(space, fileName, existsRc);
        if (rc != kOk) {
            return rc;
        }
        rc = CreateFileIn(space.directory(), fileName, fd);
    }
    if (rc != kOk) {
        return rc == kFileExists ? existsRc : rc;
    }
    // With 100 bytes and 4 slots this is 176 + 64 = 240; without slots, 164.
    const std::size_t length =
        holderSlots == 0 ? MappingLength(dataSize)
                         : HolderTableOffset(dataSize) + holderSlots * sizeof(ProcessStamp);
    struct stat info {};
    fstat(fd, &info);
    if (ftruncate(fd, static_cast<off_t>(length)) != 0) {
        // The error is read before close, which may change errno.
        rc = errno == EFBIG || errno == EINVAL ? kNotEnoughMemory : RcFromErrno(errno);
        close(fd);
        RemoveFileIn(space.directory(), fileName, info.st_ino);
        return rc;
    }
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (base == MAP_FAILED) {
        RemoveFileIn(space.directory(), fileName, info.st_ino);
        return kNotEnoughMemory;
    }
    auto* header = static_cast<ObjectHeader*>(base);
    header->headerSize = sizeof(ObjectHeader);
    header->dataSize = dataSize;
    header->creator = StampOfThisProcess();
    header->sharedLifetime = holderSlots != 0 ? 1 : 0;
    header->holderSlots = holderSlots;
    // Set after the other fields: until it is there, MapExisting answers kInvalidData and the next
    // creator clears the file away.
    header->magic = kObjectMagic;
    object.base = base;
    object.length = length;
    object.inode = info.st_ino;
    return kOk;
}

Rc OpenObject(const Namespace& space, const std::string& fileName, Rc missingRc,
              MappedObject& object) {
    int fd = -1;
    const Rc rc = OpenFileIn(space.directory(), fileName, fd);
    if (rc != kOk) {
        return rc == kFileNotFound ? missingRc : rc;
    }
    const Rc mapped = MapExisting(fd, object);
    close(fd);
    // An unfinished file looks missing to openers and is left in place; removing it is up to a
    // creator, who holds the lock exclusively.
    return mapped == kInvalidData ? missingRc : mapped;
}

// The caller must not still hold this namespace: the flock taken here belongs to a new open of the
// directory and would wait for the caller's own. If the directory cannot be entered, the name
// stays. Processes that have the object mapped keep their memory after the removal.
void RemoveObjectName(const std::string& objectPath, ino_t inode) {
    Namespace space;
    if (space.Enter(Namespace::Use::Change, DirectoryOf(objectPath)) == kOk) {
        RemoveFileIn(space.directory(), FileOf(objectPath), inode);
    }
}

} // namespace platform::ipc_detail
