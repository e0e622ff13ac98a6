#pragma once
// What every program does alike with its command line: help, version, bad usage.
#include <string>
#include <string_view>

// Writes text to standard output and exits: 0, or 1 with a message on standard error
// where standard output cannot be written.
[[noreturn]] void PrintAndExit(const char* program, const std::string& text);

// "PROGRAM: MESSAGE" and "Try 'PROGRAM --help'." on standard error, exit status 2.
// A message of several lines (a formula that does not parse) is printed as it is.
[[noreturn]] void UsageError(const char* program, const std::string& message);

// An argument as a message quotes it: on one line, each control character written as an
// escape (\n, \t, \xNN), so that what a user typed by mistake cannot break or forge lines.
std::string Shown(std::string_view argument);

// A failure before anything is done: UsageError for status 2; otherwise "PROGRAM:
// MESSAGE" on standard error and that status (1: a file that cannot be read).
[[noreturn]] void SetupError(const char* program, const std::string& message, int status);
