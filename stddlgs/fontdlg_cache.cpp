// The font caches every font dialog of the desktop shares: per device (the
// display, each printer, each memory device by its key) one shareable
// segment holding a 32-bit count and the device's font metrics records.
//
// The cache table is a common block of named shared memory guarded by its
// own fast-safe RAM semaphore, fontCacheLock.  Each cache lists the dialogs
// that hold it (process, its start time and the dialog window); a holder
// whose process ended is dropped, and a cache nobody holds is forgotten, for
// its segment went with its last holder.  So the count of users is the
// number of live holders and can neither fall below zero nor be left high by
// a process that was killed.  Every dialog refills its device's cache under
// the lock at start and takes its own copy of the records then, so no dialog
// reads a cache while another refills it.

#include "stddlgs/fontdlg_internal.h"

#include "platform/ipc.h"
#include "platform/segments.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace stddlgs {

namespace {

constexpr const char* kCacheBlockName = "\\SHAREMEM\\STDFONTS.DAT";
constexpr std::size_t kKeyBytes = 64;
constexpr int kMaxCaches = 16;
constexpr int kMaxHolders = 32;
constexpr std::uint32_t kCountBytes = 4;
constexpr int kMaxCachedFonts = 315; // keeps the segment below 64 KiB

struct Holder {
    std::uint32_t processId;
    std::uint32_t hwnd;
    std::uint64_t processStart;
};

struct CacheEntry {
    char szKey[kKeyBytes];
    std::uint16_t hSegment; // 0: the entry is free
    std::uint16_t reserved;
    Holder holders[kMaxHolders];
};

struct CacheTable {
    alignas(4) platform::FastSafeRamSem fontCacheLock;
    CacheEntry caches[kMaxCaches];
};

// The records this process copied for each of its dialogs, by dialog and
// device (0 display, 1 printer).
std::mutex copiesMutex;
std::map<winsys::Window, std::vector<winsys::FontMetricsRecord>> copies[kDeviceCount];

platform::SharedMemory& cacheBlock() {
    static platform::SharedMemory block;
    return block;
}

CacheTable* cacheTable() {
    platform::SharedMemory& block = cacheBlock();
    if (!block.valid() && platform::SharedMemory::OpenOrCreate(kCacheBlockName, sizeof(CacheTable),
                                                               block) != platform::kOk)
        return nullptr;
    auto* table = static_cast<CacheTable*>(block.data());
    std::uint16_t expected = 0;
    __atomic_compare_exchange_n(&table->fontCacheLock.cb, &expected,
                                platform::kFastSafeRamSemLength, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return table;
}

class CacheLock {
public:
    explicit CacheLock(CacheTable* table) : table_(table) {
        if (table_ == nullptr)
            return;
        // A lock taken over from an owner that died is held all the same.
        const platform::Rc rc = platform::RequestFastSafeRamSem(&table_->fontCacheLock);
        locked_ = rc == platform::kOk || rc == platform::kSemaphoreOwnerDied;
    }
    ~CacheLock() {
        if (locked_)
            platform::ReleaseFastSafeRamSem(&table_->fontCacheLock);
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;
    bool locked() const { return locked_; }

private:
    CacheTable* table_;
    bool locked_ = false;
};

bool liveHolder(const Holder& holder) {
    return holder.processId != 0 &&
           platform::ProcessStartTime(holder.processId) == holder.processStart;
}

int liveHolders(const CacheEntry& entry) {
    int count = 0;
    for (const Holder& holder : entry.holders)
        count += liveHolder(holder) ? 1 : 0;
    return count;
}

bool heldByThisProcess(const CacheEntry& entry) {
    const std::uint32_t me = platform::ThisProcessId();
    for (const Holder& holder : entry.holders) {
        if (holder.processId == me && liveHolder(holder))
            return true;
    }
    return false;
}

// Drops holders that ended and forgets caches no one holds.
void dropDeadHolders(CacheTable& table) {
    for (CacheEntry& entry : table.caches) {
        for (Holder& holder : entry.holders) {
            if (holder.processId != 0 && !liveHolder(holder))
                holder = Holder{};
        }
        if (entry.hSegment != 0 && liveHolders(entry) == 0)
            entry = CacheEntry{};
    }
}

CacheEntry* findCache(CacheTable& table, const std::string& key) {
    for (CacheEntry& entry : table.caches) {
        if (entry.hSegment != 0 && key == entry.szKey)
            return &entry;
    }
    return nullptr;
}

CacheEntry* freeEntry(CacheTable& table) {
    for (CacheEntry& entry : table.caches) {
        if (entry.hSegment == 0)
            return &entry;
    }
    return nullptr;
}

bool addHolder(CacheEntry& entry, winsys::Window dialog) {
    for (Holder& holder : entry.holders) {
        if (holder.processId == 0) {
            holder.processId = platform::ThisProcessId();
            holder.hwnd = dialog;
            holder.processStart = platform::ProcessStartTime(holder.processId);
            return true;
        }
    }
    return false;
}

std::uint32_t segmentBytes(int fonts) {
    const int kept = std::min(fonts, kMaxCachedFonts);
    return kCountBytes + static_cast<std::uint32_t>(kept) * sizeof(winsys::FontMetricsRecord);
}

// Sizes the cache's segment for the device's fonts (a new one when there is
// none yet) and fills it; false when memory or a handle is lacking.
bool refill(CacheEntry& entry, winsys::FontDevice device) {
    const int fonts = winsys::queryDeviceFonts(device, nullptr, 0);
    const std::uint32_t bytes = segmentBytes(fonts);
    if (entry.hSegment == 0) {
        platform::SegmentHandle handle = 0;
        if (platform::AllocSegment(bytes, platform::kSegmentShareable, &handle) != platform::kOk)
            return false;
        entry.hSegment = handle;
    } else if (platform::GetSegment(entry.hSegment) != platform::kOk ||
               platform::ReallocSegment(entry.hSegment, bytes) != platform::kOk) {
        return false;
    }
    auto* base = static_cast<std::uint8_t*>(
        platform::SegmentPointer(platform::MakeFarAddress(entry.hSegment, 0)));
    if (base == nullptr)
        return false;
    auto* records = reinterpret_cast<winsys::FontMetricsRecord*>(base + kCountBytes);
    const int stored =
        std::min(winsys::queryDeviceFonts(device, records, kMaxCachedFonts), kMaxCachedFonts);
    const auto count = static_cast<std::uint32_t>(stored);
    std::memcpy(base, &count, sizeof count);
    return true;
}

std::vector<winsys::FontMetricsRecord> readCache(const CacheEntry& entry) {
    const auto* base = static_cast<const std::uint8_t*>(
        platform::SegmentPointer(platform::MakeFarAddress(entry.hSegment, 0)));
    if (base == nullptr)
        return {};
    std::uint32_t count = 0;
    std::memcpy(&count, base, sizeof count);
    count = std::min<std::uint32_t>(count, kMaxCachedFonts);
    std::vector<winsys::FontMetricsRecord> records(count);
    std::memcpy(records.data(), base + kCountBytes, count * sizeof(winsys::FontMetricsRecord));
    return records;
}

// Under the lock: holds the device's cache for the dialog, refills it and
// copies it for the dialog.
bool holdCache(CacheTable& table, winsys::Window dialog, int which, winsys::FontDevice device) {
    const std::string key = winsys::fontDeviceKey(device);
    if (key.empty() || key.size() >= kKeyBytes)
        return false;
    CacheEntry* entry = findCache(table, key);
    const bool fresh = entry == nullptr;
    if (fresh) {
        entry = freeEntry(table);
        if (entry == nullptr)
            return false;
        std::memcpy(entry->szKey, key.c_str(), key.size() + 1);
    }
    if (!refill(*entry, device) || !addHolder(*entry, dialog)) {
        if (fresh) {
            if (entry->hSegment != 0)
                platform::FreeSegment(entry->hSegment);
            *entry = CacheEntry{};
        } else if (!heldByThisProcess(*entry)) {
            platform::FreeSegment(entry->hSegment); // the access refill gained
        }
        return false;
    }
    std::vector<winsys::FontMetricsRecord> records = readCache(*entry);
    std::lock_guard guard(copiesMutex);
    copies[which][dialog] = std::move(records);
    return true;
}

void releaseHolds(CacheTable& table, winsys::Window dialog) {
    const std::uint32_t me = platform::ThisProcessId();
    for (CacheEntry& entry : table.caches) {
        if (entry.hSegment == 0)
            continue;
        bool held = false;
        for (Holder& holder : entry.holders) {
            if (holder.processId == me && holder.hwnd == dialog) {
                holder = Holder{};
                held = true;
            }
        }
        if (!held)
            continue;
        if (!heldByThisProcess(entry))
            platform::FreeSegment(entry.hSegment);
        if (liveHolders(entry) == 0)
            entry = CacheEntry{};
    }
}

} // namespace

bool HoldFontCaches(winsys::Window dialog, const FONTDIALOGREC& record) {
    CacheTable* table = cacheTable();
    CacheLock lock(table);
    if (!lock.locked())
        return false;
    dropDeadHolders(*table);
    const winsys::FontDevice devices[kDeviceCount] = {record.hpsScreen, record.hpsPrinter};
    for (int which = 0; which < kDeviceCount; ++which) {
        if (devices[which] == 0)
            continue;
        if (!holdCache(*table, dialog, which, devices[which])) {
            releaseHolds(*table, dialog);
            return false;
        }
    }
    return true;
}

void ReleaseFontCaches(winsys::Window dialog) {
    {
        std::lock_guard guard(copiesMutex);
        for (auto& perDevice : copies)
            perDevice.erase(dialog);
    }
    CacheTable* table = cacheTable();
    CacheLock lock(table);
    if (lock.locked())
        releaseHolds(*table, dialog);
}

std::vector<winsys::FontMetricsRecord> DeviceFontsOf(winsys::Window dialog, int which) {
    std::lock_guard guard(copiesMutex);
    const auto found = copies[which].find(dialog);
    return found == copies[which].end() ? std::vector<winsys::FontMetricsRecord>{} : found->second;
}

int FontCacheUsers(const std::string& deviceKey) {
    CacheTable* table = cacheTable();
    CacheLock lock(table);
    if (!lock.locked())
        return 0;
    dropDeadHolders(*table);
    const CacheEntry* entry = findCache(*table, deviceKey);
    return entry == nullptr ? 0 : liveHolders(*entry);
}

} // namespace stddlgs
