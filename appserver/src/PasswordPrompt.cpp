#include "PasswordPrompt.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "Descriptor.h"
#include "FileErrorText.h"

namespace appserver {

namespace {

// Echo off on a terminal for as long as it lives; the terminal's settings
// come back whatever ends the prompt, an error or a signal's exception.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0) throwFileError("leer los ajustes del terminal", "/dev/tty");
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        if (::tcsetattr(fd_, TCSAFLUSH, &quiet) != 0) throwFileError("cambiar los ajustes del terminal", "/dev/tty");
    }
    ~EchoOff() { ::tcsetattr(fd_, TCSAFLUSH, &saved_); }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    termios saved_{};
};

// Ctrl-C (or a SIGTERM, SIGHUP, SIGQUIT) at the prompt would end the
// program with echo still off; instead it ends the prompt with an exception
// and EchoOff puts the terminal back. The signals are blocked for the
// prompt's whole life and let through only while it waits for a key
// (ppoll), so one that comes while a prompt is still being written is kept
// for that wait, not lost before it. When the prompt is over the program's
// own handling comes back first, then the mask: a signal still pending then
// acts as it would have without the prompt, on a terminal already put back.
class InterruptsCancel {
public:
    InterruptsCancel() {
        struct sigaction interrupt {};
        interrupt.sa_handler = [](int) {};
        sigemptyset(&interrupt.sa_mask);
        interrupt.sa_flags = 0;
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int s : signals_) sigaddset(&blocked, s);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &savedMask_);
        for (std::size_t i = 0; i < std::size(signals_); ++i) ::sigaction(signals_[i], &interrupt, &saved_[i]);
        waitMask_ = savedMask_;
        for (int s : signals_) sigdelset(&waitMask_, s);
    }
    ~InterruptsCancel() {
        for (std::size_t i = 0; i < std::size(signals_); ++i) ::sigaction(signals_[i], &saved_[i], nullptr);
        ::pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
    }
    InterruptsCancel(const InterruptsCancel&) = delete;
    InterruptsCancel& operator=(const InterruptsCancel&) = delete;

    // The mask to wait under: the one before the prompt, these signals let through.
    const sigset_t& waitMask() const { return waitMask_; }

private:
    static constexpr int signals_[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction saved_[std::size(signals_)]{};
    sigset_t savedMask_{};
    sigset_t waitMask_{};
};

void writeAll(int fd, const std::string& text) {
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throwFileError("escribir en", "/dev/tty");
}

// Waits for a key with the cancelling signals let through; one of them,
// pending or new, ends the prompt.
void waitForKey(int fd, const InterruptsCancel& cancel) {
    pollfd key{fd, POLLIN, 0};
    if (::ppoll(&key, 1, nullptr, &cancel.waitMask()) >= 0) return;
    if (errno != EINTR) throwFileError("leer de", "/dev/tty");
    (void)!::write(fd, "\n", 1);  // the error goes on a line of its own
    throw std::runtime_error("Contraseña interrumpida; no se cambió nada");
}

std::string readLine(int fd, const InterruptsCancel& cancel) {
    std::string line;
    char c = 0;
    for (;;) {
        waitForKey(fd, cancel);
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0) throwFileError("leer de", "/dev/tty");
        if (n == 0 || c == '\n') break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string ask(int fd, const std::string& prompt, const InterruptsCancel& cancel) {
    writeAll(fd, prompt);
    return readLine(fd, cancel);
}

// Echo goes off before the first prompt is shown and comes back after the
// second answer, so that nothing typed as soon as a prompt appears is echoed
// or lost to a change of the terminal's settings.
std::string askTwice(int fd) {
    InterruptsCancel cancel;  // made first, so the terminal is put back before the signals
    EchoOff quiet(fd);
    const std::string first = ask(fd, "Contraseña: ", cancel);
    const std::string second = ask(fd, "Repita la contraseña: ", cancel);
    if (first != second) throw std::runtime_error("Las contraseñas no coinciden; no se cambió nada");
    return first;
}

}  // namespace

std::string readPassword() {
    if (const char* env = std::getenv("APPSERVER_PASSWORD"); env && *env) return env;
    if (::isatty(STDIN_FILENO)) {
        // The terminal itself, so that the prompt is seen even when standard
        // output goes to a file.
        Descriptor tty(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
        return askTwice(tty.valid() ? tty.get() : STDIN_FILENO);
    }
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace appserver
