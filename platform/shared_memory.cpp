// Named shared memory ("\SHAREMEM\name"): blocks that belong to their
// creator, and common blocks that live while any process holds them.

#include "platform/ipc.h"

#include "platform/ipc_internal.h"

#include <sys/mman.h>
#include <utility>

namespace platform {

using namespace ipc_detail;

namespace {

// Close undoes what each way in set up, as recorded in creator_ and holder_: Create sets the
// first, OpenOrCreate may set the second, and Open sets neither.
constexpr std::string_view kSharedMemoryPrefix = "\\SHAREMEM\\";
constexpr std::string_view kSharedMemoryKind = "mem";

// Holders of a common block: one slot per process.
constexpr std::uint32_t kHolderSlots = 64;

} // namespace

// Relies on mapping_ starting out as nullptr, because the assignment closes the target before it
// takes anything over.
SharedMemory::SharedMemory(SharedMemory&& other) noexcept {
    *this = std::move(other);
}

// The target gives up its own block first, with its name or holder slot where it has one. The
// source is left with a null mapping_, so its destructor returns from Close at once and cannot
// unmap the block a second time.
SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        Close();
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        creator_ = std::exchange(other.creator_, false);
        holder_ = std::exchange(other.holder_, false);
        objectName_ = std::move(other.objectName_);
        // A moved-from string is valid but its contents are unspecified, so it is emptied
        // explicitly.
        other.objectName_.clear();
        inode_ = std::exchange(other.inode_, 0);
    }
    return *this;
}

SharedMemory::~SharedMemory() {
    Close();
}

Rc SharedMemory::Create(std::string_view name, std::size_t size, SharedMemory& out) {
    // Closing comes before the checks, so out is empty after a failure too, and whatever it held
    // before is gone even when the name is refused.
    out.Close();
    const std::string_view rest = NameBehind(name, kSharedMemoryPrefix);
    if (rest.empty()) {
        return kInvalidName;
    }
    if (size == 0) {
        return kInvalidParameter;
    }
    const std::string fileName = ObjectFileName(kSharedMemoryKind, rest);
    Namespace space;
    if (const Rc rc = space.Enter(Namespace::Use::Create); rc != kOk) {
        return rc;
    }
    MappedObject object;
    const Rc rc = CreateObject(space, fileName, size, kAlreadyExists, object);
    if (rc != kOk) {
        return rc;
    }
    out.Take(object.base, object.length, object.inode, size, space.PathOf(fileName));
    // Makes Close remove the name, even while other processes still have the block mapped.
    out.creator_ = true;
    return kOk;
}

Rc SharedMemory::Open(std::string_view name, SharedMemory& out) {
    out.Close();
    const std::string_view rest = NameBehind(name, kSharedMemoryPrefix);
    if (rest.empty()) {
        return kInvalidName;
    }
    const std::string fileName = ObjectFileName(kSharedMemoryKind, rest);
    Namespace space;
    if (const Rc rc = space.Enter(Namespace::Use::Open); rc != kOk) {
        return rc;
    }
    MappedObject object;
    const Rc rc = OpenObject(space, fileName, kFileNotFound, object);
    if (rc != kOk) {
        return rc;
    }
    // size_ takes the data size from the header, while mappingSize_ keeps the length of the whole
    // mapping, which munmap needs.
    out.Take(object.base, object.length, object.inode, HeaderOf(object)->dataSize,
             space.PathOf(fileName));
    return kOk;
}

// Joins a live block of that name or makes a new common one. A block found may be larger than
// asked for, and size_ then tells its real size: asking for 100 bytes of a 4096-byte block gives
// 4096, asking for 5000 gives kInsufficientBuffer.
Rc SharedMemory::OpenOrCreate(std::string_view name, std::size_t size, SharedMemory& out,
                              bool* created) {
    out.Close();
    if (created != nullptr) {
        *created = false;
    }
    const std::string_view rest = NameBehind(name, kSharedMemoryPrefix);
    if (rest.empty()) {
        return kInvalidName;
    }
    if (size == 0) {
        return kInvalidParameter;
    }
    const std::string fileName = ObjectFileName(kSharedMemoryKind, rest);
    Namespace space;
    if (const Rc rc = space.Enter(Namespace::Use::Create); rc != kOk) {
        return rc;
    }
    MappedObject object;
    const Rc opened = OpenObject(space, fileName, kFileNotFound, object);
    if (opened == kOk && ObjectIsLive(object)) {
        const ObjectHeader* header = HeaderOf(object);
        // A block without shared lifetime takes no holder slot and is used as after Open: closing
        // it leaves the name alone.
        const bool shared = header->sharedLifetime != 0;
        if (header->dataSize < size) {
            Unmap(object);
            return kInsufficientBuffer;
        }
        // out has not taken the mapping yet, so a refusal has to unmap it here.
        if (shared && !AddHolder(object)) {
            Unmap(object);
            return kNotEnoughMemory;
        }
        out.Take(object.base, object.length, object.inode, header->dataSize,
                 space.PathOf(fileName));
        out.holder_ = shared;
        return kOk;
    }
    if (opened != kOk && opened != kFileNotFound) {
        return opened; // refused
    }
    // Missing, or left by processes that all ended (CreateObject removes it).
    Unmap(object);
    const Rc rc = CreateObject(space, fileName, size, kAlreadyExists, object, kHolderSlots);
    if (rc != kOk) {
        return rc;
    }
    AddHolder(object);
    out.Take(object.base, object.length, object.inode, size, space.PathOf(fileName));
    // creator_ stays false: the process that made a common block is a holder like the others, and
    // the block may outlive it.
    out.holder_ = true;
    if (created != nullptr) {
        *created = true;
    }
    return kOk;
}

// Overwrites the fields without releasing anything, so the callers close the object first. It
// leaves creator_ and holder_ to them as well.
void SharedMemory::Take(void* mapping, std::size_t mappingSize, std::uint64_t inode,
                        std::size_t size, const std::string& objectName) {
    const MappedObject object{mapping, mappingSize, static_cast<ino_t>(inode)};
    mapping_ = mapping;
    mappingSize_ = mappingSize;
    data_ = DataOf(object);
    size_ = size;
    objectName_ = objectName;
    inode_ = inode;
}

void SharedMemory::Close() {
    if (mapping_ == nullptr) {
        return;
    }
    if (holder_) {
        Namespace space;
        // Uses the directory stored in objectName_, so the holder is dropped where the block was
        // found.
        if (space.Enter(Namespace::Use::Change, DirectoryOf(objectName_)) == kOk) {
            const MappedObject object{mapping_, mappingSize_, static_cast<ino_t>(inode_)};
            // Our own slot goes before the count, or the last holder would still find itself there
            // and leave the file behind.
            DropHolder(object);
            if (PruneHolders(object) == 0) {
                RemoveFileIn(space.directory(), FileOf(objectName_), static_cast<ino_t>(inode_));
            }
        }
        holder_ = false;
    }
    if (creator_) {
        RemoveObjectName(objectName_, static_cast<ino_t>(inode_));
    }
    // The mapping goes last, because the holder slots are changed through it.
    munmap(mapping_, mappingSize_);
    mapping_ = nullptr;
    mappingSize_ = 0;
    data_ = nullptr;
    size_ = 0;
    creator_ = false;
    objectName_.clear();
}

} // namespace platform
