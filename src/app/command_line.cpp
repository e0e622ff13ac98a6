#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void PrintAndExit(const char* program, const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(errno));
        std::exit(1);
    }
    std::exit(0);
}

void UsageError(const char* program, const std::string& message) {
    const char* end = !message.empty() && message.back() == '\n' ? "" : "\n";
    std::fprintf(stderr, "%s: %s%sTry '%s --help'.\n", program, message.c_str(), end, program);
    std::exit(2);
}
