// SPDX-License-Identifier: GPL-3.0-or-later
#include "pty_terminal.h"

#include "program_environment.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

namespace e2e {

namespace {

// The message takes errno as it stands when check runs, so no other call may come between the
// failing call and its check.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// In the child, the session leader: starts the rest of the child as a job in
// its own foreground process group, tells its pid through `told_pid`, waits
// for it and ends as it ended. Returns in the job.
void run_as_foreground_job(int told_pid) {
    // Both sides of the fork call setpgid on the job, so its group exists whichever of the two
    // runs first.
    const pid_t job = ::fork();
    // No pid is told in this case: the pipe just closes, the constructor's read gets nothing, and
    // program_ stays the session leader.
    if (job < 0) ::_exit(126);
    if (job == 0) {
        // The job takes the foreground itself, before it runs the command:
        // SIGTTOU held, as a process outside the foreground must.
        ::setpgid(0, 0);
        // The former mask is kept so that it can be put back after tcsetpgrp: a blocked signal
        // stays blocked across execv, and the command would start with SIGTTOU held.
        sigset_t ttou, previous;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, &previous);
        ::tcsetpgrp(0, ::getpid());
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        // The job goes back into the constructor's child branch and reaches execv there; the
        // session leader never leaves this function.
        return;
    }
    ::setpgid(job, job);
    [[maybe_unused]] const ssize_t told = ::write(told_pid, &job, sizeof job);
    int status = 0;
    // An interrupted wait is tried again, since status would still be 0, which reads as a normal
    // end with exit code 0.
    while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    // The leader dies by the job's own signal, so whoever waits for child_ sees the status the job
    // had. The default action is put back first because SIGHUP may be ignored here. If the signal
    // does not end the leader, it exits with 125 below.
    if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

// In the child: the standard descriptors to close, and the environment of
// the tests' own with the terminal type.
void start_as_told(const PtyOptions& options) {
    // This runs after the constructor's dup2 calls, so 0, 1 and 2 already name the program's
    // standard descriptors and closing one really takes it away.
    for (int closed : options.closed_descriptors) ::close(closed);
    give_program_environment(options.term);
}

// Reads until fread gives nothing, as files under /proc do not tell their size beforehand. A
// process that is gone gives an empty string, which each caller has to handle.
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

// In the child: the descriptor its standard output is to be, from the
// terminal `tty` and the write end `pipe` of the output pipe.
int standard_output(const PtyOptions& options, int tty, int pipe) {
    // When several of these options are set, the path wins over the pipe and the pipe over
    // /dev/null; with none set, the output goes to the terminal.
    if (!options.output_path.empty()) return ::open(options.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (options.output_to_pipe) return pipe;
    if (options.output_to_null) return ::open("/dev/null", O_WRONLY);
    return tty;
}

}  // namespace

// Opens the terminal pair and notes its settings, forks the child that becomes the program, and
// only then sets up the emulator. Output the program writes in the meantime waits in the terminal
// until render_available reads it.
PtyTerminal::PtyTerminal(const std::vector<std::string>& argv, const PtyOptions& options) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    // The size is set as the terminal is opened, so the program finds it at its first look. The
    // test keeps slave_ open for its whole life: settings can still be read after the program has
    // ended, and reads of the master do not fail because the last slave closed.
    check(::openpty(&master_, &slave_, nullptr, nullptr, &size) == 0, "openpty");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    int input[2] = {-1, -1};
    // Close-on-exec matters for the write end: a program that inherited it would hold its own
    // input open and never see the end of file after close_input.
    if (options.input_from_pipe) check(::pipe2(input, O_CLOEXEC) == 0, "pipe");
    int output[2] = {-1, -1};
    if (options.output_to_pipe) check(::pipe2(output, O_CLOEXEC) == 0, "pipe");
    // Both records are taken before the fork, so nothing the program sets can slip into what it is
    // later compared with.
    stty_at_start_ = stty();
    settings_at_start_ = settings();
    // Carries the job's pid from the session leader to the test; it is used only with
    // foreground_job.
    int told_pid[2] = {-1, -1};
    check(::pipe2(told_pid, O_CLOEXEC) == 0, "pipe");

    child_ = ::fork();
    check(child_ >= 0, "fork");
    if (child_ == 0) {
        // The child: a new session whose controlling terminal is the slave,
        // on standard input, output and error, as a shell would start it.
        ::setsid();
        // The slave is opened anew by name after setsid, because only a session leader without a
        // controlling terminal can take one. The inherited slave_ closes at execv.
        const int tty = ::open(::ptsname(master_), O_RDWR);
        if (tty < 0) ::_exit(126);
        ::ioctl(tty, TIOCSCTTY, 0);
        ::dup2(options.input_from_pipe ? input[0] : tty, 0);
        ::dup2(standard_output(options, tty, output[1]), 1);
        ::dup2(tty, 2);
        // A tty numbered 0 to 2 is itself one of the standard descriptors, and closing it would
        // take that one away.
        if (tty > 2) ::close(tty);
        start_as_told(options);
        // No core files from the tests that end the program with SIGQUIT.
        const struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        // Set after start_as_told, so a terminal type in the options has the last word; an empty
        // one leaves TERM as it is by then.
        if (!options.term.empty()) ::setenv("TERM", options.term.c_str(), 1);
        ::signal(SIGHUP, options.hang_up_ignored ? SIG_IGN : SIG_DFL);
        // An ignored signal stays ignored across execv, so without this the program would inherit
        // whatever the test runner ignores.
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGPIPE, SIGTTOU, SIGTTIN}) ::signal(sig, SIG_DFL);
        // With a foreground job, only the job comes back from this call; everything set above is
        // inherited by it through the fork.
        if (options.foreground_job) run_as_foreground_job(told_pid[1]);
        // The pointers lead into argv's strings, which live in the child's copy of memory until
        // execv replaces it. The closing null ends the list, and execv searches no PATH, so the
        // first word has to be a path.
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
    if (options.output_to_pipe) {
        ::close(output[1]);
        // Reads must not block here: render_available empties this pipe in a loop that ends when
        // read finds nothing, which happens again and again while the program still runs.
        output_ = output[0];
        ::fcntl(output_, F_SETFL, O_NONBLOCK);
    }
    ::close(told_pid[1]);
    program_ = child_;
    pid_t job = -1;
    // The read waits until the pid arrives or the last write end closes. The test's own write end
    // is closed above for that reason: a child that ended without writing would otherwise leave
    // this read waiting for good. child_ stays the process to wait for, program_ the one that runs
    // the command.
    if (options.foreground_job && ::read(told_pid[0], &job, sizeof job) == sizeof job) program_ = job;
    ::close(told_pid[0]);

    vterm_ = vterm_new(options.rows, options.columns);
    vterm_set_utf8(vterm_, 1);
    // One table serves every terminal, and it is static because libvterm keeps the pointer to it;
    // the object concerned comes back as the last argument, self.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks all{};
        all.settermprop = [](VTermProp property, VTermValue* value, void* self) {
            return on_terminal_property(property, value, self);
        };
        return all;
    }();
    VTermScreen* screen = vterm_obtain_screen(vterm_);
    vterm_screen_set_callbacks(screen, &callbacks, this);
    // The reset reports the first values of properties such as the cursor's visibility, so the
    // callbacks have to be in place before it.
    vterm_screen_reset(screen, 1);
    // No output has been fed to the emulator yet, so these are the modes of a fresh terminal,
    // whatever the program has written already.
    modes_at_start_ = private_modes();
}

PtyTerminal::~PtyTerminal() {
    // Once exited_ is set the child has been reaped and its pid may belong to another process, so
    // it is neither signalled nor waited for again.
    if (!exited_ && child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (vterm_ != nullptr) vterm_free(vterm_);
    // A descriptor of -1 was never opened or has been closed already, by hang_up for the master
    // and by close_input for the input pipe.
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
}

// Writes to the master, where the bytes arrive as if typed at the keyboard. A write may take only
// part of them, so the loop goes on with the rest.
void PtyTerminal::type(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(master_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        check(put > 0, "write to the terminal");
        bytes.remove_prefix(static_cast<size_t>(put));
    }
}

// Takes all that waits in the output pipe, then at most one read of 4096 bytes from the terminal,
// waiting up to `wait` for it. Callers that need more call it in a loop, as wait_until does.
void PtyTerminal::render_available(std::chrono::milliseconds wait) {
    if (output_ >= 0) {
        char piped[4096];
        ssize_t got;
        while ((got = ::read(output_, piped, sizeof piped)) > 0) piped_output_.append(piped, static_cast<size_t>(got));
    }
    // After hang_up there is nothing to read, but the time is still spent, so that a loop around
    // this call does not spin.
    if (master_ < 0) {
        ::poll(nullptr, 0, static_cast<int>(wait.count()));
        return;
    }
    struct pollfd ready = {master_, POLLIN, 0};
    // A timeout and an interrupted poll both end the call without output; the caller's loop comes
    // round again.
    if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got > 0) take_output(buffer, static_cast<size_t>(got));
}

// Each byte read from the terminal passes here once and goes to the emulator, to the text
// render_written searches, to the tail written_since cuts from, and to the scan for private modes.
void PtyTerminal::take_output(const char* bytes, size_t length) {
    vterm_input_write(vterm_, bytes, length);
    recent_output_.append(bytes, length);
    // This count covers everything ever read and is not cut back with the tail, so it can serve as
    // a position in the output.
    output_taken_ += length;
    output_tail_.append(bytes, length);
    // Past 8192 bytes only the last 4096 are kept. The gap between the two numbers spares an erase
    // at every read, and at least 4096 bytes remain once that many have come.
    if (output_tail_.size() > 8192) output_tail_.erase(0, output_tail_.size() - 4096);
    if (recent_output_.size() > 8192) recent_output_.erase(0, recent_output_.size() - 4096);
    for (size_t i = 0; i < length; ++i) note_private_mode(bytes[i]);
}

// Takes one byte at a time and keeps the sequence begun in sequence_, which is empty outside of
// one.
void PtyTerminal::note_private_mode(char c) {
    // The DEC private modes set and reset, ESC [ ? n;m h or l, also when a
    // sequence is split between two reads.
    if (c == '\x1b') {
        // An ESC starts afresh even in the middle of another sequence, which is then dropped.
        sequence_.assign(1, c);
        return;
    }
    if (sequence_.empty()) return;
    sequence_ += c;
    if (sequence_ == "\x1b[" || sequence_ == "\x1b[?") return;
    // Anything that is not a private mode sequence is given up at the first byte that shows it,
    // and the limit of 64 keeps endless digits from growing the string.
    if (!sequence_.starts_with("\x1b[?") || sequence_.size() > 64) {
        sequence_.clear();
        return;
    }
    if ((c >= '0' && c <= '9') || c == ';') return;
    if (c == 'h' || c == 'l') {
        // The 3 skips ESC, [ and ?. For ESC [ ? 1 ; 2004 h, strtol reads 1 and stops at the
        // semicolon, then reads 2004 and stops at the h, so both modes are noted as on.
        const char* number = sequence_.c_str() + 3;
        for (;;) {
            char* end = nullptr;
            const long mode = std::strtol(number, &end, 10);
            if (end == number) break;
            modes_.written[static_cast<int>(mode)] = c == 'h';
            if (*end != ';') break;
            number = end + 1;
        }
    }
    sequence_.clear();
}

// Called by libvterm while take_output feeds it, and at the reset in the constructor. Properties
// without a case, such as the title, leave the modes as they are.
int PtyTerminal::on_terminal_property(int property, void* value, void* self) {
    PrivateModes& modes = static_cast<PtyTerminal*>(self)->modes_;
    const VTermValue& v = *static_cast<VTermValue*>(value);
    switch (property) {
    case VTERM_PROP_CURSORVISIBLE: modes.cursor_visible = v.boolean != 0; break;
    case VTERM_PROP_CURSORBLINK: modes.cursor_blink = v.boolean != 0; break;
    case VTERM_PROP_ALTSCREEN: modes.alternate_screen = v.boolean != 0; break;
    case VTERM_PROP_REVERSE: modes.reverse_video = v.boolean != 0; break;
    case VTERM_PROP_CURSORSHAPE: modes.cursor_shape = v.number; break;
    case VTERM_PROP_MOUSE: modes.mouse = v.number; break;
    default: break;
    }
    return 1;
}

PrivateModes PtyTerminal::private_modes() {
    // libvterm keeps these three to itself: what it would send for a key
    // pressed on it, which nobody sends on, tells them. What it had queued
    // (answers to queries) goes first.
    const auto sent_for = [this](const std::function<void()>& press) {
        char buffer[256];
        // Emptied before the key is pressed, so that what is read afterwards comes from that key
        // alone.
        while (vterm_output_read(vterm_, buffer, sizeof buffer) > 0) {
        }
        press();
        const size_t got = vterm_output_read(vterm_, buffer, sizeof buffer);
        return std::string(buffer, got);
    };
    // Works on a copy: modes_ holds what the output told, and the three modes asked for below are
    // filled in only here, anew at each call.
    PrivateModes now = modes_;
    now.application_cursor_keys =
        sent_for([this] { vterm_keyboard_key(vterm_, VTERM_KEY_UP, VTERM_MOD_NONE); }) == "\x1bOA";
    now.application_keypad = sent_for([this] { vterm_keyboard_key(vterm_, VTERM_KEY_KP_0, VTERM_MOD_NONE); }) != "0";
    // libvterm sends the marks around a paste only while the mode is on, so an empty answer means
    // off.
    now.bracketed_paste = !sent_for([this] {
                               vterm_keyboard_start_paste(vterm_);
                               vterm_keyboard_end_paste(vterm_);
                           }).empty();
    return now;
}

std::string PtyTerminal::differences_from(const struct termios& settings_found, const PrivateModes& modes_found) {
    return settings_differences(settings_found, settings()) + private_modes_differences(modes_found, private_modes());
}

std::string PtyTerminal::differences_from_start() { return differences_from(settings_at_start_, modes_at_start_); }

std::string PtyTerminal::report() {
    std::string differences = differences_from_start();
    return screen() + (differences.empty() ? "terminal as found\n" : "terminal not as found:\n" + differences);
}

// The condition is tested before the deadline, so it runs at least once even with a limit of zero,
// and once more after the last output was rendered. The program's end does not end the wait, as
// output may still be on its way.
bool PtyTerminal::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        render_available(std::chrono::milliseconds(20));
        // The status can be collected only once, so it is stored in status_ and exited_ keeps
        // later rounds from asking again.
        if (!exited_ && ::waitpid(child_, &status_, WNOHANG) == child_) exited_ = true;
    }
}

bool PtyTerminal::render_written(std::chrono::milliseconds limit) {
    if (master_ < 0) return true;
    // The terminal passes on what is written to it in order: a mark written
    // now, an operating system command no terminal acts on, comes after all
    // that the program wrote before.
    const std::string mark = "\x1b]fatores-test-mark-" + std::to_string(++marks_) + "\x07";
    recent_output_.clear();
    std::string_view rest = mark;
    while (!rest.empty()) {
        const ssize_t put = ::write(slave_, rest.data(), rest.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        rest.remove_prefix(static_cast<size_t>(put));
    }
    return wait_until([&] { return recent_output_.find(mark) != std::string::npos; }, limit);
}

// Returns the status as waitpid gives it, to be read with WIFEXITED and its like, or -1 when the
// program has not ended within the limit.
int PtyTerminal::wait_for_exit(std::chrono::milliseconds limit) {
    if (!wait_until([this] { return exited_; }, limit)) return -1;
    // Render what the program wrote just before it ended.
    render_written();
    return status_;
}

// Rows count from 1 here and from 0 in libvterm. The text ends at its last character that is not a
// blank, so an empty row and a row of blanks both give an empty string.
std::string PtyTerminal::line(int row) const {
    VTermScreen* screen = vterm_obtain_screen(vterm_);
    int rows = 0, columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    std::string text;
    // libvterm leaves the cell unwritten off the screen: a row there (the
    // one below a line that ends on the last row) holds nothing.
    for (int column = 0; column < columns; ++column) {
        VTermScreenCell cell{};
        if (vterm_screen_get_cell(screen, VTermPos{row - 1, column}, &cell) == 0) break;
        const uint32_t c = cell.chars[0];
        if (c == 0) {
            text += ' ';
        } else if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += '?';  // the program writes only ASCII
        }
        // A wide character takes two cells; the second is skipped so that it adds nothing to the
        // text.
        if (cell.width > 1) column += cell.width - 1;
    }
    // In a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole text is
    // erased.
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

// Needs a terminal started with input_from_pipe, and throws once close_input has been called.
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
    // With -1 here render_available only waits, render_written returns at once, and the destructor
    // does not close the descriptor twice.
    master_ = -1;
}

void PtyTerminal::resize(int rows, int columns) {
    // A terminal shows what was written before its window changed in the
    // old width, and only what comes after in the new one. Output is
    // rendered here only while a test waits on the screen, and a wait that
    // ends at once (the text was already there: a redraw in place, an
    // attribute changed) leaves the rest unrendered: it goes first.
    render_written();
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The program may redraw as soon as it gets SIGWINCH from this, but its output is read only by
    // later calls here, when the emulator has the new size as well.
    check(::ioctl(master_, TIOCSWINSZ, &size) == 0, "resize");
    vterm_set_size(vterm_, rows, columns);
}

bool PtyTerminal::wait_for_stop(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WUNTRACED makes waitpid report a stop, and each stop is reported once. wait_until asks
        // without it, so it does not use up a stop that this function is to see.
        const pid_t changed = ::waitpid(child_, &status, WNOHANG | WUNTRACED);
        if (changed == child_ && WIFSTOPPED(status)) return true;
        if (changed == child_) {
            // The child ended instead of stopping: its status is kept as wait_until would keep it,
            // since it cannot be collected a second time.
            exited_ = true;
            status_ = status;
            return false;
        }
        render_available(std::chrono::milliseconds(20));
    }
    return false;
}

std::string PtyTerminal::written_since(size_t taken) const {
    // `taken` is an earlier value of output_taken_. With 10000 bytes read and taken at 9900, the
    // last 100 are returned; a position older than the tail gives the whole tail, and one beyond
    // the end gives nothing.
    const size_t count = output_taken_ - std::min(taken, output_taken_);
    return count >= output_tail_.size() ? output_tail_ : output_tail_.substr(output_tail_.size() - count);
}

long long PtyTerminal::bytes_read(pid_t process) {
    std::ifstream io("/proc/" + std::to_string(process) + "/io");
    for (std::string name; io >> name;) {
        long long count = 0;
        if (!(io >> count)) break;
        if (name == "rchar:") return count;
    }
    return -1;
}

PtyTerminal::Reading PtyTerminal::read_process(pid_t process) {
    const std::string stat = proc_file(process, "stat");
    Reading reading;
    // The command name stands in parentheses and may itself hold blanks and parentheses, so the
    // last one is looked for. In "42 (a b) S 1" the state is two places after it.
    const size_t end_of_name = stat.rfind(')');
    if (end_of_name == std::string::npos || end_of_name + 2 >= stat.size()) return reading;
    reading.state = stat[end_of_name + 2];
    if (reading.state == 'Z') {
        // The exit code is the last field of the stat line.
        const size_t last = stat.find_last_of(' ', stat.find_last_not_of(" \n"));
        if (last != std::string::npos) reading.zombie_status = std::atoi(stat.c_str() + last + 1);
    }
    return reading;
}

char PtyTerminal::state_of(pid_t process) { return read_process(process).state; }

int PtyTerminal::zombie_status(pid_t process) { return read_process(process).zombie_status; }

// Reads the masks of pending signals from the process's status file; a process that is gone counts
// as pending, because its fields are not found.
bool PtyTerminal::signal_pending(pid_t process, int signal) {
    const std::string status = proc_file(process, "status");
    const auto pending_in = [&](const char* field) {
        const size_t at = status.find(field);
        if (at == std::string::npos) return true;  // cannot tell: say pending
        // The mask is hexadecimal, with signal n at bit n - 1: SIGTERM, 15, is bit 14, or 4000.
        const unsigned long long mask = std::strtoull(status.c_str() + at + std::strlen(field), nullptr, 16);
        return (mask & (1ULL << (signal - 1))) != 0;
    };
    // The first mask is the thread's own and the second the whole process's, where a signal sent
    // with kill() waits. The newline ties each name to the start of a line.
    return pending_in("\nSigPnd:") || pending_in("\nShdPnd:");
}

bool PtyTerminal::waiting_for_input(pid_t process) {
    // The number of the system call the process is blocked in comes first
    // ("running" when it is not blocked).
    const std::string call = proc_file(process, "syscall");
    if (state_of(process) != 'S') return false;
    const long waiting[] = {SYS_read, SYS_poll, SYS_ppoll, SYS_pselect6};
    // The blank after the number keeps call 7 from matching a line that starts with 72.
    return std::ranges::any_of(waiting, [&](long number) { return call.starts_with(std::to_string(number) + " "); });
}

long PtyTerminal::blocked_in(pid_t process) {
    const std::string call = proc_file(process, "syscall");
    // Covers a process that is gone, "running", and the -1 the kernel writes for a process blocked
    // outside a system call.
    if (call.empty() || !std::isdigit(static_cast<unsigned char>(call[0]))) return -1;
    return std::strtol(call.c_str(), nullptr, 10);
}

bool PtyTerminal::polling_without_a_limit(pid_t process) {
    // "271 0x... 0x1 0x0 ...": the number, then the arguments.
    std::istringstream call(proc_file(process, "syscall"));
    long number = -1;
    std::string fds, count, limit;
    call >> number >> fds >> count >> limit;
    // The third argument of ppoll points to its time limit, and a null pointer means it waits
    // without one. A line that does not begin with a number leaves `limit` empty and gives false.
    return number == SYS_ppoll && limit == "0x0";
}

int PtyTerminal::unread_input() const {
    int count = 0;
    return ::ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
}

std::string PtyTerminal::describe(pid_t process) {
    return "process " + std::to_string(process) + " in state " + state_of(process) + ", system call " +
           proc_file(process, "syscall") + ", " + proc_file(process, "wchan");
}

// Asked of the master, because tcgetpgrp on the slave fails for a process whose controlling
// terminal it is not.
pid_t PtyTerminal::foreground_group() const { return ::tcgetpgrp(master_); }

// User and system time together, in clock ticks, of the program itself even when a session leader
// waits above it; -1 when it cannot be read.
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
    // Reading starts at field 3, two places after the parenthesis; eleven fields, 3 to 13, are
    // skipped to reach 14 and 15.
    if (std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2) return -1;
    return utime + stime;
}

// ---- Private modes -------------------------------------------------------------

bool PrivateModes::written_mode(int mode) const {
    // The last setting written decides. A mode never written falls to its default below, which is
    // off for 1034, for example.
    const auto found = written.find(mode);
    if (found != written.end()) return found->second;
    return mode == 7 || mode == 25;  // autowrap and the cursor shown are on
}

std::string private_modes_differences(const PrivateModes& expected, const PrivateModes& actual) {
    std::string differences;
    const auto compare = [&](const char* name, int want, int have) {
        if (want != have)
            differences += std::string("mode ") + name + ": " + std::to_string(have) + " instead of " +
                           std::to_string(want) + "\n";
    };
    compare("application keypad", expected.application_keypad, actual.application_keypad);
    compare("application cursor keys", expected.application_cursor_keys, actual.application_cursor_keys);
    compare("bracketed paste", expected.bracketed_paste, actual.bracketed_paste);
    compare("cursor visible", expected.cursor_visible, actual.cursor_visible);
    compare("cursor blink", expected.cursor_blink, actual.cursor_blink);
    compare("alternate screen", expected.alternate_screen, actual.alternate_screen);
    compare("reverse video", expected.reverse_video, actual.reverse_video);
    compare("cursor shape", expected.cursor_shape, actual.cursor_shape);
    compare("mouse", expected.mouse, actual.mouse);
    std::map<int, bool> modes = expected.written;
    // Gathers the modes written on either side; only the numbers count, the values are looked up
    // again below. A mode set by one side alone is thus compared with the other's default: 2004
    // switched on and off again makes no difference, left on it reads "1 instead of 0".
    modes.insert(actual.written.begin(), actual.written.end());
    for (const auto& [mode, ignored] : modes) {
        const std::string name = "CSI ? " + std::to_string(mode);
        compare(name.c_str(), expected.written_mode(mode), actual.written_mode(mode));
    }
    return differences;
}

// ---- Settings ------------------------------------------------------------------

namespace {

// `bit` may also be a mask of several bits, such as CSIZE, whose value is then compared as a
// whole.
struct Flag {
    tcflag_t bit;
    const char* name;
};

// clang-format off
const Flag input_flags[] = {
    {IGNBRK, "ignbrk"}, {BRKINT, "brkint"}, {IGNPAR, "ignpar"}, {PARMRK, "parmrk"}, {INPCK, "inpck"},
    {ISTRIP, "istrip"}, {INLCR, "inlcr"}, {IGNCR, "igncr"}, {ICRNL, "icrnl"}, {IUCLC, "iuclc"},
    {IXON, "ixon"}, {IXANY, "ixany"}, {IXOFF, "ixoff"}, {IMAXBEL, "imaxbel"}, {IUTF8, "iutf8"}};
const Flag output_flags[] = {
    {OPOST, "opost"}, {OLCUC, "olcuc"}, {ONLCR, "onlcr"}, {OCRNL, "ocrnl"}, {ONOCR, "onocr"},
    {ONLRET, "onlret"}, {OFILL, "ofill"}, {OFDEL, "ofdel"}, {NLDLY, "nldly"}, {CRDLY, "crdly"},
    {TABDLY, "tabdly"}, {BSDLY, "bsdly"}, {VTDLY, "vtdly"}, {FFDLY, "ffdly"}};
const Flag control_flags[] = {
    {CBAUD, "speed"}, {CSIZE, "csize"}, {CSTOPB, "cstopb"}, {CREAD, "cread"}, {PARENB, "parenb"},
    {PARODD, "parodd"}, {HUPCL, "hupcl"}, {CLOCAL, "clocal"}, {CRTSCTS, "crtscts"}};
const Flag local_flags[] = {
    {ISIG, "isig"}, {ICANON, "icanon"}, {XCASE, "xcase"}, {ECHO, "echo"}, {ECHOE, "echoe"},
    {ECHOK, "echok"}, {ECHONL, "echonl"}, {NOFLSH, "noflsh"}, {TOSTOP, "tostop"}, {ECHOCTL, "echoctl"},
    {ECHOPRT, "echoprt"}, {ECHOKE, "echoke"}, {FLUSHO, "flusho"}, {PENDIN, "pendin"}, {IEXTEN, "iexten"},
    {EXTPROC, "extproc"}};
// Slots without a name here stay null, and settings_differences then reports them by their index.
const std::array<const char*, NCCS> control_characters = [] {
    std::array<const char*, NCCS> names{};
    names[VINTR] = "intr"; names[VQUIT] = "quit"; names[VERASE] = "erase"; names[VKILL] = "kill";
    names[VEOF] = "eof"; names[VTIME] = "time"; names[VMIN] = "min"; names[VSWTC] = "swtch";
    names[VSTART] = "start"; names[VSTOP] = "stop"; names[VSUSP] = "susp"; names[VEOL] = "eol";
    names[VREPRINT] = "rprnt"; names[VDISCARD] = "discard"; names[VWERASE] = "werase";
    names[VLNEXT] = "lnext"; names[VEOL2] = "eol2";
    return names;
}();
// clang-format on

void flag_differences(std::string& out, const char* word, tcflag_t expected, tcflag_t actual, const Flag* flags,
                      size_t count) {
    // Collects the bits the table knows, so that a difference in any other bit is still reported
    // at the end.
    tcflag_t named = 0;
    for (size_t i = 0; i < count; ++i) {
        named |= flags[i].bit;
        if ((expected & flags[i].bit) != (actual & flags[i].bit)) {
            // A single bit ANDed with itself minus one gives 0, while a mask does not: 8 & 7 is 0,
            // but 48 & 47 is 32. Masks are reported as numbers, since on and off would not tell
            // their values.
            const bool single = (flags[i].bit & (flags[i].bit - 1)) == 0;
            out += std::string(word) + " " + flags[i].name + ": ";
            out += single ? ((actual & flags[i].bit) != 0 ? "on instead of off" : "off instead of on")
                          : std::to_string(actual & flags[i].bit) + " instead of " +
                                std::to_string(expected & flags[i].bit);
            out += "\n";
        }
    }
    if ((expected & ~named) != (actual & ~named))
        out += std::string(word) + " other bits: " + std::to_string(actual & ~named) + " instead of " +
               std::to_string(expected & ~named) + "\n";
}

}  // namespace

// An empty result means the two are equal in all that is compared here; the mode checks at the end
// of the file rest on that.
std::string settings_differences(const struct termios& expected, const struct termios& actual) {
    std::string out;
    flag_differences(out, "iflag", expected.c_iflag, actual.c_iflag, input_flags, std::size(input_flags));
    flag_differences(out, "oflag", expected.c_oflag, actual.c_oflag, output_flags, std::size(output_flags));
    flag_differences(out, "cflag", expected.c_cflag, actual.c_cflag, control_flags, std::size(control_flags));
    flag_differences(out, "lflag", expected.c_lflag, actual.c_lflag, local_flags, std::size(local_flags));
    if (expected.c_line != actual.c_line) out += "line discipline: " + std::to_string(actual.c_line) + "\n";
    if (cfgetispeed(&expected) != cfgetispeed(&actual) || cfgetospeed(&expected) != cfgetospeed(&actual))
        out += "speeds differ\n";
    for (size_t i = 0; i < NCCS; ++i) {
        if (expected.c_cc[i] == actual.c_cc[i]) continue;
        const char* name = control_characters[i];
        out += "control character ";
        out += name != nullptr ? std::string(name) : std::to_string(i);
        out += ": ";
        out += std::to_string(actual.c_cc[i]);
        out += " instead of ";
        out += std::to_string(expected.c_cc[i]);
        out += "\n";
    }
    return out;
}

// Opens a terminal pair once, at the first call, and keeps the settings found on it; later calls
// return the same ones.
const struct termios& new_terminal_settings() {
    static const struct termios settings = [] {
        int master = -1, slave = -1;
        struct termios found {};
        check(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0, "openpty");
        check(::tcgetattr(slave, &found) == 0, "tcgetattr");
        ::close(master);
        ::close(slave);
        return found;
    }();
    return settings;
}

// For "500:5:bf:8a3b:3:1c" the input flags become hexadecimal 500, and the first two control
// characters 3 and 28. Fewer than four fields throw, and fields beyond NCCS characters are
// dropped.
struct termios parse_stty(const std::string& stty_g) {
    // iflag:oflag:cflag:lflag:cc0:cc1:..., each in hexadecimal.
    struct termios settings {};
    std::vector<unsigned long> fields;
    for (const char* at = stty_g.c_str(); *at != '\0' && *at != '\n';) {
        char* end = nullptr;
        fields.push_back(std::strtoul(at, &end, 16));
        if (end == at) break;
        at = *end == ':' ? end + 1 : end;
    }
    if (fields.size() < 4) throw std::runtime_error("not stty -g settings: " + stty_g);
    settings.c_iflag = static_cast<tcflag_t>(fields[0]);
    settings.c_oflag = static_cast<tcflag_t>(fields[1]);
    settings.c_cflag = static_cast<tcflag_t>(fields[2]);
    settings.c_lflag = static_cast<tcflag_t>(fields[3]);
    for (size_t i = 4; i < fields.size() && i - 4 < NCCS; ++i) settings.c_cc[i - 4] = static_cast<cc_t>(fields[i]);
    // The text has no field for the speeds, but settings_differences compares them, so they are
    // taken from the control flags' speed bits.
    const speed_t speed = settings.c_cflag & CBAUD;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    return settings;
}

struct termios key_wait_settings(const struct termios& found) {
    struct termios raw = found;
    // Every key as it is pressed, not echoed, none of them a signal, none
    // taken by the terminal (Ctrl+S, Ctrl+Q, Ctrl+V, Ctrl+O), and none of its
    // bytes changed on the way (Enter is 13, an eighth bit stays).
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    // A read returns as soon as one byte is there and waits without a time limit until then.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

struct termios prompt_settings(const struct termios& found) {
#if FATORES_LINE_EDITING
    // GNU Readline's mode: it edits and echoes itself, byte by byte; Ctrl+C
    // and Ctrl+Z stay signals and flow control stays as found; Enter and
    // Ctrl+J arrive as typed; and Ctrl+V and Ctrl+O are its own keys.
    struct termios editing = found;
    editing.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // Set even where the settings found have it off.
    editing.c_lflag |= ISIG;
    editing.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR);
    // Only a terminal with eight-bit characters has the eighth bit kept and parity left unchecked;
    // with fewer bits both flags stay as found.
    if ((found.c_cflag & CSIZE) == CS8) editing.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INPCK);
    editing.c_cc[VMIN] = 1;
    editing.c_cc[VTIME] = 0;
    // IEXTEN stays as found here, unlike in key_wait_settings, so these two keys have to be
    // disabled one by one for the terminal to let them through.
    editing.c_cc[VLNEXT] = _POSIX_VDISABLE;
    editing.c_cc[VDISCARD] = _POSIX_VDISABLE;
    return editing;
#else
    // Without line editing the prompt is read in the terminal's settings as found, so
    // is_prompt_mode and is_line_mode_with_echo then accept the same settings.
    return found;
#endif
}

// Tests no single flag: it holds when nothing at all differs from `found`, so one changed control
// character is enough to make it false.
bool is_line_mode_with_echo(const struct termios& settings, const struct termios& found) {
    return settings_differences(found, settings).empty();
}

bool is_line_mode_with_echo(const struct termios& settings) {
    return is_line_mode_with_echo(settings, new_terminal_settings());
}

// The expected settings are worked out from `found`, so a terminal that started with unusual
// settings must keep them in everything the prompt does not change.
bool is_prompt_mode(const struct termios& settings, const struct termios& found) {
    return settings_differences(prompt_settings(found), settings).empty();
}

bool is_prompt_mode(const struct termios& settings) { return is_prompt_mode(settings, new_terminal_settings()); }

bool is_key_wait_mode(const struct termios& settings, const struct termios& found) {
    return settings_differences(key_wait_settings(found), settings).empty();
}

bool is_key_wait_mode(const struct termios& settings) { return is_key_wait_mode(settings, new_terminal_settings()); }

}  // namespace e2e
