/*
 * Turns the thread's last error into an Exception with the system's text in UTF-8.
 */
#include "win32_error.h"

// forms.h first: <windows.h> defines macros (DEFAULT_CHARSET) that clash with its names.
#include "platform/forms.h"

#include <windows.h>

#include <string>

namespace {
std::string Narrow(const wchar_t* text) {
    // Length -1 makes the count include the final null: 0 is a failure, 1 an empty text, and both
    // return an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string narrow(n, '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), n, nullptr, nullptr) != n) return {};
    narrow.pop_back();
    return narrow;
}
}  // namespace

void FailWin32(const char* call) {
    // Read before other calls can overwrite it.
    const DWORD code = GetLastError();
    if (code == ERROR_SUCCESS) throw Exception(std::string(call) + " failed (no error code from the system)");
    // FormatMessageW allocates this buffer, so it is freed below, before the throw.
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n && text ? Narrow(text) : "unknown error";
    if (text) LocalFree(text);
    // System texts usually end in a line break, which would split the message before its error
    // number.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    throw Exception(std::string(call) + " failed: " + message + " (error " + std::to_string(code) + ")");
}
