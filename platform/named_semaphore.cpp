// What system and event semaphores have in common: a named object holding
// one state word (see Block), created, opened and closed alike.

#include "platform/ipc.h"

#include "platform/ipc_internal.h"

#include <sys/mman.h>
#include <utility>

namespace platform {

using namespace ipc_detail;

namespace {

// The block's path goes to `objectPath`.
Rc CreateBlock(const std::string& fileName, Rc existsRc, Block*& block, std::uint64_t& inode,
               std::string& objectPath) {
    Namespace space;
    if (const Rc rc = space.Enter(Namespace::Use::Create); rc != kOk) {
        return rc;
    }
    MappedObject object;
    const Rc rc = CreateObject(space, fileName, sizeof(Block), existsRc, object);
    if (rc != kOk) {
        return rc;
    }
    block = static_cast<Block*>(DataOf(object)); // zero: clear, never posted
    inode = object.inode;
    objectPath = space.PathOf(fileName);
    return kOk;
}

// Maps an existing object and hands back its block, inode and path. These are set only at the end,
// so a failed open leaves them as they were.
Rc OpenBlock(const std::string& fileName, Block*& block, std::uint64_t& inode,
             std::string& objectPath) {
    Namespace space;
    // Without the namespace no object can be there either, so both cases give the caller the same
    // code.
    if (const Rc rc = space.Enter(Namespace::Use::Open); rc != kOk) {
        return rc == kFileNotFound ? kNotFoundObject : rc;
    }
    MappedObject object;
    const Rc rc = OpenObject(space, fileName, kNotFoundObject, object);
    if (rc != kOk) {
        return rc;
    }
    // The recorded size must be exactly one Block and the mapping long enough for it, or reading
    // the state word could run past the end. A mismatch is unmapped and reported as not found.
    if (HeaderOf(object)->dataSize != sizeof(Block) ||
        object.length < MappingLength(sizeof(Block))) {
        Unmap(object);
        return kNotFoundObject;
    }
    block = static_cast<Block*>(DataOf(object));
    inode = object.inode;
    objectPath = space.PathOf(fileName);
    return kOk;
}

// The header lies directly before the data, so the block pointer alone leads back to the start of
// the mapping.
const ObjectHeader* HeaderOfBlock(const Block* block) {
    return reinterpret_cast<const ObjectHeader*>(reinterpret_cast<const char*>(block) -
                                                 sizeof(ObjectHeader));
}

} // namespace

ProcessStamp ipc_detail::CreatorOf(const Block* block) {
    return HeaderOfBlock(block)->creator;
}

SemaphoreHolder::SemaphoreHolder(SemaphoreHolder&& other) noexcept {
    *this = std::move(other);
}

SemaphoreHolder& SemaphoreHolder::operator=(SemaphoreHolder&& other) noexcept {
    if (this != &other) {
        Close();
        block_ = std::exchange(other.block_, nullptr);
        creator_ = std::exchange(other.creator_, false);
        objectName_ = std::move(other.objectName_);
        other.objectName_.clear();
        inode_ = std::exchange(other.inode_, 0);
    }
    return *this;
}

SemaphoreHolder::~SemaphoreHolder() {
    Close();
}

// Only the creator takes the name away; a holder that opened the object just drops its mapping.
// The reset at the end makes a second Close() do nothing.
void SemaphoreHolder::Close() {
    if (block_ != nullptr) {
        if (creator_) {
            RemoveObjectName(objectName_, static_cast<ino_t>(inode_));
        }
        // munmap needs the start of the mapping, which is the header and not the block.
        munmap(const_cast<ObjectHeader*>(HeaderOfBlock(block_)), MappingLength(sizeof(Block)));
    }
    block_ = nullptr;
    creator_ = false;
    objectName_.clear();
    inode_ = 0;
}

bool SemaphoreHolder::FlagIsUp() const {
    return block_ != nullptr && (LoadState(block_) & kFlagBit) != 0;
}

// A semaphore held before is closed first, even when the new name turns out to be invalid.
Rc SemaphoreHolder::CreateNamed(std::string_view name, std::string_view prefix,
                                std::string_view kind, Rc existsRc) {
    Close();
    const std::string_view rest = NameBehind(name, prefix);
    if (rest.empty()) {
        return kInvalidName;
    }
    const Rc rc = CreateBlock(ObjectFileName(kind, rest), existsRc, block_, inode_, objectName_);
    // The holder owns the name only after success; otherwise Close() could remove an object made
    // by someone else.
    creator_ = rc == kOk;
    return rc;
}

Rc SemaphoreHolder::OpenNamed(std::string_view name, std::string_view prefix,
                              std::string_view kind) {
    Close();
    const std::string_view rest = NameBehind(name, prefix);
    if (rest.empty()) {
        return kInvalidName;
    }
    // creator_ is still false from the Close() above, so closing an opened semaphore leaves the
    // name in place.
    return OpenBlock(ObjectFileName(kind, rest), block_, inode_, objectName_);
}

} // namespace platform
