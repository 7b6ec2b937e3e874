/*
 * Runs a child program that reads its standard input from a pipe and sends its output and errors
 * to a log file, once with Win32 calls and once with POSIX ones. start() returns an empty string
 * on success and keeps the pipe's write end and the process; write() then feeds the pipe, blocking
 * while it is full. finish() closes the pipe before it waits, since a child that reads to the end
 * of its input would otherwise not exit. start() overwrites both handles, so finish() or kill()
 * must come before another start().
 */
#include "PipedProcess.h"

#include <cstring>

#if defined(_WIN32)

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace
{
std::wstring wide (const std::string& utf8)
{
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty())
        return {};

    // The first call only measures. The explicit size keeps a terminator out of the count.
    const auto length = MultiByteToWideChar (CP_UTF8, 0, utf8.data(), (int) utf8.size(), nullptr, 0);
    std::wstring result ((size_t) length, L'\0');
    MultiByteToWideChar (CP_UTF8, 0, utf8.data(), (int) utf8.size(), result.data(), length);
    return result;
}

/** One argument quoted so that CommandLineToArgvW and the C runtime read it back unchanged:
    backslashes double only where they precede a quote. */
std::wstring quoted (const std::wstring& argument)
{
    // An empty argument must still be quoted, or it would vanish from the command line.
    if (! argument.empty() && argument.find_first_of (L" \t\n\v\"") == std::wstring::npos)
        return argument;

    std::wstring result = L"\"";

    // Each pass takes a run of backslashes and the character after it; the loop ends only when a
    // run, possibly of length 0, reaches the end of the argument.
    for (size_t i = 0;; ++i)
    {
        size_t backslashes = 0;

        while (i < argument.size() && argument[i] == L'\\')
        {
            ++backslashes;
            ++i;
        }

        if (i == argument.size())
        {
            // The closing quote follows this run, so it is doubled: one trailing backslash becomes
            // two and the quote still closes.
            result.append (backslashes * 2, L'\\');
            break;
        }

        // One backslash before a quote becomes three: two that read back as one, and one that
        // escapes the quote.
        if (argument[i] == L'"')
            result.append (backslashes * 2 + 1, L'\\');
        else
            result.append (backslashes, L'\\');

        result.push_back (argument[i]);
    }

    return result + L"\"";
}

std::string describe (DWORD code)
{
    char text[512] = {};
    FormatMessageA (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof (text), nullptr);
    std::string result (text);

    // System messages end in a line break, which would split the error text they are built into.
    while (! result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
        result.pop_back();

    return result;
}
} // namespace

std::string PipedProcess::start (const std::vector<std::string>& arguments, const std::string& logFile)
{
    notFound = false;

    SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE readEnd = nullptr, writeEnd = nullptr;

    if (! CreatePipe (&readEnd, &writeEnd, &inheritable, 1 << 20))
        return "cannot make a pipe: " + describe (GetLastError());

    // Only the child's end is inherited; the child holding the write end too would never see
    // the end of its input.
    SetHandleInformation (writeEnd, HANDLE_FLAG_INHERIT, 0);

    const auto log = CreateFileW (wide (logFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);

    if (log == INVALID_HANDLE_VALUE)
    {
        // Read before the CloseHandle calls, which may replace the last error.
        const auto error = describe (GetLastError());
        CloseHandle (readEnd);
        CloseHandle (writeEnd);
        return "cannot create the log " + logFile + ": " + error;
    }

    std::wstring commandLine;

    for (const auto& argument : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted (wide (argument));

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = log;
    startup.hStdError = log;

    PROCESS_INFORMATION info {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. With no
    // application name given, the program is taken from the first argument and searched for.
    const auto started = CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                         nullptr, &startup, &info);
    const auto startError = started ? DWORD (0) : GetLastError();

    // The child has its own copies now. If this process kept the read end, writing after the
    // child's death could block on a full pipe instead of failing.
    CloseHandle (readEnd);
    CloseHandle (log);

    if (! started)
    {
        CloseHandle (writeEnd);
        notFound = startError == ERROR_FILE_NOT_FOUND || startError == ERROR_PATH_NOT_FOUND;
        return describe (startError);
    }

    CloseHandle (info.hThread);
    process = info.hProcess;
    input = writeEnd;
    return {};
}

bool PipedProcess::write (const void* data, size_t size)
{
    auto bytes = static_cast<const char*> (data);

    while (size > 0 && input != nullptr)
    {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB.
        const auto chunk = (DWORD) (size < (1u << 30) ? size : (1u << 30));

        if (! WriteFile (input, bytes, chunk, &written, nullptr))
            return false;

        bytes += written;
        size -= written;
    }

    return size == 0;
}

void PipedProcess::closeInput()
{
    if (input != nullptr)
        CloseHandle (input);

    input = nullptr;
}

PipedProcess::Exit PipedProcess::finish()
{
    closeInput();

    if (process == nullptr)
        return {};

    WaitForSingleObject (process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess (process, &code);
    CloseHandle (process);
    process = nullptr;
    return { true, (int) code };
}

void PipedProcess::kill()
{
    if (process != nullptr)
        TerminateProcess (process, 1);

    finish();
}

#else

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string PipedProcess::start (const std::vector<std::string>& arguments, const std::string& logFile)
{
    notFound = false;

    // argv[0] below would otherwise be the null terminator.
    if (arguments.empty())
        return "no program to start";

    // A child that stops reading would otherwise kill this process with SIGPIPE on the next
    // write; write() reports EPIPE instead. The child gets the default action back below.
    std::signal (SIGPIPE, SIG_IGN);

    int ends[2];

    if (pipe (ends) != 0)
        return std::string ("cannot make a pipe: ") + std::strerror (errno);

    // Close-on-exec on both: the child gets its end as a fresh descriptor 0 (dup2 clears the
    // flag there), and no later child inherits the write end, which would keep the pipe open.
    fcntl (ends[0], F_SETFD, FD_CLOEXEC);
    fcntl (ends[1], F_SETFD, FD_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, ends[0], 0);
    // The actions run in order: descriptor 1 must be the log before 2 is duplicated from it.
    // Sharing one open file, the two also share one offset and do not overwrite each other.
    posix_spawn_file_actions_addopen (&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    // An ignored signal stays ignored across exec, and the set above takes effect only with this
    // flag.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;

    // These pointers borrow the caller's strings, which outlive the spawn call.
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);

    pid_t child = -1;
    // Searches PATH for a bare name, and returns the error number itself rather than setting
    // errno.
    const auto result = posix_spawnp (&child, argv[0], &actions, &attributes, argv.data(), environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    // With the read end still open here, a write after the child's death would not get EPIPE and
    // could block once the pipe filled.
    close (ends[0]);

    if (result != 0)
    {
        close (ends[1]);
        notFound = result == ENOENT;
        return std::strerror (result);
    }

    pid = child;
    input = ends[1];
#if defined(F_SETPIPE_SZ)
    // Room for most of a frame, so that painting the next one overlaps the child's reading.
    fcntl (input, F_SETPIPE_SZ, 1 << 20);
#endif
    return {};
}

bool PipedProcess::write (const void* data, size_t size)
{
    auto bytes = static_cast<const char*> (data);

    while (size > 0 && input >= 0)
    {
        // May take only part of the data, so the loop goes on from where it stopped. The ::
        // selects the system call over this method.
        const auto written = ::write (input, bytes, size);

        if (written < 0)
        {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR)
                continue;

            return false;
        }

        bytes += written;
        size -= (size_t) written;
    }

    return size == 0;
}

void PipedProcess::closeInput()
{
    if (input >= 0)
        close (input);

    // Marks the pipe as closed, so a second call does nothing and write() returns false for any
    // data.
    input = -1;
}

PipedProcess::Exit PipedProcess::finish()
{
    closeInput();

    if (pid < 0)
        return {};

    int status = 0;

    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    // Once reaped, the number may be reused by another process, so a later kill() must not see it.
    pid = -1;

    if (WIFEXITED (status))
        return { true, WEXITSTATUS (status) };

    // For a child ended by a signal the code is the signal's number, and the false tells it from
    // an exit code.
    return { false, WIFSIGNALED (status) ? WTERMSIG (status) : -1 };
}

void PipedProcess::kill()
{
    // The check matters: a pid of -1 would send the signal to every process this one may signal.
    if (pid >= 0)
        ::kill (pid, SIGKILL);

    finish();
}

#endif

// A child still running is killed, not waited for, so call finish() first to let it complete its
// work. After finish() this does nothing.
PipedProcess::~PipedProcess()
{
    kill();
}
