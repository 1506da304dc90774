/*
 * Plays a host with several terminal sessions that clients drive through HLLAPI calls. Host::Call
 * finds the caller's session and handles the function; keystrokes go through PressKeys and Enter
 * to Execute, which runs the typed command and prints on the session. Slow commands queue a job
 * with Later, and one worker thread runs it when due and prints the result by session letter. One
 * mutex guards sessions, faults, remotes and jobs; it is released around calls to a remote session
 * and around file transfers, which may take long.
 */
#include "standins/hostsim/host_disk.h"
#include "standins/hostsim/host_fora.h"
#include "standins/hostsim/hostsim.h"
#include "standins/hostsim/session.h"
#include "standins/hostsim/text.h"
#include "standins/hostsim/transfer.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace hostsim {
namespace {

// Published HLLAPI return codes the host answers with.
constexpr std::int16_t kOk = 0;
constexpr std::int16_t kNotConnected = 1;   // also: unknown session
constexpr std::int16_t kParameterError = 2; // also: a length out of range
constexpr std::int16_t kPositionError = 7;  // a position outside the presentation space
constexpr std::int16_t kSessionInUse = 11;
constexpr std::int16_t kNotFound = 24;
constexpr std::int16_t kUnsupported = 1;

// Longest keystroke string one Send Key takes.
constexpr std::int16_t kMaxKeystrokes = 255;
constexpr std::size_t kSessionEntrySize = 12;
constexpr std::size_t kLongNameSize = 8;

// A Quarnet menu takes a command after the word CMD.
constexpr std::string_view kCmdPrefix = "CMD";

// The word must stand alone or be followed by white space, in upper or lower case: "cmd main"
// matches and "CMDMAIN" does not.
bool HasCmdPrefix(std::string_view command) {
    return Upper(command.substr(0, kCmdPrefix.size())) == kCmdPrefix &&
           (command.size() == kCmdPrefix.size() ||
            kWhiteSpace.find(command[kCmdPrefix.size()]) != std::string_view::npos);
}

// Puts one blank between words whatever stood there before; a `from` past the end gives an empty
// string.
std::string Join(const std::vector<std::string>& words, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < words.size(); ++i) {
        out += (out.empty() ? "" : " ") + words[i];
    }
    return out;
}

} // namespace

// The order of the members matters: disk and fora are built from config, so config has to be
// declared before them.
struct Host::State {
    HostConfig config;
    HostDisk disk;
    HostFora fora;
    mutable std::mutex lock;
    // Shared by the worker, which waits for jobs, and WaitIdle, which waits for their end. That is
    // why it is signalled with notify_all: notify_one could wake the wrong waiter.
    mutable std::condition_variable changed;
    std::vector<Session> sessions;
    Faults faults;
    std::function<bool(ClientId)> clientEnded;
    // The key has to match spec.letter exactly, because RemoteOf looks it up without changing
    // case.
    std::map<char, std::shared_ptr<RemoteSession>> remotes;

    struct Job {
        std::chrono::steady_clock::time_point due;
        std::function<void()> work; // runs under the lock
    };
    std::vector<Job> jobs;
    bool stopping = false;
    std::thread worker;

    explicit State(HostConfig c)
        : config(std::move(c)), disk(config.diskDirectory), fora(config.foraDirectory) {
        if (config.sessions.empty()) {
            config.sessions.push_back({'A', 'H', "HOSTA", HostKind::Qz});
        }
        for (const SessionSpec& spec : config.sessions) {
            // Each session is drawn before the worker starts, so its screen is ready for the first
            // call.
            sessions.emplace_back(spec);
            sessions.back().Draw(faults);
        }
        worker = std::thread([this] { RunJobs(); });
    }

    ~State() {
        {
            // The flag is set under the lock so that the worker cannot miss it between its test
            // and its wait. The lock must be free again before join, since the worker needs it to
            // leave its wait. Jobs not yet run are dropped.
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        changed.notify_all();
        worker.join();
    }

    // Holds the lock except while waiting. After every wake the loop looks at the list afresh, so
    // a spurious wake or a newly added earlier job needs no special care.
    void RunJobs() {
        std::unique_lock<std::mutex> guard(lock);
        while (!stopping) {
            if (jobs.empty()) {
                changed.wait(guard);
                continue;
            }
            // The list is kept in order of arrival, not of time. min_element gives the first of
            // equals, so two jobs due at the same moment run in the order they were added.
            auto next = std::min_element(jobs.begin(), jobs.end(),
                                         [](const Job& a, const Job& b) { return a.due < b.due; });
            // The wait lets Later add jobs, which may move the list: wait
            // on a copy of the time, never on the job itself.
            const auto due = next->due;
            if (std::chrono::steady_clock::now() < due) {
                changed.wait_until(guard, due);
                continue;
            }
            // The job leaves the list before it runs, so `next` is not needed again should the
            // work add jobs and move the list. The lock stays held meanwhile, so WaitIdle cannot
            // see the empty list until the job's effects are in place.
            Job job = std::move(*next);
            jobs.erase(next);
            job.work();
            changed.notify_all();
        }
    }

    void Later(int ms, std::function<void()> work) {
        // The caller must hold the lock. The worker is woken because the new job may be due before
        // the one it is waiting for.
        jobs.push_back(
            {std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), std::move(work)});
        changed.notify_all();
    }

    Session* Find(char letter) {
        // Only the wanted letter is made upper case, so the letters in the specs must be upper
        // case already, as ParseSessionSpec makes them.
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        for (Session& s : sessions) {
            if (s.spec.letter == letter) {
                return &s;
            }
        }
        return nullptr;
    }

    // Whether the owner of a session has ended without disconnecting; its
    // sessions are free then.
    bool ReleaseIfEnded(ClientId owner) {
        // Without a check installed every owner counts as still running. The check is called under
        // the lock, so it must not call back into Host, which would lock the same mutex again.
        if (!clientEnded || !clientEnded(owner)) {
            return false;
        }
        for (Session& s : sessions) {
            if (s.owner == owner) {
                s.owner = 0;
            }
        }
        return true;
    }

    // Returns a shared pointer rather than a reference, so the remote session stays alive for a
    // caller that releases the lock, even if SetRemote replaces it meanwhile.
    std::shared_ptr<RemoteSession> RemoteOf(const Session* s) const {
        const auto found = s != nullptr ? remotes.find(s->spec.letter) : remotes.end();
        return found == remotes.end() ? nullptr : found->second;
    }

    // Call gives a client one session at a time, so the first match is the one. An owner of 0
    // marks a free session, so 0 cannot serve as a client's id.
    Session* ConnectedTo(ClientId client) {
        for (Session& s : sessions) {
            if (s.owner == client) {
                return &s;
            }
        }
        return nullptr;
    }

    // Prints on a session by letter (the session object may have moved
    // only if sessions were added, which never happens after start).
    void PrintOn(char letter, std::string_view line) {
        if (Session* s = Find(letter)) {
            s->Print(line);
            s->Draw(faults);
        }
    }

    // ---- keys -----------------------------------------------------------
    void PressKeys(Session& s, std::string_view keys) {
        // An @ and the character after it name a key: "MAIN@E" types four characters and presses
        // Enter, and "@@" types one @. An @ at the very end has no partner and is typed as it is.
        // The screen is drawn once, after the last key.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const char c = keys[i];
            if (c != '@' || i + 1 >= keys.size()) {
                s.Type(c);
                continue;
            }
            switch (keys[++i]) {
            case 'E':
                Enter(s);
                break;
            case 'C':
                s.Clear();
                break;
            case 'D':
                s.Delete();
                break;
            case '3':
                ProgramFunction3(s);
                break;
            case 'y':
                if (s.spec.kind == HostKind::Dial) {
                    s.interrupted = true;
                }
                break;
            case '@':
                s.Type('@');
                break;
            default:
                break; // other keys have no meaning on these screens
            }
        }
        s.Draw(faults);
    }

    void ProgramFunction3(Session& s) {
        if (s.view == View::Bulletin || s.view == View::Link) {
            s.view = View::Main;
            s.output.clear();
        }
    }

    void Enter(Session& s) {
        // The first Enter after an interruption just takes it back and throws away the typed text;
        // the next one runs a command again.
        if (s.interrupted) {
            s.interrupted = false;
            s.ClearInput();
            return;
        }
        // The input is copied before it is cleared, as the command would be lost otherwise.
        std::string command = Trim(s.input);
        s.ClearInput();
        if (s.spec.kind == HostKind::Quarnet && HasCmdPrefix(command)) {
            command = Trim(command.substr(kCmdPrefix.size()));
        }
        // Enter on an empty field, or after CMD alone, leaves the earlier output on the screen.
        if (command.empty()) {
            return;
        }
        s.output.clear();
        s.Print(command);
        Execute(s, command);
    }

    // ---- commands -------------------------------------------------------
    void Execute(Session& s, const std::string& command) {
        // Blanks around each opening parenthesis make it a word of its own, so "QZS RQT
        // CONFER(OPEN" has the same five words as with blanks typed.
        std::string spaced;
        for (char c : command) {
            spaced += c == '(' ? std::string(" ( ") : std::string(1, c);
        }
        const std::vector<std::string> words = Words(Upper(spaced));
        if (words.empty()) {
            return; // white space only: an empty command
        }
        const std::string& verb = words[0];
        if (verb == "MAIN" && s.spec.kind != HostKind::Qz) {
            s.view = View::Main;
            s.output.clear();
        } else if (verb == "QZ" && s.spec.kind == HostKind::Quarnet) {
            s.view = View::Link;
            s.output.clear();
            s.Print("Linked to the QZ host.");
        } else if (words.size() == 4 && verb == "QK" && words[1] == "SET" && words[2] == "MSG" &&
                   (words[3] == "ON" || words[3] == "OFF")) {
            s.messagesOn = words[3] == "ON";
            s.Print("Ready;");
        } else if (words.size() == 5 && verb == "QZS" && words[1] == "RQT" &&
                   words[2] == "CONFER" && words[3] == "(" &&
                   (words[4] == "OPEN" || words[4] == "CLOSE")) {
            s.conferenceOpen = words[4] == "OPEN";
            s.Print(s.conferenceOpen ? "Conference tool open." : "Conference tool closed.");
        } else if (verb == "KONFEX") {
            // Split again from the command as typed, since `words` is in upper case and the
            // modification words have to keep their case.
            Konfex(s, Words(command));
        } else if (verb == "RQTLSTUP") {
            ListUpdates(s, words);
        } else if (verb == "RQTGETDL") {
            // Enter has trimmed the command, so the verb starts at 0 and cutting off its length
            // leaves the forum line with its own case and spacing.
            GetDelta(s, Trim(command.substr(std::strlen("RQTGETDL"))));
        } else {
            s.Print("Unknown command: " + verb);
        }
    }

    // A request KONFEX does not take: the reason, and that it was refused.
    static void Refuse(Session& s, const std::string& reason) {
        s.Print("KONFEX: " + reason + "; request refused.");
    }

    // KONFEX SENDTO w1 w2 w3 APPEND forum [modification words]
    void Konfex(Session& s, const std::vector<std::string>& words) {
        // In KONFEX SENDTO N C O APPEND F the word APPEND is found at 5, the forum at 6, and the
        // modification words start at 7. The first APPEND counts, so a later one belongs to the
        // modification words. One found at 2 has nothing between it and SENDTO and is refused
        // below.
        std::size_t appendAt = 0;
        for (std::size_t i = 2; i < words.size(); ++i) {
            if (Upper(words[i]) == "APPEND") {
                appendAt = i;
                break;
            }
        }
        if (words.size() < 2 || Upper(words[1]) != "SENDTO" || appendAt < 3 ||
            appendAt + 1 >= words.size()) {
            Refuse(s, "use KONFEX SENDTO node conference owner APPEND forum");
            return;
        }
        if (s.spec.kind == HostKind::Dial && !s.conferenceOpen) {
            Refuse(s, "the conference tool is not open");
            return;
        }
        const std::string forumName = Upper(words[appendAt + 1]);
        const std::string modificationWords = Join(words, appendAt + 2);
        ForumFile forum;
        // The name is checked before it is used to look for the forum or to name the upload.
        if (!ValidHostName(forumName) || !fora.Find(forumName, forum)) {
            Refuse(s, "forum " + forumName + " not found on this host");
            return;
        }
        HostFileId upload{forumName, "APPEND", 'A'};
        std::string bytes;
        if (!disk.Read(upload, bytes)) {
            Refuse(s, "file " + forumName + " APPEND A not found");
            return;
        }
        // The request holds its own copy: the upload is used up now, so the
        // poster's next upload under the same name, made while this one is
        // still being posted, is the next request's own.
        disk.Erase(upload);
        const std::string accepted =
            "KONFEX: 1 request for disk " + forumName + " APPEND A accepted.";
        // Jobs keep the letter and copies of their data, not references to this call's variables,
        // which are gone by the time the work runs.
        const char letter = s.spec.letter;
        const int acceptDelay = faults.acceptDelayMs;
        if (acceptDelay > 0) {
            Later(acceptDelay, [this, letter, accepted] { PrintOn(letter, accepted); });
        } else {
            s.Print(accepted);
        }
        // The delay is added to the one before acceptance, so the result follows the accepted
        // line; even with a konfexMs of 0 the order holds, because equal times run in order of
        // arrival.
        Later(acceptDelay + config.konfexMs, [this, forum, bytes, modificationWords, letter] {
            const bool posted =
                fora.Post(forum, HostDisk::Records(bytes), modificationWords, std::time(nullptr),
                          config.userId + " at " + config.nodeName);
            PrintOn(letter, posted ? "KONFEX complete. Append added to forum " + forum.name + "."
                                   : "KONFEX: forum " + forum.name + " could not be written.");
        });
    }

    // RQTLSTUP userid disk
    void ListUpdates(Session& s, const std::vector<std::string>& words) {
        // The user id and disk have to be there, but their values play no part in the result.
        if (words.size() < 3) {
            s.Print("RQTLSTUP: use RQTLSTUP userid disk");
            return;
        }
        s.Print("RQTLSTUP: collecting the state of every forum...");
        if (faults.toolNeverCompletes) {
            // No job is queued, so the tool stays at its first line and WaitIdle does not wait for
            // it.
            return;
        }
        const char letter = s.spec.letter;
        Later(config.listMs, [this, letter] {
            std::string lines;
            // The fora are read when the job runs, so appends posted after the command was typed
            // are in the list as well.
            const std::vector<ForumFile> all = fora.List();
            for (const ForumFile& forum : all) {
                lines += fora.StateLine(forum) + "\n";
            }
            if (!disk.Write({"LASTAPPD", "NOW", 'A'}, lines)) {
                PrintOn(letter, "RQTLSTUP: LASTAPPD NOW A could not be written.");
                return;
            }
            PrintOn(letter, "LASTAPPD NOW A written: " + std::to_string(all.size()) + " fora.");
            PrintOn(letter, "RQTLSTUP complete.");
        });
    }

    // RQTGETDL forum-line
    void GetDelta(Session& s, const std::string& forumLine) {
        const std::vector<std::string> words = Words(forumLine);
        if (words.empty()) {
            s.Print("RQTGETDL: use RQTGETDL forum-line");
            return;
        }
        s.Print("RQTGETDL: preparing the delta of " + Upper(words[0]) + "...");
        if (faults.toolNeverCompletes) {
            return;
        }
        const char letter = s.spec.letter;
        Later(config.deltaMs, [this, letter, forumLine, name = Upper(words[0])] {
            const HostFileId deltaName{"FORUM", "DELTA", 'A'};
            ForumFile forum;
            if (!ValidHostName(name) || !fora.Find(name, forum)) {
                // A blank line stands where the name of the delta file would be. The tool still
                // reports that it is complete, so a caller waiting for that word does not hang.
                disk.Write(deltaName, "\n");
                PrintOn(letter, "RQTGETDL: forum " + name + " not found.");
                PrintOn(letter, "RQTGETDL complete. Nothing was prepared.");
                return;
            }
            const ForumDelta delta = fora.Delta(forum, forumLine);
            // A whole forum goes out under its own type word and a partial delta with U in front.
            // Types are cut to 8 characters, so a type word ABCDEFGH becomes UABCDEFG.
            HostFileId file{forum.name, delta.whole ? forum.typeWord : "U" + forum.typeWord, 'A'};
            if (file.type.size() > 8) {
                file.type.resize(8);
            }
            disk.Write(file, delta.text);
            const std::string fileName = file.name + " " + file.type + " A";
            if (config.deltaNameOnScreen) {
                PrintOn(letter, "RQTGETDL complete. RC= 0 DELTA " + fileName);
            } else {
                disk.Write(deltaName, fileName + "\n");
                PrintOn(letter, "RQTGETDL complete. Delta named in FORUM DELTA A.");
            }
        });
    }

    // ---- file transfer --------------------------------------------------
    std::int16_t Transfer(std::uint16_t function, std::string_view parameter,
                          std::unique_lock<std::mutex>& guard) {
        // The guard must be locked on entry and is locked again on every return, although it is
        // released in between. The session pointer is not used after the release.
        TransferRequest request;
        if (!ParseTransfer(parameter, request)) {
            return kTransferParameterError;
        }
        Session* s = Find(request.session);
        if (s == nullptr || !s->isHost()) {
            return kTransferSessionUnknown;
        }
        if (const std::shared_ptr<RemoteSession> remote = RemoteOf(s)) {
            guard.unlock();
            // The remote call takes a buffer it may change, so the parameter is copied first.
            std::string text(parameter);
            std::int16_t length = static_cast<std::int16_t>(text.size());
            std::int16_t rc = 0;
            remote->Call(function, reinterpret_cast<unsigned char*>(text.data()), text.size(),
                         length, rc);
            guard.lock();
            return rc;
        }
        const int extra = config.transferMs;
        // The delay and the file work run without the lock, so other clients and the worker can go
        // on during a long transfer.
        guard.unlock();
        if (extra > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(extra));
        }
        const std::int16_t rc =
            function == kSendFile ? SendFile(disk, request) : ReceiveFile(disk, request);
        guard.lock();
        return rc;
    }
};

Host::Host(HostConfig config) : state_(std::make_unique<State>(std::move(config))) {}
// Defined here because the unique_ptr needs the complete State to destroy it.
Host::~Host() = default;

const HostConfig& Host::config() const {
    // Read without the lock, which works because the configuration does not change after
    // construction. It includes the default session added when none was given.
    return state_->config;
}

std::size_t Host::Call(ClientId client, std::uint16_t function, unsigned char* data,
                       std::size_t capacity, std::int16_t& length, std::int16_t& rc) {
    // Returns how many bytes of `data` the caller gets back, which is 0 for most functions.
    // `length` and `rc` carry values both ways; on a copy, for example, `rc` comes in as the start
    // position.
    State& st = *state_;
    std::unique_lock<std::mutex> guard(st.lock);
    const auto text = [&](std::int16_t n) {
        // A negative length gives an empty text, and one beyond the buffer is cut to what is
        // there.
        const std::size_t size = std::min<std::size_t>(n > 0 ? n : 0, capacity);
        return std::string(reinterpret_cast<const char*>(data), size);
    };
    Session* connected = st.ConnectedTo(client);
    if (const std::shared_ptr<RemoteSession> remote = st.RemoteOf(connected)) {
        // These four go to the remote session whole. Connecting, disconnecting and transfers stay
        // here, because they depend on the owners and letters kept in State.
        if (function == kSendKey || function == kWait || function == kSearch ||
            function == kCopyPresentationSpace) {
            guard.unlock();
            return remote->Call(function, data, capacity, length, rc);
        }
    }
    switch (function) {
    case kConnect: {
        Session* s = capacity > 0 ? st.Find(static_cast<char>(data[0])) : nullptr;
        if (s == nullptr) {
            rc = kNotConnected;
        } else if (st.faults.sessionInUse > 0) {
            // Counts down per refused connect: with 2, two attempts on known sessions fail and the
            // third goes on to the owner check.
            --st.faults.sessionInUse;
            rc = kSessionInUse;
        } else if (s->owner != 0 && s->owner != client && !st.ReleaseIfEnded(s->owner)) {
            // Reached when another client holds the session and is not known to have ended. If it
            // has ended, ReleaseIfEnded has freed its sessions and the connect goes on.
            rc = kSessionInUse;
        } else {
            if (connected != nullptr && connected != s) {
                // Moving to another session gives up the earlier one, which keeps to one session
                // per client. Connecting again to the same one is allowed.
                connected->owner = 0;
            }
            // The session is taken before the remote connects, so that no other client can get it
            // while the lock is released.
            s->owner = client;
            rc = st.faults.connectRc;
            if (const std::shared_ptr<RemoteSession> remote = st.RemoteOf(s)) {
                guard.unlock();
                const std::int16_t up = remote->Connect();
                guard.lock();
                if (up != kOk) {
                    // While the lock was free the session may have gone to another client, so it
                    // is given up only if this client still holds it.
                    if (s->owner == client) {
                        s->owner = 0;
                    }
                    rc = up;
                }
            }
        }
        return 0;
    }
    case kDisconnect:
        if (connected != nullptr) {
            connected->owner = 0;
        }
        rc = connected != nullptr ? kOk : kNotConnected;
        return 0;
    case kSendKey:
        if (connected == nullptr) {
            rc = kNotConnected;
        } else if (length <= 0 || length > kMaxKeystrokes) {
            rc = kParameterError;
        } else if (st.faults.busyKeys > 0) {
            // Each refused call uses up one, and its keys are not typed.
            --st.faults.busyKeys;
            rc = st.faults.busyRc;
        } else if (!st.faults.refuseEnterOn.empty() &&
                   text(length).find("@E") != std::string::npos &&
                   connected->input.find(st.faults.refuseEnterOn) != std::string::npos) {
            // The field is examined as it was before this call: text typed in one call and entered
            // in the next is refused, while the same text sent together with its @E is not in the
            // field yet. This fault does not count down.
            rc = st.faults.busyRc;
        } else {
            st.PressKeys(*connected, text(length));
            rc = kOk;
        }
        return 0;
    case kWait:
        rc = connected != nullptr ? kOk : kNotConnected;
        return 0;
    case kSearch: {
        if (connected == nullptr) {
            rc = kNotConnected;
            return 0;
        }
        // The length is how much of the buffer is the wanted text; the comparison is exact,
        // including case.
        const std::string wanted = text(length);
        if (wanted.empty()) {
            rc = kParameterError;
            return 0;
        }
        const std::string_view screen(connected->screen.data(), kScreenSize);
        const std::size_t at = screen.find(wanted);
        if (at == std::string_view::npos) {
            rc = kNotFound;
        } else {
            // Positions count from 1, so a match at the very start gives 1. When nothing is found
            // the length stays as it came.
            length = static_cast<std::int16_t>(at + 1);
            rc = kOk;
        }
        return 0;
    }
    case kCopyPresentationSpace: {
        if (connected == nullptr) {
            rc = kNotConnected;
            return 0;
        }
        if (rc < 1 || rc > kScreenSize) {
            rc = kPositionError;
            return 0;
        }
        if (length <= 0) {
            rc = kParameterError;
            return 0;
        }
        // What lies past the end of the screen is not copied.
        const int start = rc;
        // Starting at the last position leaves room for kScreenSize - (kScreenSize - 1), that is
        // one byte, however much was asked for. The buffer's capacity limits it as well.
        const std::size_t n =
            std::min<std::size_t>({static_cast<std::size_t>(length),
                                   static_cast<std::size_t>(kScreenSize - (start - 1)), capacity});
        std::memcpy(data, connected->screen.data() + start - 1, n);
        rc = kOk;
        return n;
    }
    case kSetSessionParameters: {
        std::string parameters = Upper(text(length));
        std::replace(parameters.begin(), parameters.end(), ',', ' ');
        const std::vector<std::string> words = Words(parameters);
        // The words are checked and not stored. Nine characters leave room for one digit, so
        // TIMEOUT=5 is taken and TIMEOUT=10 refused; a single unknown word refuses the whole list.
        const bool known = !words.empty() && std::all_of(words.begin(), words.end(), [](auto& w) {
            return w.rfind("TIMEOUT=", 0) == 0 && w.size() == 9 &&
                   std::isdigit(static_cast<unsigned char>(w[8]));
        });
        rc = known ? kOk : kParameterError;
        return 0;
    }
    case kQuerySessions: {
        // Two sessions need 24 bytes. Both the declared length and the real capacity must hold
        // them, since the entries are written straight into the buffer.
        const std::size_t needed = st.sessions.size() * kSessionEntrySize;
        if (length < 0 || static_cast<std::size_t>(length) < needed || capacity < needed) {
            rc = kParameterError;
            return 0;
        }
        std::size_t at = 0;
        for (const Session& s : st.sessions) {
            unsigned char* entry = data + at;
            // Blanks first, so a short name is padded. The letter is at 0, the name at 1 to 8, the
            // type at 9 and the screen size at 10 and 11, low byte first.
            std::memset(entry, ' ', kSessionEntrySize);
            entry[0] = static_cast<unsigned char>(s.spec.letter);
            const std::string& name = s.spec.longName;
            std::memcpy(entry + 1, name.data(), std::min(name.size(), kLongNameSize));
            entry[9] = static_cast<unsigned char>(s.spec.type);
            entry[10] = static_cast<unsigned char>(kScreenSize & 0xFF);
            entry[11] = static_cast<unsigned char>(kScreenSize >> 8);
            at += kSessionEntrySize;
        }
        // The length comes back as the number of sessions, while the function's return value is
        // the number of bytes.
        length = static_cast<std::int16_t>(st.sessions.size());
        rc = kOk;
        return at;
    }
    case kSendFile:
    case kReceiveFile:
        rc = st.Transfer(function, text(length), guard);
        return 0;
    default:
        rc = kUnsupported;
        return 0;
    }
}

bool Host::SetInputField(ClientId client, std::string_view text) {
    std::lock_guard<std::mutex> guard(state_->lock);
    Session* s = state_->ConnectedTo(client);
    if (s == nullptr) {
        return false;
    }
    s->ClearInput();
    // Characters are typed one by one, so an @ is plain text here and presses no key. Text beyond
    // the field's length is dropped.
    for (char c : text.substr(0, kInputLength)) {
        s->Type(c);
    }
    s->Draw(state_->faults);
    return true;
}

bool Host::PrintLine(ClientId client, std::string_view line) {
    std::lock_guard<std::mutex> guard(state_->lock);
    Session* s = state_->ConnectedTo(client);
    if (s == nullptr) {
        return false;
    }
    s->Print(line);
    s->Draw(state_->faults);
    return true;
}

void Host::ClientGone(ClientId client) {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (Session* s = state_->ConnectedTo(client)) {
        // Jobs the client started still run and print, as they go by the session's letter and not
        // by its owner.
        s->owner = 0;
    }
}

void Host::SetClientEndedCheck(std::function<bool(ClientId)> hasEnded) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->clientEnded = std::move(hasEnded);
}

void Host::SetRemote(char letter, std::shared_ptr<RemoteSession> remote) {
    std::lock_guard<std::mutex> guard(state_->lock);
    // A null pointer makes the session a local one again, since RemoteOf then returns nothing.
    state_->remotes[letter] = std::move(remote);
}

std::string Host::Screen(char letter) const {
    std::unique_lock<std::mutex> guard(state_->lock);
    Session* s = state_->Find(letter);
    if (const std::shared_ptr<RemoteSession> remote = state_->RemoteOf(s)) {
        // The remote's screen is fetched without the lock, so a slow answer does not hold up the
        // other sessions.
        guard.unlock();
        return remote->Screen();
    }
    return s == nullptr ? std::string() : std::string(s->screen.data(), kScreenSize);
}

std::vector<char> Host::SessionLetters() const {
    std::vector<char> letters;
    for (const SessionSpec& spec : state_->config.sessions) {
        letters.push_back(spec.letter);
    }
    return letters;
}

void Host::SetFaults(const Faults& faults) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->faults = faults;
    // Drawing takes the faults into account, so all screens are renewed at once instead of at
    // their next key.
    for (Session& s : state_->sessions) {
        s.Draw(faults);
    }
}

Faults Host::GetFaults() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    // The counters for busy keys and sessions in use show what is left, not what was set.
    return state_->faults;
}

bool Host::WaitIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(state_->lock);
    // Returns false if jobs remain when the time is up. The wait releases the lock, which the
    // worker needs to finish them.
    return state_->changed.wait_for(guard, timeout, [this] { return state_->jobs.empty(); });
}

bool ParseSessionSpec(const std::string& text, SessionSpec& spec) {
    if (text.size() < 3 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    // "b:quarnet" gives letter B, type H and name HOSTB; "p:other" gives type P and name PRINTP.
    // An unknown kind returns false after these fields have been filled, so the spec is to be used
    // only on true.
    spec.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const std::string kind = Upper(text.substr(2));
    spec.type = 'H';
    spec.longName = std::string("HOST") + spec.letter;
    if (kind == "QZ") {
        spec.kind = HostKind::Qz;
    } else if (kind == "QUARNET" || kind == "QUARNETTC") {
        spec.kind = HostKind::Quarnet;
    } else if (kind == "DIALQRN") {
        spec.kind = HostKind::Dial;
    } else if (kind == "OTHER") {
        spec.type = 'P';
        spec.longName = std::string("PRINT") + spec.letter;
    } else {
        return false;
    }
    return true;
}

} // namespace hostsim
