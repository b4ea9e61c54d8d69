/*
 * Runs a program under forkpty and feeds everything it writes to a libvterm emulator, so tests can
 * type keys, paste, wait for screen contents and read cells. pump is the one reader of the pty
 * master: it keeps the raw bytes in run.output, parses them in the emulator, and writes the
 * emulator's replies back to the program, and every wait function loops over it. The screen
 * callback gets &run as its user pointer and updates cursorVisible and altScreen in that run.
 * startProgram has to come first, and the destructor ends the process group, closes the master and
 * frees the emulator.
 */
#include "terminal.h"

#include <poll.h>
#if __has_include(<pty.h>)
#include <pty.h>  // Linux
#elif __has_include(<libutil.h>)
#include <libutil.h>  // FreeBSD
#else
#include <util.h>  // macOS, NetBSD, OpenBSD
#endif
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>

namespace {

// Records only cursor visibility and the alternate screen in the run given as user pointer; every
// other property is ignored, and each call returns 1.
int onTermProp(VTermProp property, VTermValue* value, void* user)
{
    auto& run = *static_cast<ProgramRun*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE)
        run.cursorVisible = value->boolean != 0;
    else if (property == VTERM_PROP_ALTSCREEN)
        run.altScreen = value->boolean != 0;
    return 1;
}

// Only the terminal-property slot is set; the other screen callbacks stay null.
const VTermScreenCallbacks screenCallbacks{
    nullptr, nullptr, nullptr, onTermProp, nullptr, nullptr, nullptr, nullptr};

// Gives -1 for the default colour, the palette index for an indexed colour (indexed 4 gives 4),
// and -2 for anything else.
int colourIndex(const VTermColor& colour, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour)
                   : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour))
        return colour.indexed.idx;
    return -2;  // a direct RGB colour: the editor never asks for one
}

// Encodes one code point in 1 to 4 bytes chosen by its range; for example 0xE9 is below 0x800, so
// it gives 0xC0|3 = 0xC3 and then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& text, std::uint32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads what is there within the timeout; false once the terminal is gone.
bool pump(ProgramRun& run, std::chrono::milliseconds timeout)
{
    // Once the terminal is gone, later calls return at once without polling.
    if (run.ended)
        return false;
    // A deadline that passed since it was looked at leaves no time: poll
    // would take a negative time as no limit at all.
    const auto wait = std::max(timeout, std::chrono::milliseconds::zero());
    pollfd watched{run.master, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(wait.count()));
    // Both a time-out (0) and a poll error (negative, such as EINTR) count as nothing read while
    // the terminal is still there.
    if (ready <= 0)
        return true;
    // Takes a single read of at most 4096 bytes, so callers loop to get more.
    char buffer[4096];
    const ssize_t count = read(run.master, buffer, sizeof buffer);
    if (count <= 0) {
        if (count < 0 && errno == EINTR)
            return true;
        // A read of 0, or any error but EINTR, means the slave side is closed.
        run.ended = true;
        return false;
    }
    // The raw bytes are kept so that stateLeft can rescan them later, since it does not rely on
    // the emulator's state.
    run.output.append(buffer, static_cast<std::size_t>(count));
    vterm_input_write(run.vterm, buffer, static_cast<std::size_t>(count));
    // Answer whatever the program asked the terminal (such as its position).
    char answer[256];
    // Replies are read once, up to 256 bytes, and the write's result is ignored.
    const std::size_t answered =
        vterm_output_read(run.vterm, answer, sizeof answer);
    if (answered > 0)
        [[maybe_unused]] auto written = write(run.master, answer, answered);
    return true;
}

}  // namespace

// The program runs in a process group of its own (forkpty makes it a session
// leader): the whole group is ended, whatever it started.
ProgramRun::~ProgramRun()
{
    // A negative pid sends the signal to the whole group; the child is reaped here only if
    // waitForExit has not already stored its status.
    if (pid > 0) {
        kill(-pid, SIGKILL);
        if (exitStatus == -1)
            waitpid(pid, nullptr, 0);
    }
    if (master >= 0)
        close(master);
    if (vterm != nullptr)
        vterm_free(vterm);
}

std::string editorPath()
{
    // The path is a compile-time definition, not looked up when the tests run.
    return GLISK_EDITOR_PATH;
}

RunOptions editorOptions(const std::string& directory)
{
    // The terminal type and locale are added to the base environment that startProgram builds;
    // rows and columns keep their 25 by 80 defaults.
    RunOptions options;
    options.command = {editorPath()};
    options.directory = directory;
    options.environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
    return options;
}

void startProgram(ProgramRun& run, const RunOptions& options)
{
    // The emulator is given the same size as the pty's winsize below, so the screen the program
    // thinks it has and the one the tests read agree.
    run.vterm = vterm_new(options.rows, options.columns);
    vterm_set_utf8(run.vterm, 1);
    run.screen = vterm_obtain_screen(run.vterm);
    vterm_screen_set_callbacks(run.screen, &screenCallbacks, &run);
    vterm_screen_enable_altscreen(run.screen, 1);
    vterm_screen_reset(run.screen, 1);

    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    // HOME points at the run's directory; the entries from options are appended after this base,
    // not merged with it.
    std::vector<std::string> environment{"PATH=/usr/bin:/bin",
                                         "HOME=" + options.directory};
    environment.insert(environment.end(), options.environment.begin(),
                       options.environment.end());
    // argv and envp are built before the fork, so the child only calls chdir, close, execve and
    // _exit. Their pointers point into strings that outlive execve.
    std::vector<char*> argv;
    for (const auto& word : options.command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    // forkpty stores the master in run.master and gives the child the slave as its terminal. If it
    // throws, the emulator already made here is freed by the destructor.
    run.pid = forkpty(&run.master, nullptr, nullptr, &size);
    if (run.pid < 0)
        throw std::runtime_error("forkpty failed");
    if (run.pid == 0) {
        // Exit statuses 126 (chdir failed) and 127 (execve failed) show up in waitForExit; execve
        // does no PATH search, so command[0] must be a path.
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
            _exit(126);
        // The program gets the terminal alone, none of the test runner's
        // descriptors.
        for (int descriptor = 3; descriptor < 1024; ++descriptor)
            close(descriptor);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

void typeKeys(ProgramRun& run, const std::string& bytes)
{
    // Loops over partial writes and stops silently on an error or a zero write.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            write(run.master, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

namespace {

// What the terminal has to say (its answers, its paste marks).
std::string terminalOutput(ProgramRun& run)
{
    // Drains the emulator's output buffer 256 bytes at a time until a read returns 0.
    std::string output;
    char bytes[256];
    while (const std::size_t count =
               vterm_output_read(run.vterm, bytes, sizeof bytes))
        output.append(bytes, count);
    return output;
}

}  // namespace

// A terminal decides at a paste's start whether it marks it, and a paste
// it marked ends with the end mark, whatever the program asks of the
// terminal meanwhile.
bool startPaste(ProgramRun& run)
{
    // libvterm produces the start mark only if the program's output turned paste marking on;
    // whatever it produces is sent to the program as typed bytes.
    vterm_keyboard_start_paste(run.vterm);
    const std::string start = terminalOutput(run);
    typeKeys(run, start);
    return !start.empty();
}

void endPaste(ProgramRun& run, bool marked)
{
    // If the paste was marked but the emulator no longer produces an end mark, because the program
    // turned marking off meanwhile, the end mark is sent anyway. An unmarked paste with no end
    // mark sends an empty string, which writes nothing.
    vterm_keyboard_end_paste(run.vterm);
    const std::string end = terminalOutput(run);
    typeKeys(run, !end.empty() || !marked ? end : "\033[201~");
}

bool marksPastes(ProgramRun& run)
{
    // Asks only the emulator: both marks it produces are thrown away and nothing reaches the
    // program.
    vterm_keyboard_start_paste(run.vterm);
    const bool marked = !terminalOutput(run).empty();
    vterm_keyboard_end_paste(run.vterm);
    terminalOutput(run);
    return marked;
}

void pasteText(ProgramRun& run, const std::vector<std::string>& pieces)
{
    const bool marked = startPaste(run);
    for (const auto& piece : pieces) {
        typeKeys(run, piece);
        // Reading for 1 ms between pieces takes in the program's output meanwhile and keeps the
        // pieces apart.
        pump(run, 1ms);
    }
    endPaste(run, marked);
}

bool waitFor(ProgramRun& run, const std::function<bool()>& condition,
             std::chrono::milliseconds timeout)
{
    // The condition is checked before the first read and after each one. Each pump waits at most
    // 50 ms or the time left, whichever is shorter.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (!pump(run, left < 50ms ? left : 50ms))
            return condition();  // the terminal is gone: nothing will change
    }
}

bool waitForText(ProgramRun& run, int column, int row, const std::string& text,
                 std::chrono::milliseconds timeout)
{
    // Counts one cell per code point by skipping UTF-8 continuation bytes (10xxxxxx); for example
    // "é" (C3 A9) counts as 1 cell.
    int cells = 0;
    for (const char byte : text)
        cells += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return waitFor(
        run, [&] { return textAt(run, column, row, cells) == text; }, timeout);
}

bool waitForKeyMode(ProgramRun& run, std::chrono::milliseconds timeout)
{
    return waitFor(
        run,
        [&] {
            termios modes{};
            // The terminal's local modes are read through the master; the program has left line
            // mode once ECHO is off.
            return tcgetattr(run.master, &modes) == 0 &&
                   (modes.c_lflag & ECHO) == 0;
        },
        timeout);
}

int waitForExit(ProgramRun& run, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (run.exitStatus == -1) {
        int status = 0;
        // Polls without blocking and stores the raw status, which stops the destructor from
        // reaping the child again.
        if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
            run.exitStatus = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        // Once the terminal is gone pump returns at once, so the 5 ms sleep keeps this loop from
        // spinning.
        if (!pump(run, 20ms))
            usleep(5000);
    }
    // Take in the last of the output, written before the program ended.
    while (pump(run, 20ms) && !run.ended) {
        pollfd watched{run.master, POLLIN, 0};
        if (poll(&watched, 1, 0) <= 0)
            break;
    }
    return run.exitStatus;
}

void settle(ProgramRun& run, std::chrono::milliseconds quiet)
{
    // The deadline is fixed at the call, so output that arrives does not extend it.
    const auto deadline = std::chrono::steady_clock::now() + quiet;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !pump(run, left))
            return;
    }
}

void resizeTerminal(ProgramRun& run, int rows, int columns)
{
    // The emulator is resized first; TIOCSWINSZ on the master then sends SIGWINCH to the program's
    // foreground process group.
    vterm_set_size(run.vterm, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(run.master, TIOCSWINSZ, &size);
}

std::pair<int, int> cursorAt(ProgramRun& run)
{
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(run.vterm), &position);
    // Returned as (column, row), the reverse of VTermPos's field order.
    return {position.col, position.row};
}

Cell cellAt(ProgramRun& run, int column, int row)
{
    VTermScreenCell cell{};
    // VTermPos takes the row first. The glyph joins the cell's characters, combining ones
    // included, up to the first zero, so a cell never written stays "".
    vterm_screen_get_cell(run.screen, VTermPos{row, column}, &cell);
    Cell result{"", colourIndex(cell.fg, true), colourIndex(cell.bg, false),
                cell.attrs.bold != 0, cell.attrs.reverse != 0};
    for (int at = 0; at < VTERM_MAX_CHARS_PER_CELL && cell.chars[at] != 0; ++at)
        appendUtf8(result.glyph, cell.chars[at]);
    return result;
}

std::string textAt(ProgramRun& run, int column, int row, int cells)
{
    std::string text;
    // There is no bounds check; a count of 0 gives "".
    for (int at = column; at < column + cells; ++at) {
        const Cell cell = cellAt(run, at, row);
        text += cell.glyph.empty() ? " " : cell.glyph;
    }
    return text;
}

std::string rowText(ProgramRun& run, int row)
{
    int rows = 0;
    int columns = 0;
    vterm_get_size(run.vterm, &rows, &columns);
    const std::string text = textAt(run, 0, row, columns);
    // On a row that is all blanks find_last_not_of returns npos, and npos + 1 wraps to 0, which
    // gives "".
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string screenDump(ProgramRun& run)
{
    int rows = 0;
    int columns = 0;
    vterm_get_size(run.vterm, &rows, &columns);
    // The leading newline puts the first row on a line of its own after a message's text, and each
    // '|' marks where a row starts even when its text is cut short.
    std::string dump = "\n";
    for (int row = 0; row < rows; ++row)
        dump += "|" + rowText(run, row) + "\n";
    return dump;
}

namespace {

// The modes a terminal starts with on: the cursor shown, lines wrapped.
bool onAtStart(int mode)
{
    // 25 is the visible cursor and 7 the line wrap.
    return mode == 25 || mode == 7;
}

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

}  // namespace

std::string stateLeft(ProgramRun& run, bool characterSetAlone)
{
    // Rescans all output from its start, so the last setting of each mode wins. For example
    // "\033[?1049;25l" sets 1049 and 25 off: 1049 matches how it started and is not reported,
    // while 25 gives " mode ?25 off;".
    const std::string& output = run.output;
    std::map<int, bool> privateModes;
    bool keypadApplication = false;
    bool shiftedOut = false;       // SO: the G1 set in use
    char designatedG0 = 'B';
    for (std::size_t at = 0; at < output.size(); ++at) {
        if (output[at] == '\016') {
            shiftedOut = true;
        } else if (output[at] == '\017') {
            shiftedOut = false;
        } else if (output.compare(at, 2, "\033=") == 0) {
            keypadApplication = true;
        } else if (output.compare(at, 2, "\033>") == 0) {
            keypadApplication = false;
        } else if (output.compare(at, 2, "\033(") == 0 && at + 2 < output.size()) {
            designatedG0 = output[at + 2];
        } else if (output.compare(at, 3, "\033[?") == 0) {
            // Reads numbers separated by ';'. Only a sequence ending in 'h' or 'l' changes the
            // map, and any other final byte is ignored.
            std::vector<int> modes{0};
            std::size_t end = at + 3;
            for (; end < output.size(); ++end) {
                if (isDigit(output[end]))
                    modes.back() = modes.back() * 10 + (output[end] - '0');
                else if (output[end] == ';')
                    modes.push_back(0);
                else
                    break;
            }
            if (end < output.size() && (output[end] == 'h' || output[end] == 'l'))
                for (const int mode : modes)
                    privateModes[mode] = output[end] == 'h';
        }
    }
    std::string left;
    if (shiftedOut)
        left += " shifted out to the G1 set;";
    if (designatedG0 != 'B')
        left += std::string(" G0 set ") + designatedG0 + ";";
    // With characterSetAlone, only the shift state and the G0 designation are reported.
    if (characterSetAlone)
        return left;
    for (const auto& [mode, on] : privateModes)
        if (on != onAtStart(mode))
            left += " mode ?" + std::to_string(mode) + (on ? " on;" : " off;");
    if (keypadApplication)
        left += " keypad in application mode;";
    // These are the emulator's current pen, not the attributes of any cell; an attribute is
    // reported by its enum number.
    VTermState* state = vterm_obtain_state(run.vterm);
    for (const VTermAttr attribute :
         {VTERM_ATTR_BOLD, VTERM_ATTR_UNDERLINE, VTERM_ATTR_ITALIC,
          VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE}) {
        VTermValue value{};
        vterm_state_get_penattr(state, attribute, &value);
        if (value.number != 0)
            left += " attribute " + std::to_string(attribute) + " on;";
    }
    for (const VTermAttr attribute :
         {VTERM_ATTR_FOREGROUND, VTERM_ATTR_BACKGROUND}) {
        VTermValue value{};
        vterm_state_get_penattr(state, attribute, &value);
        // A colour is reported only when it carries neither the default-foreground nor the
        // default-background flag.
        if (!VTERM_COLOR_IS_DEFAULT_FG(&value.color) &&
            !VTERM_COLOR_IS_DEFAULT_BG(&value.color))
            left += attribute == VTERM_ATTR_FOREGROUND ? " a foreground colour;"
                                                       : " a background colour;";
    }
    return left;
}
