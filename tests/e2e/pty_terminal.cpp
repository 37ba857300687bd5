#include "pty_terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

namespace e2e {

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// In the child, the session leader: starts the rest of the child as a job in
// its own foreground process group, tells its pid through `told_pid`, waits
// for it and ends as it ended. Returns in the job.
void run_as_foreground_job(int told_pid) {
    const pid_t job = ::fork();
    if (job < 0) ::_exit(126);
    if (job == 0) {
        // The job takes the foreground itself, before it runs the command:
        // SIGTTOU held, as a process outside the foreground must.
        ::setpgid(0, 0);
        sigset_t ttou, previous;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, &previous);
        ::tcsetpgrp(0, ::getpid());
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        return;
    }
    ::setpgid(job, job);
    [[maybe_unused]] const ssize_t told = ::write(told_pid, &job, sizeof job);
    int status = 0;
    while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

// In the child: the standard descriptors to close and the terminal type.
void start_as_told(const PtyOptions& options) {
    for (int closed : options.closed_descriptors) ::close(closed);
    if (options.term.empty()) {
        ::unsetenv("TERM");
    } else {
        ::setenv("TERM", options.term.c_str(), 1);
    }
}

std::string proc_file(pid_t process, const char* name) {
    std::string text;
    if (std::FILE* file = std::fopen(("/proc/" + std::to_string(process) + "/" + name).c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

}  // namespace

PtyTerminal::PtyTerminal(const std::vector<std::string>& argv, const PtyOptions& options) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    check(::openpty(&master_, &slave_, nullptr, nullptr, &size) == 0, "openpty");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    int input[2] = {-1, -1};
    if (options.input_from_pipe) check(::pipe2(input, O_CLOEXEC) == 0, "pipe");
    stty_at_start_ = stty();
    int told_pid[2] = {-1, -1};
    check(::pipe2(told_pid, O_CLOEXEC) == 0, "pipe");

    child_ = ::fork();
    check(child_ >= 0, "fork");
    if (child_ == 0) {
        // The child: a new session whose controlling terminal is the slave,
        // on standard input, output and error, as a shell would start it.
        ::setsid();
        const int tty = ::open(::ptsname(master_), O_RDWR);
        if (tty < 0) ::_exit(126);
        ::ioctl(tty, TIOCSCTTY, 0);
        ::dup2(options.input_from_pipe ? input[0] : tty, 0);
        if (!options.output_path.empty()) {
            const int file = ::open(options.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(file, 1);
        } else if (options.output_to_null) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
        } else {
            ::dup2(tty, 1);
        }
        ::dup2(tty, 2);
        if (tty > 2) ::close(tty);
        start_as_told(options);
        // No core files from the tests that end the program with SIGQUIT.
        const struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::signal(SIGHUP, options.hang_up_ignored ? SIG_IGN : SIG_DFL);
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGPIPE, SIGTTOU, SIGTTIN}) ::signal(sig, SIG_DFL);
        if (options.foreground_job) run_as_foreground_job(told_pid[1]);
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (options.input_from_pipe) {
        ::close(input[0]);
        input_ = input[1];
    }
    ::close(told_pid[1]);
    program_ = child_;
    pid_t job = -1;
    if (options.foreground_job && ::read(told_pid[0], &job, sizeof job) == sizeof job) program_ = job;
    ::close(told_pid[0]);

    vterm_ = vterm_new(options.rows, options.columns);
    vterm_set_utf8(vterm_, 1);
    vterm_screen_reset(vterm_obtain_screen(vterm_), 1);
}

PtyTerminal::~PtyTerminal() {
    if (!exited_ && child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (vterm_ != nullptr) vterm_free(vterm_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (input_ >= 0) ::close(input_);
}

void PtyTerminal::type(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(master_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        check(put > 0, "write to the terminal");
        bytes.remove_prefix(static_cast<size_t>(put));
    }
}

void PtyTerminal::render_available(std::chrono::milliseconds wait) {
    if (master_ < 0) {
        ::poll(nullptr, 0, static_cast<int>(wait.count()));
        return;
    }
    struct pollfd ready = {master_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) return;
    written_.append(buffer, static_cast<size_t>(got));
    vterm_input_write(vterm_, buffer, static_cast<size_t>(got));
}

PtyTerminal::Modes PtyTerminal::modes() const {
    // The emulator's answers to keys pressed on it, which nobody sends on:
    // what it had queued (answers to queries) goes first.
    const auto sent = [this](const auto& press) {
        char buffer[256];
        while (vterm_output_read(vterm_, buffer, sizeof buffer) > 0) {
        }
        press();
        const size_t got = vterm_output_read(vterm_, buffer, sizeof buffer);
        return std::string(buffer, got);
    };
    Modes modes;
    modes.application_cursor_keys =
        sent([this] { vterm_keyboard_key(vterm_, VTERM_KEY_UP, VTERM_MOD_NONE); }) == "\x1bOA";
    modes.application_keypad = sent([this] { vterm_keyboard_key(vterm_, VTERM_KEY_KP_0, VTERM_MOD_NONE); }) == "\x1bOp";
    modes.bracketed_paste = !sent([this] {
                                 vterm_keyboard_start_paste(vterm_);
                                 vterm_keyboard_end_paste(vterm_);
                             }).empty();
    return modes;
}

std::ostream& operator<<(std::ostream& os, const PtyTerminal::Modes& modes) {
    return os << "{cursor keys " << (modes.application_cursor_keys ? "application" : "normal") << ", keypad "
              << (modes.application_keypad ? "application" : "numeric") << ", bracketed paste "
              << (modes.bracketed_paste ? "on" : "off") << "}";
}

bool PtyTerminal::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        render_available(std::chrono::milliseconds(20));
        if (!exited_ && ::waitpid(child_, &status_, WNOHANG) == child_) exited_ = true;
    }
}

int PtyTerminal::wait_for_exit(std::chrono::milliseconds limit) {
    if (!wait_until([this] { return exited_; }, limit)) return -1;
    // Render what the program wrote just before it ended.
    for (int i = 0; i < 5; ++i) render_available(std::chrono::milliseconds(10));
    return status_;
}

std::string PtyTerminal::line(int row) const {
    VTermScreen* screen = vterm_obtain_screen(vterm_);
    int rows = 0, columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    std::string text;
    for (int column = 0; column < columns; ++column) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{row - 1, column}, &cell);
        const uint32_t c = cell.chars[0];
        if (c == 0) {
            text += ' ';
        } else if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += '?';  // the program writes only ASCII
        }
        if (cell.width > 1) column += cell.width - 1;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string PtyTerminal::screen() const {
    int rows = 0, columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    std::string all;
    for (int row = 1; row <= rows; ++row) all += std::to_string(row) + "|" + line(row) + "\n";
    all += "cursor at " + std::to_string(cursor_row()) + "," + std::to_string(cursor_column()) + "\n";
    return all;
}

int PtyTerminal::cursor_row() const {
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return position.row + 1;
}

int PtyTerminal::cursor_column() const {
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return position.col + 1;
}

struct termios PtyTerminal::settings() const {
    struct termios current {};
    check(::tcgetattr(slave_, &current) == 0, "tcgetattr");
    return current;
}

std::string PtyTerminal::stty() const {
    // stty reads the terminal on its standard input: give it the slave.
    const std::string command = std::string("stty -g < ") + ::ttyname(slave_);
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
        ::pclose(pipe);
    }
    return text;
}

void PtyTerminal::feed_input(std::string_view bytes) {
    check(input_ >= 0, "no input pipe");
    while (!bytes.empty()) {
        const ssize_t put = ::write(input_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        check(put > 0, "write to the input pipe");
        bytes.remove_prefix(static_cast<size_t>(put));
    }
}

void PtyTerminal::close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

void PtyTerminal::hang_up() {
    // The terminal hangs up when its last master descriptor closes; the
    // slave the test holds does not keep it up.
    ::close(master_);
    master_ = -1;
}

void PtyTerminal::resize(int rows, int columns) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    check(::ioctl(master_, TIOCSWINSZ, &size) == 0, "resize");
    vterm_set_size(vterm_, rows, columns);
}

bool PtyTerminal::wait_for_stop(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t changed = ::waitpid(child_, &status, WNOHANG | WUNTRACED);
        if (changed == child_ && WIFSTOPPED(status)) return true;
        if (changed == child_) {
            exited_ = true;
            status_ = status;
            return false;
        }
        render_available(std::chrono::milliseconds(20));
    }
    return false;
}

char PtyTerminal::state_of(pid_t process) {
    const std::string stat = proc_file(process, "stat");
    const size_t end_of_name = stat.rfind(')');
    return end_of_name == std::string::npos || end_of_name + 2 >= stat.size() ? '?' : stat[end_of_name + 2];
}

int PtyTerminal::zombie_status(pid_t process) {
    // The exit code is the last field of the stat line.
    const std::string stat = proc_file(process, "stat");
    const size_t last = stat.find_last_of(' ', stat.find_last_not_of(" \n"));
    return last == std::string::npos ? -1 : std::atoi(stat.c_str() + last + 1);
}

bool PtyTerminal::signal_pending(pid_t process, int signal) {
    const std::string status = proc_file(process, "status");
    const auto pending_in = [&](const char* field) {
        const size_t at = status.find(field);
        if (at == std::string::npos) return true;  // cannot tell: say pending
        const unsigned long long mask = std::strtoull(status.c_str() + at + std::strlen(field), nullptr, 16);
        return (mask & (1ULL << (signal - 1))) != 0;
    };
    return pending_in("\nSigPnd:") || pending_in("\nShdPnd:");
}

bool PtyTerminal::waiting_for_input(pid_t process) {
    // The number of the system call the process is blocked in comes first
    // ("running" when it is not blocked).
    const std::string call = proc_file(process, "syscall");
    if (state_of(process) != 'S') return false;
    const long waiting[] = {SYS_read, SYS_poll, SYS_ppoll, SYS_pselect6};
    return std::ranges::any_of(waiting, [&](long number) { return call.starts_with(std::to_string(number) + " "); });
}

std::string PtyTerminal::describe(pid_t process) {
    return "process " + std::to_string(process) + " in state " + state_of(process) + ", system call " +
           proc_file(process, "syscall") + ", " + proc_file(process, "wchan");
}

pid_t PtyTerminal::foreground_group() const { return ::tcgetpgrp(master_); }

long PtyTerminal::cpu_ticks() const {
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(program_) + "/stat").c_str(), "r");
    if (stat == nullptr) return -1;
    char buffer[4096] = {};
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, stat);
    std::fclose(stat);
    // Fields after the command name, which ends at the last ')': the state is
    // field 3, utime and stime are fields 14 and 15.
    const char* rest = std::strrchr(buffer, ')');
    if (got == 0 || rest == nullptr) return -1;
    long utime = 0, stime = 0;
    if (std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2) return -1;
    return utime + stime;
}

bool is_line_mode_with_echo(const struct termios& settings) {
    return (settings.c_lflag & ICANON) && (settings.c_lflag & ECHO) && (settings.c_lflag & ISIG) &&
           (settings.c_iflag & ICRNL);
}

bool is_prompt_mode(const struct termios& settings) {
#if FATORES_LINE_EDITING
    return !(settings.c_lflag & ICANON) && !(settings.c_lflag & ECHO) && (settings.c_lflag & ISIG);
#else
    return is_line_mode_with_echo(settings);
#endif
}

bool is_key_wait_mode(const struct termios& settings) {
    return !(settings.c_lflag & ICANON) && !(settings.c_lflag & ECHO) && !(settings.c_lflag & ISIG);
}

}  // namespace e2e
