#pragma once
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace apptest {

// A program started by a test. The destructor ends it (SIGKILL) and reaps it
// if the test did not, so no process outlives its test.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                 const std::string& stdinText = "", const std::string& stdoutFile = "/dev/null",
                 const std::string& stderrFile = "");  // empty: the test's own
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int sig) const;
    // The exit status once the process ends within `limit`; nothing otherwise.
    std::optional<int> waitFor(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Runs a program to its end (bounded) and gives its exit status.
int runProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
               const std::string& stdinText = "");

// What a program printed, and its exit status.
struct ProgramOutput {
    int status = -1;
    std::string out, err;
};
// Runs a program to its end (bounded), capturing its standard output and error.
ProgramOutput runCaptured(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                          const std::string& stdinText = "");

// Resident memory of a process in kilobytes.
long residentKilobytes(pid_t pid);

}  // namespace apptest
