#pragma once
// Starts platform_ipc_child (built beside the test programs) as a second,
// unrelated process and collects its exit code.

#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ipc_test {

inline std::string ChildProgram() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return self.substr(0, self.rfind('/') + 1) + "platform_ipc_child";
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

class Child {
public:
    explicit Child(std::vector<std::string> arguments) {
        const std::string program = ChildProgram();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
    }
    ~Child() {
        if (pid_ > 0) {
            Wait();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // The child's exit code; -1 when it could not start or was killed.
    int Wait() {
        if (pid_ <= 0) {
            return -1;
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The exit code, or -2 (and the child is killed) when it has not ended
    // within `ms`.
    int WaitFor(long ms) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (pid_ > 0 && std::chrono::steady_clock::now() < limit) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Kill();
        return -2;
    }
    // Kills it with SIGKILL, as a crash or `kill -9` would, and reaps it.
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    // Whether it sleeps in a futex wait (as a waiter on a semaphore does)
    // within `ms`.  Where the kernel does not tell what a process waits in,
    // any sleep counts.
    bool SleepsInFutexWithin(long ms) const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        const std::string proc = "/proc/" + std::to_string(pid_);
        while (std::chrono::steady_clock::now() < limit) {
            const std::string waitsIn = ReadAll(proc + "/wchan");
            if (waitsIn.find("futex") != std::string::npos) {
                return true;
            }
            const std::string stat = ReadAll(proc + "/stat");
            const std::size_t end = stat.rfind(')');
            if ((waitsIn.empty() || waitsIn == "0") && end != std::string::npos &&
                end + 2 < stat.size() && stat[end + 2] == 'S') {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
};

// Runs the child to its end; -2 when it did not end within `ms` (it is
// killed then).
inline int RunChildWithin(std::vector<std::string> arguments, long ms) {
    Child child(std::move(arguments));
    return child.WaitFor(ms);
}

// Runs the child to its end.
inline int RunChild(std::vector<std::string> arguments) {
    Child child(std::move(arguments));
    return child.Wait();
}

} // namespace ipc_test
