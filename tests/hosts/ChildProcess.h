#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zu::test
{
// A program in a child process, with extra environment variables of its own (and its output
// dropped when it only chatters), ended (TERM, then KILL) when the test ends, whatever way it ends.
class ChildProcess
{
public:
    explicit ChildProcess (const std::vector<std::string>& arguments, const std::vector<std::pair<std::string, std::string>>& environment = {}, bool dropOutput = false)
    {
        std::vector<char*> argv;
        for (const auto& a : arguments)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        child = fork();
        if (child == 0)
        {
            for (const auto& [name, value] : environment)
                setenv (name.c_str(), value.c_str(), 1);
            if (const auto null = dropOutput ? open ("/dev/null", O_WRONLY) : -1; null >= 0)
            {
                dup2 (null, STDOUT_FILENO);
                dup2 (null, STDERR_FILENO);
            }
            execv (argv[0], argv.data());
            _exit (127);
        }
    }

    ~ChildProcess() { stop (std::chrono::seconds (5)); }

    // Asks the program to end (a JUCE program quits cleanly on SIGINT) and waits that long before
    // killing it.
    void stop (std::chrono::milliseconds grace, int signal = SIGTERM)
    {
        if (child <= 0 || hasEnded())
            return;
        kill (child, signal);
        const auto end = std::chrono::steady_clock::now() + grace;
        while (! hasEnded() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        if (! hasEnded())
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            ended = true;
        }
    }

    bool started() const { return child > 0; }
    pid_t processId() const { return child; }
    bool exited() { return started() && hasEnded(); }

private:
    bool hasEnded()
    {
        if (! ended)
            ended = waitpid (child, &status, WNOHANG) == child;
        return ended;
    }

    pid_t child = -1;
    int status = 0;
    bool ended = false;
};
} // namespace zu::test
