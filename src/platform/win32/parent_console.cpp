// A GUI-subsystem program gets no console: started from cmd.exe, its standard output and
// error lead nowhere, and --help, --version or a usage error would print nothing. Before
// main, each of the two that has no file, pipe or device behind it is opened on the
// console of the process that started this one, where it has one. A redirected stream is
// left as it is. (cmd.exe does not wait for a GUI program: what it writes comes after
// the next prompt.)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

// Whether the standard handle leads somewhere: a file, a pipe, a console or a device.
bool Usable(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// Points the standard handle and the C stream at the console. The stream has no
// descriptor (freopen refuses it), so it takes the one of a stream opened on the console,
// as the C runtime's documentation does it for a GUI program's console.
void OpenOnConsole(DWORD which, std::FILE* stream) {
    const HANDLE h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_TEXT);
    std::FILE* console = fd >= 0 ? _fdopen(fd, "w") : nullptr;
    if (!console) {
        CloseHandle(h);
        return;
    }
    SetStdHandle(which, h);
    *stream = *console;
    std::setvbuf(stream, nullptr, _IONBF, 0);
}

bool UseParentConsole() {
    const bool out = Usable(STD_OUTPUT_HANDLE), err = Usable(STD_ERROR_HANDLE);
    if (out && err) return false;
    // Access denied: attached to a console already (Wine gives a GUI program its parent's).
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return false;
    if (!out) OpenOnConsole(STD_OUTPUT_HANDLE, stdout);
    if (!err) OpenOnConsole(STD_ERROR_HANDLE, stderr);
    return true;
}

[[maybe_unused]] const bool g_parentConsole = UseParentConsole();

}  // namespace
