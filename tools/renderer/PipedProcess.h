#pragma once

#include <cstddef>
#include <string>
#include <vector>

/** A child process started from an argument vector, never through a shell, whose standard
    input is a pipe that this process writes and whose standard output and error go to a log
    file. juce::ChildProcess only reads a child's output, so the renderer feeds its encoder
    through this. POSIX (posix_spawnp) and Windows (CreateProcessW). */
class PipedProcess
{
public:
    PipedProcess() = default;
    ~PipedProcess(); // a child still running is killed and waited for
    PipedProcess (const PipedProcess&) = delete;
    PipedProcess& operator= (const PipedProcess&) = delete;

    /** Starts arguments[0], looked up on the PATH when it names no folder, with its output going
        to logFile (UTF-8 paths and arguments). Returns an error message, or an empty string. */
    std::string start (const std::vector<std::string>& arguments, const std::string& logFile);

    /** Writes all of the bytes; false once the child no longer reads them (it has exited or
        closed its input). */
    bool write (const void* data, size_t size);

    struct Exit
    {
        bool normal = false; // false: killed by a signal, or never started
        int code = -1;       // the exit code, or the signal's number
    };

    /** Closes the child's input, so it sees the end of its data, and waits for it to end. */
    Exit finish();

    /** Ends the child at once and waits for it. */
    void kill();

    /** True when a start found no program of that name. */
    bool wasNotFound() const noexcept { return notFound; }

private:
    void closeInput();

#if defined(_WIN32)
    void* process = nullptr; // HANDLE
    void* input = nullptr;   // HANDLE
#else
    int pid = -1;
    int input = -1;
#endif
    bool notFound = false;
};
