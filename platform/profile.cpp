#include "platform/profile.h"

#include "platform/dosfs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Marks a database as one of our profiles ("TVPF"), so that another
// program's SQLite file is never taken for a profile and changed.
constexpr int kProfileApplicationId = 0x54565046;
constexpr int kSchemaVersion = 1;

// How long a call waits for another process that holds the write lock.
constexpr int kBusyTimeoutMs = 10000;

constexpr char kUserProfileDirectory[] = "talvorn";
constexpr char kUserProfileName[] = "user.prf";

const char* const kCreateSchema = "CREATE TABLE IF NOT EXISTS profile_values ("
                                  " application BLOB NOT NULL,"
                                  " key BLOB NOT NULL,"
                                  " value BLOB NOT NULL,"
                                  " PRIMARY KEY (application, key))";

// Writing keeps the row (and so its rowid) of an existing key, so the
// order of first writes is the rowid order.
const char* const kWriteValue =
    "INSERT INTO profile_values (application, key, value) VALUES (?, ?, ?)"
    " ON CONFLICT (application, key) DO UPDATE SET value = excluded.value";
const char* const kReadValue = "SELECT value FROM profile_values WHERE application = ? AND key = ?";
const char* const kDeleteKey = "DELETE FROM profile_values WHERE application = ? AND key = ?";
const char* const kDeleteApplication = "DELETE FROM profile_values WHERE application = ?";
const char* const kListApplications =
    "SELECT application FROM profile_values GROUP BY application ORDER BY MIN(rowid)";
const char* const kListKeys = "SELECT key FROM profile_values WHERE application = ? ORDER BY rowid";

Rc rcFromSqlite(int result) {
    switch (result & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return kOk;
    case SQLITE_FULL:
        return kDiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return kAccessDenied;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return kSharingViolation;
    case SQLITE_NOMEM:
        return kNotEnoughMemory;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return kOpenFailed;
    default:
        return kWriteFault;
    }
}

bool validName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxProfileNameLength &&
           name.find('\0') == std::string_view::npos;
}

// A prepared statement, finalized when it goes out of scope.
// A zero-length blob is still a value (never NULL).
void bindBlob(sqlite3_stmt* statement, int index, std::string_view bytes) {
    sqlite3_bind_blob(statement, index, bytes.empty() ? "" : bytes.data(),
                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (db != nullptr) {
            result_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return statement_ != nullptr && result_ == SQLITE_OK; }
    int result() const { return result_; }

    void bind(int index, std::string_view bytes) { bindBlob(statement_, index, bytes); }
    void bind(int index, const void* data, std::size_t size) {
        sqlite3_bind_blob(statement_, index, size == 0 ? "" : data, static_cast<int>(size),
                          SQLITE_TRANSIENT);
    }

    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() {
        result_ = sqlite3_step(statement_);
        return result_;
    }

    std::string_view blobColumn(int column) const {
        const void* data = sqlite3_column_blob(statement_, column);
        int size = sqlite3_column_bytes(statement_, column);
        if (data == nullptr || size <= 0) {
            return {};
        }
        return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
    }
    int intColumn(int column) const { return sqlite3_column_int(statement_, column); }

private:
    sqlite3_stmt* statement_ = nullptr;
    int result_ = SQLITE_MISUSE;
};

bool execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int pragmaNumber(sqlite3* db, const char* sql) {
    Statement statement(db, sql);
    if (!statement.ok() || statement.step() != SQLITE_ROW) {
        return -1;
    }
    return statement.intColumn(0);
}

bool journalModeIsWal(sqlite3* db) {
    Statement statement(db, "PRAGMA journal_mode");
    if (!statement.ok() || statement.step() != SQLITE_ROW) {
        return false;
    }
    return statement.blobColumn(0) == "wal";
}

// Checks that the database is empty or one of our profiles and creates the
// table in an empty one, all in one write transaction.
Rc createSchema(sqlite3* db) {
    if (!execute(db, "BEGIN IMMEDIATE")) {
        return rcFromSqlite(sqlite3_errcode(db));
    }
    int applicationId = pragmaNumber(db, "PRAGMA application_id");
    int tableCount = pragmaNumber(db, "SELECT count(*) FROM sqlite_schema");
    bool ours = applicationId == kProfileApplicationId;
    bool empty = applicationId == 0 && tableCount == 0;
    if (applicationId < 0 || tableCount < 0 || (!ours && !empty)) {
        execute(db, "ROLLBACK");
        return kOpenFailed;
    }
    if (empty) {
        // PRAGMA takes no bound parameters; the numbers are our own constants.
        std::string markId = "PRAGMA application_id = " + std::to_string(kProfileApplicationId);
        std::string markVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
        bool created = execute(db, kCreateSchema) && execute(db, markId.c_str()) &&
                       execute(db, markVersion.c_str());
        if (!created) {
            Rc rc = rcFromSqlite(sqlite3_errcode(db));
            execute(db, "ROLLBACK");
            return rc;
        }
    }
    if (!execute(db, "COMMIT")) {
        Rc rc = rcFromSqlite(sqlite3_errcode(db));
        execute(db, "ROLLBACK");
        return rc;
    }
    return kOk;
}

// Makes the database ready for use.  One of our profiles in the write-ahead
// log's journal mode (which the file keeps) is only read; anything else
// is set to that mode and checked (and, when empty, made a profile) in a
// write transaction.  A file that is not a database fails on its first read.
Rc prepareSchema(sqlite3* db) {
    if (pragmaNumber(db, "PRAGMA application_id") == kProfileApplicationId &&
        journalModeIsWal(db)) {
        return kOk;
    }
    if (!execute(db, "PRAGMA journal_mode = WAL")) {
        return kOpenFailed;
    }
    return createSchema(db);
}

// A profile this program creates belongs to its user alone: made here with
// mode 0600 before the database opens it (the database library would use
// the process's umask), its log files then take the same mode.  An existing
// file keeps the mode its user gave it.
void CreatePrivately(const std::string& hostPath) {
    const int fd =
        ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

// Why a host path cannot hold a profile, before SQLite tries it; `exists`
// tells whether the file is there already.
Rc checkHostPath(const std::string& hostPath, bool& exists) {
    exists = false;
    if (hostPath.empty()) {
        return kInvalidName;
    }
    struct stat info {};
    if (stat(hostPath.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return kAccessDenied;
        }
        if (!S_ISREG(info.st_mode)) {
            return kOpenFailed;
        }
        if (access(hostPath.c_str(), R_OK | W_OK) != 0) {
            return kAccessDenied;
        }
        exists = true;
        return kOk;
    }
    if (errno != ENOENT) {
        return RcFromErrno(errno);
    }
    std::string directory = hostPath.substr(0, hostPath.find_last_of('/') + 1);
    if (directory.empty()) {
        directory = ".";
    }
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return kPathNotFound;
    }
    if (access(directory.c_str(), W_OK) != 0) {
        return kAccessDenied;
    }
    return kOk;
}

long leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Collected as a magnitude; a number beyond the range of a long stops at
    // its end, the way strtol does.
    const unsigned long limit = negative ? 0UL - static_cast<unsigned long>(LONG_MIN)
                                         : static_cast<unsigned long>(LONG_MAX);
    unsigned long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<unsigned long>(text[i] - '0');
        if (magnitude > (limit - digit) / 10) {
            return negative ? LONG_MIN : LONG_MAX;
        }
        magnitude = magnitude * 10 + digit;
    }
    return negative ? static_cast<long>(0UL - magnitude) : static_cast<long>(magnitude);
}

// The names a list statement gives, each with its NUL and a final NUL.
std::string nulSeparatedList(Statement& statement) {
    std::string list;
    while (statement.step() == SQLITE_ROW) {
        list += statement.blobColumn(0);
        list += '\0';
    }
    if (!list.empty()) {
        list += '\0';
    }
    return list;
}

} // namespace

struct Profile::State {
    std::mutex mutex;
    sqlite3* db = nullptr;
    std::string hostPath;

    // Reading is what a program does most (a start reads every setting), so
    // the reading statement is prepared once and kept.
    sqlite3_stmt* readStatement = nullptr;

    ~State() {
        sqlite3_finalize(readStatement);
        sqlite3_close_v2(db);
    }

    // The value of a key; false when it is missing.
    bool read(std::string_view application, std::string_view key, std::string* value) {
        if (!validName(application) || !validName(key)) {
            return false;
        }
        std::lock_guard lock(mutex);
        if (readStatement == nullptr &&
            sqlite3_prepare_v3(db, kReadValue, -1, SQLITE_PREPARE_PERSISTENT, &readStatement,
                               nullptr) != SQLITE_OK) {
            sqlite3_finalize(readStatement);
            readStatement = nullptr;
            return false;
        }
        // Reset after every read: a statement left stepped would keep its
        // read transaction open and go on seeing the old values.
        struct ResetAfterRead {
            sqlite3_stmt* statement;
            ~ResetAfterRead() {
                sqlite3_reset(statement);
                sqlite3_clear_bindings(statement);
            }
        } reset{readStatement};
        bindBlob(readStatement, 1, application);
        bindBlob(readStatement, 2, key);
        if (sqlite3_step(readStatement) != SQLITE_ROW) {
            return false;
        }
        if (value != nullptr) {
            const void* data = sqlite3_column_blob(readStatement, 0);
            const int size = sqlite3_column_bytes(readStatement, 0);
            if (data == nullptr || size <= 0)
                value->clear();
            else
                value->assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
        }
        return true;
    }

    // Runs one writing statement (its own transaction).
    Rc write(const char* sql, std::string_view application, const std::string_view* key,
             const void* data, std::size_t size) {
        std::lock_guard lock(mutex);
        Statement statement(db, sql);
        if (!statement.ok()) {
            return rcFromSqlite(statement.result());
        }
        statement.bind(1, application);
        if (key != nullptr) {
            statement.bind(2, *key);
        }
        if (data != nullptr) {
            statement.bind(3, data, size);
        }
        return rcFromSqlite(statement.step());
    }
};

Profile::Profile() = default;
Profile::~Profile() = default;
Profile::Profile(Profile&& other) noexcept = default;
Profile& Profile::operator=(Profile&& other) noexcept = default;

Rc Profile::open(std::string_view dosPath) {
    close();
    std::string hostPath;
    Rc rc = HostPath(dosPath, hostPath);
    if (rc != kOk) {
        return rc;
    }
    return openHostPath(hostPath);
}

Rc Profile::openHostPath(const std::string& hostPath) {
    close();
    bool exists = false;
    Rc rc = checkHostPath(hostPath, exists);
    if (rc != kOk) {
        return rc;
    }
    if (!exists) {
        CreatePrivately(hostPath);
    }
    auto state = std::make_unique<State>();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    int result = sqlite3_open_v2(hostPath.c_str(), &state->db, flags, nullptr);
    if (result != SQLITE_OK) {
        return result == SQLITE_CANTOPEN ? kOpenFailed : rcFromSqlite(result);
    }
    sqlite3_busy_timeout(state->db, kBusyTimeoutMs);
    // FULL: a committed write also survives a power loss, not only a crash.
    if (!execute(state->db, "PRAGMA synchronous = FULL")) {
        return kOpenFailed;
    }
    rc = prepareSchema(state->db);
    if (rc != kOk) {
        return rc;
    }
    state->hostPath = hostPath;
    state_ = std::move(state);
    return kOk;
}

void Profile::close() {
    state_.reset();
}

bool Profile::isOpen() const {
    return state_ != nullptr;
}

const std::string& Profile::hostPath() const {
    static const std::string kNone;
    return state_ ? state_->hostPath : kNone;
}

Rc Profile::writeString(std::string_view application, std::string_view key, const char* value) {
    if (value == nullptr) {
        return deleteKey(application, key);
    }
    return writeString(application, key, std::string_view(value));
}

Rc Profile::writeString(std::string_view application, std::string_view key,
                        std::string_view value) {
    std::string stored(value);
    stored += '\0';
    return writeData(application, key, stored.data(), stored.size());
}

Rc Profile::writeData(std::string_view application, std::string_view key, const void* data,
                      std::size_t size) {
    if (data == nullptr) {
        return deleteKey(application, key);
    }
    if (!state_) {
        return kInvalidHandle;
    }
    if (!validName(application) || !validName(key)) {
        return kInvalidParameter;
    }
    return state_->write(kWriteValue, application, &key, data, size);
}

Rc Profile::writeInt(std::string_view application, std::string_view key, long value) {
    return writeString(application, key, std::to_string(value));
}

Rc Profile::deleteKey(std::string_view application, std::string_view key) {
    if (!state_) {
        return kInvalidHandle;
    }
    if (!validName(application) || !validName(key)) {
        return kInvalidParameter;
    }
    return state_->write(kDeleteKey, application, &key, nullptr, 0);
}

Rc Profile::deleteApplication(std::string_view application) {
    if (!state_) {
        return kInvalidHandle;
    }
    if (!validName(application)) {
        return kInvalidParameter;
    }
    return state_->write(kDeleteApplication, application, nullptr, nullptr, 0);
}

bool Profile::hasKey(std::string_view application, std::string_view key) const {
    return state_ && state_->read(application, key, nullptr);
}

bool Profile::querySize(std::string_view application, std::string_view key,
                        std::size_t& size) const {
    std::string value;
    size = 0;
    if (!state_ || !state_->read(application, key, &value)) {
        return false;
    }
    size = value.size();
    return true;
}

bool Profile::queryString(std::string_view application, std::string_view key,
                          std::string& text) const {
    text.clear();
    if (!state_ || !state_->read(application, key, &text)) {
        return false;
    }
    text.resize(std::strlen(text.c_str()));
    return true;
}

std::size_t Profile::queryString(std::string_view application, std::string_view key,
                                 const char* defaultValue, char* buffer,
                                 std::size_t bufferSize) const {
    if (buffer == nullptr || bufferSize == 0) {
        return 0;
    }
    std::string text;
    if (!queryString(application, key, text)) {
        text = defaultValue != nullptr ? defaultValue : "";
    }
    std::size_t length = std::min(text.size(), bufferSize - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return length + 1;
}

long Profile::queryInt(std::string_view application, std::string_view key,
                       long defaultValue) const {
    std::string text;
    if (!queryString(application, key, text)) {
        return defaultValue;
    }
    return leadingNumber(text);
}

bool Profile::queryData(std::string_view application, std::string_view key,
                        std::vector<unsigned char>& data) const {
    std::string value;
    data.clear();
    if (!state_ || !state_->read(application, key, &value)) {
        return false;
    }
    data.assign(value.begin(), value.end());
    return true;
}

bool Profile::queryData(std::string_view application, std::string_view key, void* buffer,
                        std::size_t& size) const {
    std::string value;
    if (!state_ || !state_->read(application, key, &value)) {
        size = 0;
        return false;
    }
    size = buffer == nullptr ? 0 : std::min(size, value.size());
    if (size > 0) {
        std::memcpy(buffer, value.data(), size);
    }
    return true;
}

std::string Profile::applicationNames() const {
    if (!state_) {
        return {};
    }
    std::lock_guard lock(state_->mutex);
    Statement statement(state_->db, kListApplications);
    if (!statement.ok()) {
        return {};
    }
    return nulSeparatedList(statement);
}

std::string Profile::keyNames(std::string_view application) const {
    if (!state_ || !validName(application)) {
        return {};
    }
    std::lock_guard lock(state_->mutex);
    Statement statement(state_->db, kListKeys);
    if (!statement.ok()) {
        return {};
    }
    statement.bind(1, application);
    return nulSeparatedList(statement);
}

// --- The user profile

namespace {

std::mutex userProfileMutex;

Profile& userProfileObject() {
    static Profile profile;
    return profile;
}

} // namespace

std::string UserProfilePath() {
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::string(home) + "/.config";
    } else {
        base = "/tmp";
    }
    return base + "/" + kUserProfileDirectory + "/" + kUserProfileName;
}

Profile& UserProfile() {
    std::lock_guard lock(userProfileMutex);
    Profile& profile = userProfileObject();
    if (!profile.isOpen()) {
        std::string path = UserProfilePath();
        // Create the directories on the way ($XDG_CONFIG_HOME may be new too).
        for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            mkdir(path.substr(0, slash).c_str(), 0700);
        }
        profile.openHostPath(path);
    }
    return profile;
}

void CloseUserProfile() {
    std::lock_guard lock(userProfileMutex);
    userProfileObject().close();
}

} // namespace platform
