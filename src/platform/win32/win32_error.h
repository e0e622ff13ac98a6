#pragma once
// How the Windows backend reports a failing Win32 call.

// Throws Exception "<call> failed: <the system's text> (error N)" for GetLastError(), or
// "<call> failed (no error code from the system)" when the call set none.
[[noreturn]] void FailWin32(const char* call);
