/*
 * Starts a program with posix_spawn, feeds its standard input through a pipe and polls waitpid
 * until it ends or a time limit passes. waitFor records that the child was reaped, and the
 * destructor reads that flag to decide whether a kill is still due. runProgram and runCaptured
 * build on this: they allow 60 seconds, then throw and leave the kill to the destructor.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace apptest {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                           const std::string& stdinText, const std::string& stdoutFile, const std::string& stderrFile) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Pointers into envText are taken only once it is complete, since a later push_back could move
    // the strings and leave them dangling.
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    // If the child kept the write end open, it would never see the end of its own input.
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!stderrFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // args[0] is taken as a path, with no search in PATH. An error comes back as the return value,
    // not in errno.
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[0]);
    if (rc != 0) {
        close(pipeFds[1]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    if (!stdinText.empty()) (void)!write(pipeFds[1], stdinText.data(), stdinText.size());
    close(pipeFds[1]);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ChildProcess::signal(int sig) const { kill(pid_, sig); }

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            // A death by signal becomes 128 plus its number, so SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // Checked after waitpid, so even a limit of zero polls once.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int runProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& stdinText) {
    ChildProcess p(argv, env, stdinText);
    auto status = p.waitFor(std::chrono::seconds(60));
    if (!status) throw std::runtime_error(argv[0] + " did not finish");
    return *status;
}

ProgramOutput runCaptured(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                          const std::string& stdinText) {
    char outName[] = "/tmp/appserver-out-XXXXXX";
    char errName[] = "/tmp/appserver-err-XXXXXX";
    // mkstemp replaces the X's and creates the file. The child opens it by name, so this
    // descriptor is not needed.
    close(mkstemp(outName));
    close(mkstemp(errName));
    ProgramOutput result;
    {
        ChildProcess p(argv, env, stdinText, outName, errName);
        const auto status = p.waitFor(std::chrono::seconds(60));
        if (!status) throw std::runtime_error(argv[0] + " did not finish");
        result.status = *status;
    }
    const auto slurp = [](const char* name) {
        std::ifstream in(name);
        std::string text{std::istreambuf_iterator<char>(in), {}};
        unlink(name);
        return text;
    };
    result.out = slurp(outName);
    result.err = slurp(errName);
    return result;
}

// A line "VmRSS:   5120 kB" gives 5120, as stol skips the blanks and stops before the unit.
// Without such a line, or without the process, the result is -1.
long residentKilobytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace apptest
