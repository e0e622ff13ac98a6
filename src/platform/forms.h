#pragma once
// The small component layer the program is written against: colours, brush, pen,
// canvas, form, application and the exception type. A form draws through a
// TFormBackend; exactly one kind of window backend is linked into each program.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "icon.h"

using TColor = std::uint32_t;  // 0x00BBGGRR

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clWindowText = clBlack;
inline constexpr TColor clBtnFace = 0xF0F0F0;  // a form's background

enum TBrushStyle : int { bsSolid = 0 };
enum TWindowState : int { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };
enum TFontCharset : int { DEFAULT_CHARSET = 1 };

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// The base of every error the platform layer reports.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class TBrush {
public:
    TBrushStyle Style = bsSolid;
    TColor Color = clWhite;
};

class TPen {
public:
    TColor Color = clBlack;
    int Width = 1;
};

class TFont {
public:
    TFontCharset Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    int Height = -11;
    std::string Name = "MS Sans Serif";
};

// A client area's size in pixels.
struct TClientSize {
    int Width, Height;
};

// Where a form's client area lives: a window, or a buffer in memory.
class TFormBackend {
public:
    virtual ~TFormBackend() = default;
    // The client area's current size (it changes when a window is resized), both sides
    // from one look at the window.
    virtual TClientSize ClientSize() const = 0;
    int ClientWidth() const { return ClientSize().Width; }
    int ClientHeight() const { return ClientSize().Height; }
    // Rectangle(X1, Y1, X2, Y2) with the corners in any order: columns min(X)..max(X)-1
    // and rows min(Y)..max(Y)-1, outermost ring in the pen colour, inside in the brush
    // colour, clipped to the client area. One pixel wide or tall is all pen; 1x1 or
    // empty draws nothing.
    virtual void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) = 0;
};

class TCanvas {
public:
    explicit TCanvas(TFormBackend& backend) : backend_(&backend) {}
    TBrush Brush;  // a new canvas: solid white brush
    TPen Pen;      // and a black pen one pixel wide

    void Rectangle(int X1, int Y1, int X2, int Y2) { backend_->Rectangle(X1, Y1, X2, Y2, Brush, Pen); }

private:
    TFormBackend* backend_;
};

class TForm;
using TFormEventHandler = void (TForm::*)(TObject* Sender);

// The stored properties of a form class, applied when a form is built.
struct TFormResource {
    int Left, Top;       // restored position
    int Width, Height;   // restored outer size
    const char* Caption;
    TFont Font;
    TWindowState WindowState;
    TFormEventHandler OnClick;  // may be null
    int PixelsPerInch, TextHeight;
    const TIcon* Icon;          // the window's icon; may be null
};

class TForm : public TObject {
public:
    TForm(TFormBackend& backend, const TFormResource& resource);
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    TCanvas Canvas;
    int ClientWidth() const { return backend_->ClientWidth(); }
    int ClientHeight() const { return backend_->ClientHeight(); }
    TClientSize ClientSize() const { return backend_->ClientSize(); }

    int Left, Top, Width, Height;
    std::string Caption;
    TFont Font;
    TWindowState WindowState;
    int PixelsPerInch, TextHeight;
    const TIcon* Icon;  // may be null: no icon of its own
    TNotifyEvent OnClick;

    // What the platform calls when the client area is clicked.
    void Click() {
        if (OnClick) OnClick(this);
    }

private:
    TFormBackend* backend_;
};

// A form's backend that is a window on screen, provided by the linked window backend.
class TWindow : public TFormBackend {
public:
    // Creates and shows the window from the form's properties; throws Exception.
    virtual void Open(TForm& form) = 0;
    // Delivers the window's messages (clicks call form.Click()) until it is closed;
    // throws Exception if the display goes away.
    virtual void Run() = 0;
};

// Provided by the window backend linked into the program.
std::unique_ptr<TWindow> NewPlatformWindow();
void ShowPlatformException(const Exception& e);

class TApplication {
public:
    void Initialize() {}
    // Builds a form of class T in a new window and stores it in ref; the first
    // form created is the main form, whose closing ends Run.
    template <class T>
    void CreateForm(T*& ref) {
        std::unique_ptr<TWindow> window = NewPlatformWindow();
        auto form = std::make_unique<T>(*window);
        window->Open(*form);
        ref = form.get();
        forms_.push_back(Entry{std::move(window), std::move(form)});
    }
    // The message loop of the main form; returns when it is closed.
    void Run();
    void ShowException(const Exception& e) { ShowPlatformException(e); }

private:
    struct Entry {
        std::unique_ptr<TWindow> window;
        std::unique_ptr<TForm> form;
    };
    std::vector<Entry> forms_;
};

extern TApplication* Application;
