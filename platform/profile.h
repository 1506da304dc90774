#pragma once
// Profiles: the per-user profile and named profile files.
//
// A profile holds applications, each with keys, each key with one value.
// Names are compared byte for byte (the suite upper-cases them itself).
// Values are bytes: a text value is stored with its terminating NUL (the
// suite writes some keys as text and reads them as raw data), so asking for
// the size of a text value or reading it as raw data includes that NUL; raw
// data is stored as given.
// Integers are stored as decimal text.
//
// Every write is its own transaction: a process killed while writing never
// leaves a file that fails to open or that lost earlier keys, and several
// processes may use the same file at the same time.
//
// The user profile is $XDG_CONFIG_HOME/talvorn/user.prf; named profile files
// are opened by DOS path.  A missing file is created on open.
//
// Calls never throw.  A closed Profile answers every query as "missing" and
// refuses writes with kInvalidHandle.  One Profile may be used from several
// threads.

#include "platform/errors.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Longest application or key name accepted.
inline constexpr std::size_t kMaxProfileNameLength = 1024;

class Profile {
public:
    Profile();
    ~Profile();
    Profile(Profile&& other) noexcept;
    Profile& operator=(Profile&& other) noexcept;
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // Opens (creating when missing) the profile file named by a DOS path.
    // kPathNotFound when its directory does not exist, kAccessDenied when it
    // cannot be written, kOpenFailed when it is not a profile file.
    Rc open(std::string_view dosPath);

    // The same for a host path (the user profile and tests use it).
    Rc openHostPath(const std::string& hostPath);

    void close();
    bool isOpen() const;

    // Host path of the open file; empty when closed.
    const std::string& hostPath() const;

    // --- Writing.  kInvalidParameter for an empty name or a name with a NUL
    // in it; kWriteFault (or kDiskFull, kAccessDenied) when the file cannot
    // be written.

    // Writes a text value.  A null value deletes the key.
    Rc writeString(std::string_view application, std::string_view key, const char* value);
    Rc writeString(std::string_view application, std::string_view key, std::string_view value);

    // Writes raw data.  A null data pointer deletes the key.
    Rc writeData(std::string_view application, std::string_view key, const void* data,
                 std::size_t size);

    // Writes an integer as decimal text.
    Rc writeInt(std::string_view application, std::string_view key, long value);

    // Deletes one key (kOk also when it was not there).
    Rc deleteKey(std::string_view application, std::string_view key);

    // Deletes an application with all its keys (kOk also when absent).
    Rc deleteApplication(std::string_view application);

    // --- Reading.

    // True when the key exists.
    bool hasKey(std::string_view application, std::string_view key) const;

    // The size in bytes of a value (a text value counts its NUL); false when
    // the key is missing.
    bool querySize(std::string_view application, std::string_view key, std::size_t& size) const;

    // A text value: the stored bytes up to the first NUL.  False when the
    // key is missing (text is then left empty).
    bool queryString(std::string_view application, std::string_view key, std::string& text) const;

    // Copies a text value, or defaultValue when the key is missing, into a
    // fixed buffer: at most bufferSize - 1 bytes and a NUL.  Returns the
    // number of bytes copied including the NUL (0 when bufferSize is 0).
    // A null defaultValue counts as "".
    std::size_t queryString(std::string_view application, std::string_view key,
                            const char* defaultValue, char* buffer, std::size_t bufferSize) const;

    // An integer value: the leading decimal number of the text (optional
    // sign, then digits; 0 when it starts with neither); defaultValue when
    // the key is missing.
    long queryInt(std::string_view application, std::string_view key, long defaultValue) const;

    // Raw data.  The vector form gives the whole value.  The buffer form
    // copies at most `size` bytes and sets `size` to the number copied; it
    // returns false (size 0) when the key is missing.
    bool queryData(std::string_view application, std::string_view key,
                   std::vector<unsigned char>& data) const;
    bool queryData(std::string_view application, std::string_view key, void* buffer,
                   std::size_t& size) const;

    // All application names, in the order they were first written, each
    // followed by a NUL, and a final NUL (an empty name) after the last one:
    // "A\0B\0\0".  Empty (size 0) when the profile has no application.
    std::string applicationNames() const;

    // The key names of an application in the same form; empty when the
    // application does not exist.
    std::string keyNames(std::string_view application) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Host path of the user profile ($XDG_CONFIG_HOME/talvorn/user.prf, with
// ~/.config when XDG_CONFIG_HOME is unset).
std::string UserProfilePath();

// The process-wide user profile, opened on first use.  When it cannot be
// opened the returned Profile is closed (queries answer "missing").
Profile& UserProfile();

// Closes the process-wide user profile; the next UserProfile() opens it
// again (for a changed XDG_CONFIG_HOME in tests).
void CloseUserProfile();

} // namespace platform
