/*
 * Measures a key's cost from several sides: the editor's key-to-screen time against a raw-mode
 * floor program and a plain curses peer, typed in turn in one run; bytes per key on a chosen
 * terminal; the peer's write calls under strace; the renderer's own time in this process; and
 * instructions per key under callgrind. Timing first calibrates each program's bytes for every key
 * of a round, then times each key only until that many bytes have come, and reads the screen only
 * when a round ends.
 */
#include "key_times.h"

#include <curses.h>
#include <term.h>

#include <fstream>
#include <iostream>
#include <string>

#include "driving.h"
#include "level.h"
#include "screen.h"
#include "session.h"
#include "terminfo.h"

namespace {

// One lap of keyRound, so each round ends on the corner cell where it began.
constexpr int roundOfKeys = 150;

// Each program's bytes for every key of a round: the second round's, as
// the first may start from another look than the rounds after it.
std::vector<std::size_t> calibrate(ProgramRun& run, bool drawsTheLevel,
                                   const std::string& name)
{
    // The first round's bytes are dropped; the second's are indexed by position, which fits later
    // rounds because keyRound gives the same keys each time.
    typeRound(run, roundOfKeys, drawsTheLevel, name);
    return typeRound(run, roundOfKeys, drawsTheLevel, name);
}

// The time from a key to the last of the bytes it is known to bring.
double timeKey(ProgramRun& run, const std::string& key, std::size_t bytes,
               KeyFigures& figures)
{
    const std::size_t before = run.output.size();
    const auto start = Clock::now();
    typeKeys(run, key);
    // Only the byte count is awaited, so the time stops at the last calibrated byte without
    // reading the screen; any extra bytes already in are still recorded.
    if (!waitFor(run, [&] { return run.output.size() >= before + bytes; }))
        fail("key's bytes did not come", run);
    const double time = milliseconds(Clock::now() - start);
    figures.times.push_back(time);
    figures.bytes.push_back(run.output.size() - before);
    return time;
}

void startPeer(ProgramRun& run, const std::vector<std::string>& command)
{
    startProgram(run, options(command));
    if (!waitFor(run, [&] { return highlightAt(run, 0, 0); }))
        fail("no screen from the curses program", run);
}

}  // namespace

InterleavedKeys measureKeysInterleaved(int rounds)
{
    ProgramRun editor;
    ProgramRun floor;
    ProgramRun curses;
    startLargest(editor, options());
    startProgram(floor, options({GLISK_BARE_PATH, "floor"}));
    if (!waitForKeyMode(floor))
        fail("the floor program did not start", floor);
    startPeer(curses, {GLISK_CURSES_PEER_PATH});

    const auto editorBytes = calibrate(editor, true, "the editor");
    const auto floorBytes = calibrate(floor, false, "the floor");
    const auto cursesBytes = calibrate(curses, true, "the curses program");
    InterleavedKeys figures;
    // All three programs run at once and each key goes to the editor, the floor and the peer in
    // turn, so a busy moment on the machine falls on all three alike.
    for (int round = 0; round < rounds; ++round) {
        const auto keys = keyRound(roundOfKeys);
        for (std::size_t at = 0; at < keys.size(); ++at) {
            timeKey(editor, keys[at].first, editorBytes[at], figures.editor);
            timeKey(floor, keys[at].first, floorBytes[at], figures.floor);
            timeKey(curses, keys[at].first, cursesBytes[at], figures.curses);
        }
        // Back where the round began, with no byte more than calibrated.
        settle(editor, 5ms);
        settle(curses, 5ms);
        // The floor draws no level, so only the editor and the peer are checked, and the failure
        // shows whichever is off the corner.
        if (!highlightAt(editor, 0, 0) || !highlightAt(curses, 0, 0))
            fail("a round ended elsewhere", highlightAt(editor, 0, 0) ? curses : editor);
    }
    // Peak memory is read while the editor still runs, before Escape ends it.
    figures.editor.peakKilobytes = peakResidentKilobytes(editor.pid);
    typeKeys(editor, "\033");
    waitForText(editor, 0, 0, pauseText);
    typeKeys(editor, "x");
    waitForExit(editor);
    return figures;
}

KeyFigures measureKeyBytes(const RunOptions& chosen, int keys)
{
    ProgramRun run;
    startLargest(run, chosen);
    KeyFigures figures;
    figures.bytes = typeRound(run, keys, true, "the editor");
    typeKeys(run, "\033");
    waitForText(run, 0, 0, pauseText);
    typeKeys(run, "x");
    waitForExit(run);
    return figures;
}

// The curses peer's write calls per key, under strace: those after its
// first screen, but for its end's.
double countPeerWrites(int keys)
{
    const std::string log = directory + "/peer-writes.log";
    ProgramRun run;
    startProgram(run, options({"/usr/bin/strace", "-qq", "-e", "trace=write",
                               "-e", "signal=none", "-o", log,
                               GLISK_CURSES_PEER_PATH}));
    if (!waitFor(run, [&] { return highlightAt(run, 0, 0); }))
        fail("no screen from the curses program under strace", run);
    typeRound(run, keys, true, "the curses program under strace");
    typeKeys(run, "q");
    waitForExit(run);
    std::ifstream trace(log);
    std::size_t writes = 0;
    bool drawn = false;
    for (std::string line; std::getline(trace, line);) {
        if (line.rfind("write(1,", 0) != 0)
            continue;
        // Writes count only after the one carrying the credit, the first screen's last text, and
        // not that one; the write holding 1049l, which leaves the alternate screen, is the end's
        // and is left out.
        if (drawn && line.find("1049l") == std::string::npos)
            ++writes;
        drawn = drawn || line.find("Ontwerp") != std::string::npos;
    }
    return static_cast<double>(writes) / keys;
}

std::vector<double> rendererMicroseconds(int keys)
{
    int error = 0;
    // The renderer reads its capabilities from the terminfo entry set up here, so its bytes are
    // those of xterm-256color.
    if (setupterm(const_cast<char*>("xterm-256color"), -1, &error) != OK) {
        std::cerr << "benchmark: no xterm-256color entry\n";
        return {};
    }
    session.renderer.terminfo = readCapabilities();
    session.renderer.unicodeGlyphs = true;
    const LevelGrid grid = buildGrid(maxWidth, maxHeight);
    // The full draw is rendered and its output thrown away first, so only the work of each move is
    // timed.
    drawScreen(grid, 0, 0);
    renderPicture(session.renderer);
    session.renderer.output.clear();
    std::vector<double> times;
    int column = 0;
    int row = 0;
    for (const auto& [key, position] : keyRound(keys)) {
        const auto start = Clock::now();
        drawCursorMove(grid, position.first, position.second, column, row);
        renderPicture(session.renderer);
        session.renderer.output.clear();
        times.push_back(milliseconds(Clock::now() - start) * 1000);
        // Column and row keep the cell the last move reached, handed to drawCursorMove beside the
        // new one.
        column = position.first;
        row = position.second;
    }
    return times;
}

namespace {

// The instructions callgrind counted in a program's whole run of so many
// keys: its "totals" line.
double instructionsOfARun(const std::vector<std::string>& program, int keys,
                          bool drawsTheLevel)
{
    // The name holds the program and the key count, so each of a program's two runs writes its own
    // file.
    const std::string counts = directory + "/callgrind." +
                               (drawsTheLevel ? "editor." : "floor.") +
                               std::to_string(keys);
    std::vector<std::string> command{"/usr/bin/valgrind", "--tool=callgrind",
                                     "-q", "--log-file=" + counts + ".log",
                                     "--callgrind-out-file=" + counts};
    command.insert(command.end(), program.begin(), program.end());
    ProgramRun run;
    if (drawsTheLevel) {
        startLargest(run, options(command));
    } else {
        startProgram(run, options(command));
        if (!waitForKeyMode(run))
            fail("the floor program did not start under callgrind", run);
    }
    typeRound(run, keys, drawsTheLevel, "a program under callgrind");
    typeKeys(run, "\033");
    // A lone Escape ends the floor; the editor instead pauses and needs one more key.
    if (drawsTheLevel) {
        waitForText(run, 0, 0, pauseText);
        typeKeys(run, "x");
    }
    waitForExit(run);
    std::ifstream found(counts);
    // The first number after the colon of callgrind's totals or summary line is the run's
    // instruction count.
    for (std::string line; std::getline(found, line);)
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
            return std::stod(line.substr(line.find(':') + 1));
    std::cerr << "benchmark: no count from callgrind in " << counts << "\n";
    return 0;
}

}  // namespace

KeyInstructions instructionsPerKey(int rounds)
{
    constexpr int fewer = roundOfKeys;
    const int more = roundOfKeys * rounds;
    const auto perKey = [&](const std::vector<std::string>& program,
                            bool drawsTheLevel) {
        // The difference between a run of several laps and a run of one lap, divided by the keys
        // between them, cancels start-up and exit: for 3 rounds, (count at 450 - count at 150) /
        // 300.
        return (instructionsOfARun(program, more, drawsTheLevel) -
                instructionsOfARun(program, fewer, drawsTheLevel)) /
               (more - fewer);
    };
    return {perKey({editorPath()}, true), perKey({GLISK_BARE_PATH, "floor"}, false)};
}
