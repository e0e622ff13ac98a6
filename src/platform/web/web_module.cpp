// The module's exports, which sivia.html calls: the page is the program's message loop.
// After the module's start (_initialize) and the program entry's sivia_open (which
// builds the main form), it calls
//   sivia_resize(w, h)     the canvas's new backing size; returns the pixels
//   sivia_click()          a left click; returns the pixels
//   sivia_stop_message()   why the module stopped, or null
//   sivia_tile(w, h, x0, y0, x1, y1)  keeps only columns x0..x1-1 and rows y0..y1-1 of a
//                          w x h client area, cleared to 0 (see WebWindow::Tile), for a
//                          worker that paints a subtree's leaves; returns the tile's pixels
//
// Exceptions: the module is built without them. Nothing in a paving throws; the one
// throw in the code (an interval array too large for the address space, in the one
// file built with exceptions on) cannot be reached with two components, and if it
// were, it would end in __cxa_throw below. That, memory running out (the new handler)
// and a canvas too large to address stop the module with a message; what the library
// aborts on traps without one. Either way the page shows a sentence in place of the
// picture and calls the module no more.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "web_window.h"

namespace {
// Fixed storage: the message may be set when memory has run out.
char stopMessage[256];

void OutOfMemory() { StopModule("out of memory"); }

// Installed when the module starts, before the program entry allocates anything.
[[maybe_unused]] const bool newHandlerSet = (std::set_new_handler(OutOfMemory), true);
}  // namespace

void StopModule(const char* message) {
    if (!stopMessage[0])  // the first cause, not a consequence
        std::strncpy(stopMessage, message[0] ? message : "an error", sizeof stopMessage - 1);
    __builtin_trap();
}

void ShowPlatformException(const Exception& e) { StopModule(e.what()); }

extern "C" {

__attribute__((export_name("sivia_resize"))) const std::uint32_t* SiviaResize(int width, int height) {
    MainWebWindow()->Resize(width, height);
    return MainWebWindow()->Pixels();
}

__attribute__((export_name("sivia_click"))) const std::uint32_t* SiviaClick() {
    MainWebWindow()->Click();
    return MainWebWindow()->Pixels();
}

__attribute__((export_name("sivia_tile"))) const std::uint32_t* SiviaTile(int width, int height, int x0, int y0, int x1,
                                                                           int y1) {
    MainWebWindow()->Tile(width, height, x0, y0, x1, y1);
    return MainWebWindow()->Pixels();
}

__attribute__((export_name("sivia_stop_message"))) const char* SiviaStopMessage() {
    return stopMessage[0] ? stopMessage : nullptr;
}

// What a throw compiles to. The C++ library here has no exception support, so a throw
// ends the module's work.
void* __cxa_allocate_exception(std::size_t) noexcept { StopModule("an error this page cannot recover from"); }
[[noreturn]] void __cxa_throw(void*, void*, void (*)(void*)) { StopModule("an error this page cannot recover from"); }

// What a thread_local with a destructor registers it with (the rows' evaluator, data/rows.cpp).
// The module has one thread, which never ends: the instance lives until the page drops it,
// memory and all, so no such destructor is ever due and none is kept.
int __cxa_thread_atexit(void (*)(void*), void*, void*) noexcept { return 0; }

}  // extern "C"
