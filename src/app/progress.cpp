#include "progress.h"

#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#define SIVIA_ISATTY _isatty
#else
#include <unistd.h>
#define SIVIA_ISATTY isatty
#endif

namespace {
constexpr auto kEvery = std::chrono::milliseconds(250);

std::chrono::steady_clock::duration FirstShowing() {
    const char* after = std::getenv("SIVIA_PROGRESS_AFTER");
    const double seconds = after ? std::strtod(after, nullptr) : 1.0;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds >= 0 && seconds < 1e6 ? seconds : 1.0));
}
}  // namespace

ProgressLine::ProgressLine(const char* program)
    : program_(program), terminal_(SIVIA_ISATTY(2) != 0), start_(std::chrono::steady_clock::now()),
      next_(start_ + FirstShowing()) {}

void ProgressLine::Look() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + kEvery;
    const double seconds = std::chrono::duration<double>(now - start_).count();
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
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}
