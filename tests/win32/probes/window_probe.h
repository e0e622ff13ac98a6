#pragma once
// For the tests of the Windows backend, without a Windows header: what a form's window
// looks like from outside, and the system's messages sent to it.

struct TWindowRect {
    long Left, Top, Width, Height;
};

// The outer rectangle of this process's form window; throws Exception if there is none.
TWindowRect FormWindowRect();

// Sends the form window WM_DPICHANGED, as the system does when it moves to a monitor of
// `dpi`, with `suggested` as the rectangle the system suggests.
void SendDpiChanged(int dpi, const TWindowRect& suggested);
