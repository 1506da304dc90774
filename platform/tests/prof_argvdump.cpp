// A child program for the process tests.  It prints one line to its
// standard output and one to its standard error, sleeps PROF_SLEEP_MS
// milliseconds when that is set, and writes what it was given to the file
// PROF_ARGV_OUT:
//   pid=<pid>\nsid=<session id>\nstdin=<what fd 0 is>\nargc=<n>\n
// followed by argv[1] .. argv[n-1], each ended by a NUL.  The file is
// written under a temporary name and renamed, so a reader never sees half
// of it.  The exit code is PROF_EXIT_CODE (0 when unset).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    std::printf("console line\n");
    std::fprintf(stderr, "error line\n");
    std::fflush(stdout);

    if (const char* sleepMs = std::getenv("PROF_SLEEP_MS")) {
        usleep(static_cast<useconds_t>(std::atoi(sleepMs)) * 1000);
    }

    if (const char* out = std::getenv("PROF_ARGV_OUT")) {
        char stdinTarget[256] = {};
        ssize_t length = readlink("/proc/self/fd/0", stdinTarget, sizeof stdinTarget - 1);
        if (length < 0) {
            length = 0;
        }
        std::string text = "pid=" + std::to_string(getpid()) +
                           "\nsid=" + std::to_string(getsid(0)) +
                           "\nstdin=" + std::string(stdinTarget, static_cast<std::size_t>(length)) +
                           "\nargc=" + std::to_string(argc) + "\n";
        for (int i = 1; i < argc; ++i) {
            text += argv[i];
            text += '\0';
        }
        std::string temporary = std::string(out) + ".part";
        if (FILE* file = std::fopen(temporary.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
            std::rename(temporary.c_str(), out);
        }
    }

    const char* exitCode = std::getenv("PROF_EXIT_CODE");
    return exitCode != nullptr ? std::atoi(exitCode) : 0;
}
