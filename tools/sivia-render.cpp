// sivia-render: the picture of one click, without a window, written to a PNG file.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_form.h"
#include "platform/offscreen/offscreen.h"
#include "sivia/sivia.h"

namespace {

constexpr const char* kUsage =
    "Usage: sivia-render [--size WxH] [--output FILE.png] [--leaves FILE.csv]\n"
    "Paves the ring 1 <= x^2 + y^2 + x*y <= 2 over [-3, 3] x [-3, 3] as one click on\n"
    "the program's window would, and writes the client area as an RGB PNG.\n"
    "\n"
    "  --size WxH         client area in pixels, each side 1 to 16384 (default 1920x1080)\n"
    "  --output FILE.png  where to write the picture (default sivia.png)\n"
    "  --leaves FILE.csv  also write the leaves in paint order:\n"
    "                     class,x_lo,x_hi,y_lo,y_hi with class inside, outside or undetermined\n"
    "  --help             show this help and exit\n";

constexpr int kMaxSide = 16384;

struct Options {
    int width = 1920, height = 1080;
    std::string output = "sivia.png";
    std::string leaves;  // empty: none
};

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "sivia-render: %s\nTry 'sivia-render --help'.\n", message.c_str());
    std::exit(2);
}

bool ParseSide(std::string_view text, int& side) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    std::from_chars(text.data(), text.data() + text.size(), side);
    return side >= 1 && side <= kMaxSide;
}

bool ParseSize(std::string_view text, Options& o) {
    const auto x = text.find('x');
    return x != std::string_view::npos && ParseSide(text.substr(0, x), o.width) &&
           ParseSide(text.substr(x + 1), o.height);
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        std::string_view name = arg, value;
        bool inlineValue = false;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        if (name != "--size" && name != "--output" && name != "--leaves")
            UsageError("unknown option '" + std::string(arg) + "'");
        if (!inlineValue) {
            if (i + 1 >= argc) UsageError("option '" + std::string(name) + "' needs a value");
            value = argv[++i];
        }
        if (name == "--size") {
            if (!ParseSize(value, o))
                UsageError("bad size '" + std::string(value) + "': expected WxH, each side 1 to 16384");
        } else if (value.empty()) {
            UsageError("option '" + std::string(name) + "' needs a file name");
        } else if (name == "--output") {
            o.output = value;
        } else {
            o.leaves = value;
        }
    }
    return o;
}

// Writes a file through a temporary beside it, renamed into place only once complete,
// so a failure never leaves a partial file under the target's name.
class AtomicFile {
public:
    explicit AtomicFile(const std::string& target) : target_(target) {
        std::string templ = target + ".XXXXXX";
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0) return;
        temp_ = name.data();
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);  // as an ordinary new file, not mkstemp's 0600
        file_ = fdopen(fd, "wb");
        if (!file_) close(fd);
    }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() {
        if (file_) std::fclose(file_);
        if (!temp_.empty()) unlink(temp_.c_str());
    }
    std::FILE* get() const { return file_; }
    // Flushes, closes and renames; false (with errno set) if any step failed.
    bool Commit() {
        if (!file_) return false;
        const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_) && fsync(fileno(file_)) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!flushed || !closed || std::rename(temp_.c_str(), target_.c_str()) != 0) return false;
        temp_.clear();
        return true;
    }

private:
    std::string target_, temp_;
    std::FILE* file_ = nullptr;
};

// Returns the exit status, so that main's temporaries are removed on the way out.
int WriteError(const std::string& path) {
    std::fprintf(stderr, "sivia-render: cannot write '%s': %s\n", path.c_str(), std::strerror(errno));
    return 1;
}

bool WritePng(std::FILE* f, const OffscreenBackend& surface) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    const int w = surface.ClientWidth(), h = surface.ClientHeight();
    std::vector<png_byte> row(static_cast<std::size_t>(w) * 3);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    const std::uint32_t* pixels = surface.Pixels().data();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + x];
            row[3 * x] = static_cast<png_byte>(p >> 16);
            row[3 * x + 1] = static_cast<png_byte>(p >> 8);
            row[3 * x + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct Leaf {
    tbool t;
    double xlo, xhi, ylo, yhi;
};

struct LeafRecorder {
    std::vector<Leaf>* leaves;
    int counts[3] = {0, 0, 0};  // inside, outside, undetermined
    void operator()(const box& X, tbool t) {
        ++counts[t.value];
        if (leaves) leaves->push_back(Leaf{t, Inf(X[1]), Sup(X[1]), Inf(X[2]), Sup(X[2])});
    }
};

const char* ClassName(tbool t) { return t == tb_true ? "inside" : t == tb_false ? "outside" : "undetermined"; }

bool WriteLeaves(std::FILE* f, const std::vector<Leaf>& leaves) {
    std::fputs("class,x_lo,x_hi,y_lo,y_hi\n", f);
    char line[160];
    for (const Leaf& l : leaves) {
        char* p = line;
        char* end = line + sizeof line;
        const std::size_t n = std::strlen(ClassName(l.t));
        std::memcpy(p, ClassName(l.t), n);
        p += n;
        for (double v : {l.xlo, l.xhi, l.ylo, l.yhi}) {
            *p++ = ',';
            p = std::to_chars(p, end, v).ptr;
        }
        *p++ = '\n';
        std::fwrite(line, 1, static_cast<std::size_t>(p - line), f);
    }
    return !std::ferror(f);
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);

    OffscreenBackend surface(o.width, o.height);
    TForm1 form(surface);
    const auto start = std::chrono::steady_clock::now();
    form.Click();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    // The same paving again, for the leaves themselves: the picture has only pixels.
    std::vector<Leaf> leaves;
    LeafRecorder recorder{o.leaves.empty() ? nullptr : &leaves};
    Pave(X0, recorder);

    // Both files are complete before either is renamed into place.
    std::unique_ptr<AtomicFile> csv;
    if (!o.leaves.empty()) {
        csv = std::make_unique<AtomicFile>(o.leaves);
        if (!csv->get() || !WriteLeaves(csv->get(), leaves)) return WriteError(o.leaves);
    }
    AtomicFile png(o.output);
    if (!png.get() || !WritePng(png.get(), surface) || !png.Commit()) return WriteError(o.output);
    if (csv && !csv->Commit()) return WriteError(o.leaves);

    const int total = recorder.counts[0] + recorder.counts[1] + recorder.counts[2];
    std::printf("%dx%d: %d leaves, %d inside, %d outside, %d undetermined, painted in %.2f ms -> %s\n", o.width,
                o.height, total, recorder.counts[0], recorder.counts[1], recorder.counts[2], ms, o.output.c_str());
    return 0;
}
