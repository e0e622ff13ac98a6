/*
 * Ends a program with a message and an exit status, and makes user text fit for one line of a
 * message. The functions that exit never return, SetupError hands status 2 on to UsageError, and
 * Shown only builds text for its caller.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void PrintAndExit(const char* program, const std::string& text) {
    std::fputs(text.c_str(), stdout);
    // Standard output may be buffered, so a failed write can show only at this flush; without it,
    // lost text would still exit 0.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(errno));
        std::exit(1);
    }
    std::exit(0);
}

void UsageError(const char* program, const std::string& message) {
    const char* end = !message.empty() && message.back() == '\n' ? "" : "\n";
#ifdef _WIN32
    const char* try_format = "%s: %s%sTry \"%s --help\".\n";  // as cmd.exe quotes
#else
    const char* try_format = "%s: %s%sTry '%s --help'.\n";
#endif
    std::fprintf(stderr, try_format, program, message.c_str(), end, program);
    std::exit(2);
}

void SetupError(const char* program, const std::string& message, int status) {
    if (status == 2) UsageError(program, message);
    const char* end = !message.empty() && message.back() == '\n' ? "" : "\n";
    std::fprintf(stderr, "%s: %s%s", program, message.c_str(), end);
    std::exit(status);
}

std::string Shown(std::string_view argument) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(argument.size());
    for (const char c : argument) {
        // Unsigned, so that a byte from 0x80 up is not negative: it passes unchanged, while 0x1b
        // becomes \x1b.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}
