#include "progress.h"

#include <cstdlib>

#if !defined(_WIN32)
#include <unistd.h>
#endif
#if !defined(_WIN32) && !defined(__wasi__)  // WebAssembly has no signals
#define SIVIA_PROGRESS_SIGNALS 1
#include <signal.h>
#endif

namespace {
constexpr auto kEvery = std::chrono::milliseconds(250);
constexpr char kErase[] = "\r\033[K";

#if defined(_WIN32)
// The Windows program has the GUI subsystem: a console it writes to is the one of the
// shell that started it, which has gone on to its next prompt and may not read escapes.
bool OnATerminal() { return false; }
#else
bool OnATerminal() { return isatty(STDERR_FILENO) != 0; }
#endif

#if !defined(SIVIA_PROGRESS_SIGNALS)
void EraseOnSignals() {}
void MarkShown(bool) {}
#else

// Whether a line may be on the terminal now, for the signal handler.
volatile sig_atomic_t g_shown = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_before[3];

void MarkShown(bool shown) { g_shown = shown; }

extern "C" void EraseAndPassOn(int signal, siginfo_t* info, void* context) {
    if (g_shown) {
        const ssize_t written = write(STDERR_FILENO, kErase, sizeof kErase - 1);
        static_cast<void>(written);  // nothing to do about a failure here
        g_shown = 0;
    }
    int i = 0;
    while (kSignals[i] != signal) ++i;
    const struct sigaction& before = g_before[i];
    if (before.sa_flags & SA_SIGINFO) {
        before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler != SIG_DFL) {
        before.sa_handler(signal);
    } else {
        // Blocked while this handler runs: the default action follows its return.
        sigaction(signal, &before, nullptr);
        raise(signal);
    }
}

bool InstallEraseAndPassOn() {
    for (int i = 0; i < 3; ++i) {
        if (sigaction(kSignals[i], nullptr, &g_before[i]) != 0 || g_before[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_sigaction = EraseAndPassOn;
        action.sa_flags = SA_SIGINFO | (g_before[i].sa_flags & SA_RESTART);
        action.sa_mask = g_before[i].sa_mask;
        sigaddset(&action.sa_mask, kSignals[i]);
        sigaction(kSignals[i], &action, nullptr);
    }
    return true;
}

// Once in the process (never over itself), at the first line shown: after the
// program's own handlers are in place.
void EraseOnSignals() { [[maybe_unused]] static const bool installed = InstallEraseAndPassOn(); }
#endif

std::chrono::steady_clock::duration FirstShowing() {
    const char* after = std::getenv("SIVIA_PROGRESS_AFTER");
    const double seconds = after ? std::strtod(after, nullptr) : 1.0;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds >= 0 && seconds < 1e6 ? seconds : 1.0));
}
}  // namespace

ProgressLine::ProgressLine(const char* program)
    : program_(program), terminal_(OnATerminal()), start_(std::chrono::steady_clock::now()),
      next_(start_ + FirstShowing()) {}

void ProgressLine::Look() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + kEvery;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    EraseOnSignals();
    MarkShown(true);  // before the text, so that a signal during it still erases
    std::fprintf(stderr, "\r%s: %lld leaves, %.1f s\033[K", program_, leaves_, seconds);
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::Restart() {
    Finish();
    leaves_ = 0;
    start_ = std::chrono::steady_clock::now();
    next_ = start_ + FirstShowing();
}

void ProgressLine::Finish() {
    if (!shown_) return;
    std::fputs(kErase, stderr);
    std::fflush(stderr);
    MarkShown(false);
    shown_ = false;
}
