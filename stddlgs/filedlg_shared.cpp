// The library-wide data every process of the desktop shares: the lock that
// serialises dialog initialisation, the record of the dialog being created,
// and the dialog registry.  It is a common block of named shared memory that
// lives while any process has it open; both locks are fast-safe RAM
// semaphores, which the next requester takes over from an owner that died,
// and registry nodes of processes that ended are dropped, so no process can
// leave the others stuck.

#include "stddlgs/filedlg_internal.h"

#include "platform/ipc.h"

#include <cstring>

namespace stddlgs {

namespace {

constexpr const char* kSharedName = "\\SHAREMEM\\STDDLGS.DAT";
constexpr std::uint32_t kSignature = 0x53444C47; // "GLDS"
constexpr std::size_t kRegistryBytes = 16384;

// A registry node: the dialog window and its instance data, the next node,
// and the process the window belongs to (window handles mean something
// only in their own process).
struct RegistryNode {
    std::uint32_t hwnd;
    std::uint32_t pInstance;
    std::uint32_t next; // index + 1 of the next node, 0 at the end
    std::uint32_t processId;
    std::uint64_t processStart;
};
constexpr std::uint32_t kRegistryNodes = kRegistryBytes / sizeof(RegistryNode);

} // namespace

struct SharedData {
    std::uint32_t signature;
    std::uint32_t reserved;
    alignas(4) platform::FastSafeRamSem fdInitLock;
    alignas(4) platform::FastSafeRamSem registryLock;
    std::uint64_t pPendingRecord; // meaningful to the holder of fdInitLock only
    std::uint16_t fInitialising;
    std::uint32_t registryHead; // index + 1 of the newest node, 0 when empty
    std::uint8_t nodeUsed[kRegistryNodes];
    RegistryNode nodes[kRegistryNodes];
};

namespace {

// Makes a semaphore record usable once; every process may find it zero.
void initialiseLock(platform::FastSafeRamSem* sem) {
    std::uint16_t expected = 0;
    __atomic_compare_exchange_n(&sem->cb, &expected, platform::kFastSafeRamSemLength, false,
                                __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// Held for the rest of the process: the block lives while anyone uses it.
platform::SharedMemory& sharedBlock() {
    static platform::SharedMemory block;
    return block;
}

bool processEnded(const RegistryNode& node) {
    return platform::ProcessStartTime(node.processId) != node.processStart;
}

class RegistryLock {
public:
    explicit RegistryLock(SharedData* data) : data_(data) {
        if (data_ == nullptr)
            return;
        // A lock taken over from an owner that died is held all the same.
        const platform::Rc rc = platform::RequestFastSafeRamSem(&data_->registryLock);
        locked_ = rc == platform::kOk || rc == platform::kSemaphoreOwnerDied;
    }
    ~RegistryLock() {
        if (locked_)
            platform::ReleaseFastSafeRamSem(&data_->registryLock);
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    bool locked() const { return locked_; }

private:
    SharedData* data_;
    bool locked_ = false;
};

// Unlinks every node for which drop is true.
template <typename Drop> void unlinkNodes(SharedData& data, Drop drop) {
    std::uint32_t* link = &data.registryHead;
    while (*link != 0 && *link <= kRegistryNodes) {
        const std::uint32_t index = *link - 1;
        RegistryNode& node = data.nodes[index];
        if (drop(node)) {
            *link = node.next;
            data.nodeUsed[index] = 0;
            std::memset(&node, 0, sizeof node);
        } else {
            link = &node.next;
        }
    }
}

} // namespace

SharedData* LibraryData() {
    platform::SharedMemory& block = sharedBlock();
    if (!block.valid() && platform::SharedMemory::OpenOrCreate(kSharedName, sizeof(SharedData),
                                                               block) != platform::kOk)
        return nullptr;
    auto* data = static_cast<SharedData*>(block.data());
    initialiseLock(&data->fdInitLock);
    initialiseLock(&data->registryLock);
    std::uint32_t expected = 0;
    __atomic_compare_exchange_n(&data->signature, &expected, kSignature, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return data;
}

platform::FastSafeRamSem* InitLock() {
    SharedData* data = LibraryData();
    return data == nullptr ? nullptr : &data->fdInitLock;
}

void SetPendingRecord(FILEDIALOGREC* record) {
    if (SharedData* data = LibraryData())
        data->pPendingRecord = reinterpret_cast<std::uintptr_t>(record);
}

FILEDIALOGREC* PendingRecord() {
    SharedData* data = LibraryData();
    return data == nullptr ? nullptr
                           : reinterpret_cast<FILEDIALOGREC*>(
                                 static_cast<std::uintptr_t>(data->pPendingRecord));
}

bool Initialising() {
    SharedData* data = LibraryData();
    return data != nullptr && data->fInitialising != 0;
}

void SetInitialising(bool initialising) {
    if (SharedData* data = LibraryData())
        data->fInitialising = initialising ? 1 : 0;
}

bool RegisterDialog(winsys::Window dialog, std::uint32_t instance) {
    SharedData* data = LibraryData();
    RegistryLock lock(data);
    if (!lock.locked())
        return false;
    unlinkNodes(*data, processEnded);
    // A process killed between marking a node and linking it (or between
    // unlinking and freeing it) left a used node outside the list.
    for (std::uint32_t index = 0; index < kRegistryNodes; ++index) {
        if (data->nodeUsed[index] != 0 && processEnded(data->nodes[index]))
            data->nodeUsed[index] = 0;
    }
    for (std::uint32_t index = 0; index < kRegistryNodes; ++index) {
        if (data->nodeUsed[index] != 0)
            continue;
        RegistryNode& node = data->nodes[index];
        node.hwnd = dialog;
        node.pInstance = instance;
        node.processId = platform::ThisProcessId();
        node.processStart = platform::ProcessStartTime(node.processId);
        node.next = data->registryHead;
        data->nodeUsed[index] = 1;
        data->registryHead = index + 1;
        return true;
    }
    return false;
}

void UnregisterDialog(winsys::Window dialog) {
    SharedData* data = LibraryData();
    RegistryLock lock(data);
    if (!lock.locked())
        return;
    const std::uint32_t me = platform::ThisProcessId();
    unlinkNodes(*data, [&](const RegistryNode& node) {
        return (node.hwnd == dialog && node.processId == me) || processEnded(node);
    });
}

int RegisteredDialogs() {
    SharedData* data = LibraryData();
    RegistryLock lock(data);
    if (!lock.locked())
        return 0;
    int count = 0;
    const std::uint32_t me = platform::ThisProcessId();
    for (std::uint32_t link = data->registryHead; link != 0 && link <= kRegistryNodes;
         link = data->nodes[link - 1].next) {
        if (data->nodes[link - 1].processId == me)
            ++count;
    }
    return count;
}

} // namespace stddlgs
