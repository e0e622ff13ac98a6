#pragma once
// The progress of a long paving, for a person watching a terminal: once a paving has
// run a second, standard error shows "NAME: N leaves, T s" on one line, rewritten in
// place a few times a second and erased at the end. Nothing at all where standard
// error is not a terminal (a pipe, a file), nor on Windows. The environment variable
// SIVIA_PROGRESS_AFTER, in seconds, moves the first showing (for the tests).
// SIGINT, SIGTERM or SIGHUP while the line is shown erases it first, so the shell's
// prompt starts on a clean line, and then does what the signal did before the line
// was first shown (a handler of the program's, or the default); an ignored signal
// stays ignored.
#include <chrono>
#include <cstdio>

class ProgressLine {
public:
    // Starts counting at once.
    explicit ProgressLine(const char* program);
    ~ProgressLine() { Finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Counts one leaf; looks at the clock every kLeavesPerLook.
    void Leaf() {
        if (++leaves_ % kLeavesPerLook == 0 && terminal_) Look();
    }
    // Erases the line, if one was shown.
    void Finish();
    // Erases the line, if one was shown, and counts anew from now: the next paving.
    void Restart();

private:
    // Often enough for leaves that cost milliseconds each (quantified sets): a clock read
    // costs some 20 ns, and only on a terminal.
    static constexpr long long kLeavesPerLook = 64;
    void Look();

    const char* program_;
    bool terminal_;
    bool shown_ = false;
    long long leaves_ = 0;
    std::chrono::steady_clock::time_point start_, next_;
};
