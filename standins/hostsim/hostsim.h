#pragma once
// The simulated host: 3270 sessions with the screens, commands, conference
// tools and file transfer the suite drives through HLLAPI, a host disk of
// "FN FT FM" files and a directory of host fora (ordinary forum files).
//
// One Host serves any number of HLLAPI clients (the relay block of the
// terminal stand-in is one client, each socket connection another).  Every
// call takes the host's lock; tools that take time finish on the host's own
// worker thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

inline constexpr int kRows = 24;
inline constexpr int kColumns = 80;
inline constexpr int kScreenSize = kRows * kColumns; // 1 920

enum class HostKind { Qz, Quarnet, Dial };

struct SessionSpec {
    char letter = 'A';
    char type = 'H'; // 'H' host session; anything else is a non-host session
    std::string longName;
    HostKind kind = HostKind::Qz;
};

struct HostConfig {
    std::vector<SessionSpec> sessions; // empty: one QZ host session A
    std::string diskDirectory;         // host disk: files "FN.FT.M"
    std::string foraDirectory;         // host fora: NAME.EXT forum files
    bool deltaNameOnScreen = true;     // RQTGETDL names its delta on the screen
    std::string userId = "TVUSER";     // the user logged on in every session
    std::string nodeName = "QZHOST";   // the host's node, named in header lines
    int konfexMs = 200;                // time KONFEX takes to post an append
    int listMs = 200;                  // time RQTLSTUP takes
    int deltaMs = 200;                 // time RQTGETDL takes
    int transferMs = 0;                // extra time every file transfer takes
};

// Faults a test can switch on while the host runs.
struct Faults {
    int busyKeys = 0;                // the next Send Key calls refused ...
    std::int16_t busyRc = 4;         // ... with this code (4 busy, 5 inhibited)
    int sessionInUse = 0;            // the next Connect calls answer 11
    std::int16_t connectRc = 0;      // code of a successful connect (0 or 4)
    bool toolNeverCompletes = false; // RQTLSTUP and RQTGETDL never finish
    std::string statusText;          // replaces "RUNNING" on QZ screens when set
    std::string refuseEnterOn;       // Enter is refused (busyRc) while the input holds this
    int acceptDelayMs = 0;           // KONFEX shows that it took a request only after this
};

// HLLAPI function numbers the host serves.
enum Function : std::uint16_t {
    kConnect = 1,
    kDisconnect = 2,
    kSendKey = 3,
    kWait = 4,
    kSearch = 6,
    kCopyPresentationSpace = 8,
    kSetSessionParameters = 9,
    kQuerySessions = 10,
    kSendFile = 90,
    kReceiveFile = 91,
};

using ClientId = std::uint32_t;

// A session whose screens come from elsewhere (a real host the terminal
// program reaches).  The host keeps who is connected to it as for its own
// sessions and hands it every other call; it is called without the host's
// lock held, from any thread.
class RemoteSession {
public:
    virtual ~RemoteSession() = default;
    // Brings the session up for a client that has just connected to it:
    // an HLLAPI connect code (0, or an error and the client is not
    // connected).
    virtual std::int16_t Connect() = 0;
    // One HLLAPI call (as Host::Call) on the session.
    virtual std::size_t Call(std::uint16_t function, unsigned char* data, std::size_t capacity,
                             std::int16_t& length, std::int16_t& rc) = 0;
    // The 1 920 characters on its screen; blanks when it shows nothing.
    virtual std::string Screen() = 0;
};

class Host {
public:
    explicit Host(HostConfig config);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // One HLLAPI call of `client`.  `data` holds the request's data string
    // and receives the answer; `capacity` is how many bytes may be written.
    // Returns how many bytes of `data` (from its start) the call wrote.
    std::size_t Call(ClientId client, std::uint16_t function, unsigned char* data,
                     std::size_t capacity, std::int16_t& length, std::int16_t& rc);

    // A terminal's input field as it was typed there: the session `client`
    // is connected to takes it, the cursor after it (false: no session).
    bool SetInputField(ClientId client, std::string_view text);
    // A line of output on the session `client` is connected to (a host
    // program's message).
    bool PrintLine(ClientId client, std::string_view line);

    // A client went away: its connection is dropped.
    void ClientGone(ClientId client);
    // Asked when a connect finds the session connected to another client:
    // whether that client has ended without saying so (its connections are
    // then dropped and the connect goes through).  It runs under the host's
    // lock and must not call the host.
    void SetClientEndedCheck(std::function<bool(ClientId)> hasEnded);

    // Session `letter` (one of the configured ones) is served by `remote`
    // from now on.  Set before any client calls.
    void SetRemote(char letter, std::shared_ptr<RemoteSession> remote);

    // The 1 920 characters on the screen of a session ("" for no session).
    std::string Screen(char letter) const;
    std::vector<char> SessionLetters() const;

    void SetFaults(const Faults& faults);
    Faults GetFaults() const;
    // Waits until no tool is running (for tests); false after `timeout`.
    bool WaitIdle(std::chrono::milliseconds timeout) const;

    const HostConfig& config() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Parses "A:QZ", "B:DIALQRN", "C:QUARNET", "P:OTHER" (a non-host session).
bool ParseSessionSpec(const std::string& text, SessionSpec& spec);

} // namespace hostsim
