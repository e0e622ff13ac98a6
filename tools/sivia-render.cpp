// sivia-render: the picture of one click, without a window, written to a PNG, SVG or PDF
// file, optionally framed by axes and a legend. It paves and paints through the library's
// API (<sivia/sivia.h>) alone: the command line, the files, the figure and the CSV are
// its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <string_view>
#include <vector>

#include <sivia/sivia.h>

#include "app/command_line.h"
#include "app/equal_scales.h"
#include "app/progress.h"
#include "app/set_options.h"
#include "figure.h"
#include "figure_files.h"
#include "leaf_areas.h"
#include "output_file.h"
#include "platform/offscreen/png_writer.h"

namespace {

constexpr const char* kUsageHead =
    "Usage: sivia-render [--set FORMULA] [--box XMIN,XMAX,YMIN,YMAX] [--eps E]\n"
    "                    [--method bisection|separator] [--threads N]\n"
    "                    [--vars NAME,NAME] [--data FILE.csv] [--outliers Q]\n"
    "                    [--aspect stretch|equal] [--size WxH] [--axes]\n"
    "                    [--output FILE.png|FILE.svg|FILE.pdf] [--leaves FILE.csv]\n"
    "Paves a set of the plane (by default the ring 1 <= x^2 + y^2 + x*y <= 2 over\n"
    "[-3, 3] x [-3, 3]) as one click on the program's window would, and writes the\n"
    "client area as an RGB PNG, as SVG or as PDF.\n"
    "\n";
constexpr const char* kUsage =
    "  --size WxH         client area in pixels, each side 1 to 16384 (default 1920x1080)\n"
    "  --axes             frame the client area with axes, ticks, the unknowns'\n"
    "                     names, the formula and a legend with the areas; the\n"
    "                     client area keeps its size and its pixels\n"
    "  --output FILE      where to write the picture (default sivia.png); the extension,\n"
    "                     .png, .svg or .pdf in any case, picks the format (PDF: one\n"
    "                     pixel one point); a device or FIFO without one gets PNG\n"
    "  --leaves FILE.csv  also write the leaves in paint order:\n"
    "                     class,x_lo,x_hi,y_lo,y_hi with class inside, outside or undetermined;\n"
    "                     with --data also rows_true,rows_possible,rows_false: of an\n"
    "                     inside or undetermined leaf, how many rows are proven true on\n"
    "                     it, how many not proven false, and the numbers of the rows\n"
    "                     proven false, the outliers (empty for an outside leaf)\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n";

constexpr int kMaxSide = 16384;

enum class Format { Png, Svg, Pdf };

struct Options {
    SetOptions set;
    int width = 1920, height = 1080;
    std::string output = "sivia.png";
    Format format = Format::Png;
    std::string leaves;  // empty: none
    bool axes = false;
    Aspect aspect = Aspect::Stretch;
};

[[noreturn]] void BadUsage(const std::string& message) { UsageError("sivia-render", message); }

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

// Whether a write to the path reaches the file that standard output is (/dev/stdout,
// whatever standard output was redirected to).
bool IsStandardOutput(const std::string& path) {
    struct stat target, out;
    return fstat(STDOUT_FILENO, &out) == 0 && stat(path.c_str(), &target) == 0 && target.st_dev == out.st_dev &&
           target.st_ino == out.st_ino;
}

// The format the output's extension names, in any case; standard output, or a device
// or FIFO, named without an extension (/dev/stdout) gets PNG.
bool FormatOf(const std::string& path, Format& format) {
    const std::string base = path.substr(path.rfind('/') + 1);
    const auto dot = base.rfind('.');
    if (dot == std::string::npos) {
        struct stat st;
        format = Format::Png;
        return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (!S_ISREG(st.st_mode) || IsStandardOutput(path));
    }
    std::string ext = base.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    format = ext == "svg" ? Format::Svg : ext == "pdf" ? Format::Pdf : Format::Png;
    return ext == "png" || ext == "svg" || ext == "pdf";
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h")
            PrintAndExit("sivia-render",
                         std::string(kUsageHead) + kSetOptionsHelp + kDataOptionsHelp + kAspectHelp + kUsage +
                             kSetLanguageHelp + kDataExampleHelp);
        if (arg == "--version") PrintAndExit("sivia-render", std::string("sivia-render ") + sivia::version() + "\n");
        if (arg == "--axes") {
            o.axes = true;
            continue;
        }
        std::string error;
        SetOptionResult taken = TakeAspectOption(argc, argv, i, o.aspect, error);
        if (taken == SetOptionResult::NotOurs) taken = TakeSetOption(argc, argv, i, o.set, error);
        switch (taken) {
            case SetOptionResult::Taken: continue;
            case SetOptionResult::Error: BadUsage(error);
            case SetOptionResult::NotOurs: break;
        }
        std::string_view name = arg, value;
        bool inlineValue = false;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        if (name != "--size" && name != "--output" && name != "--leaves")
            BadUsage("unknown option '" + Shown(arg) + "'");
        if (!inlineValue) {
            if (i + 1 >= argc) BadUsage("option '" + std::string(name) + "' needs a value");
            value = argv[++i];
        }
        if (name == "--size") {
            if (!ParseSize(value, o))
                BadUsage("bad size '" + Shown(value) + "': expected WxH, each side 1 to 16384");
        } else if (value.empty()) {
            BadUsage("option '" + std::string(name) + "' needs a file name");
        } else if (name == "--output") {
            o.output = value;
        } else {
            o.leaves = value;
        }
    }
    if (!FormatOf(o.output, o.format))
        BadUsage("cannot tell the format of '" + o.output + "': the name must end in .png, .svg or .pdf");
    return o;
}

// Returns the exit status, so that main's temporaries are removed on the way out.
int WriteError(const std::string& path) {
    std::fprintf(stderr, "sivia-render: cannot write '%s': %s\n", path.c_str(), std::strerror(errno));
    return 1;
}

const char* ClassName(sivia::Class c) {
    return c == sivia::Class::inside ? "inside" : c == sivia::Class::outside ? "outside" : "undetermined";
}

// A write of the leaves failed; errno says why.
struct LeavesWriteFailed {};

// The leaves as CSV, one line each as it comes: class,x_lo,x_hi,y_lo,y_hi with the
// shortest decimals that read back exactly.
class LeavesCsv {
public:
    // With a table (--data), each inside and undetermined leaf also says how many rows
    // hold on it (kRowCountsHeader).
    LeavesCsv(std::FILE* f, const sivia::Set& set) : f_(f), set_(set), rows_(set.rows() > 0) {
        std::fputs("class,x_lo,x_hi,y_lo,y_hi", f_);
        if (rows_) std::fprintf(f_, ",%s", kRowCountsHeader);
        std::fputc('\n', f_);
    }

    void Write(const sivia::Box& X, sivia::Class c) {
        char line[160];
        char* p = line;
        char* end = line + sizeof line;
        const std::size_t n = std::strlen(ClassName(c));
        std::memcpy(p, ClassName(c), n);
        p += n;
        for (double v : {X.xlo, X.xhi, X.ylo, X.yhi}) {
            *p++ = ',';
            p = std::to_chars(p, end, v).ptr;
        }
        std::fwrite(line, 1, static_cast<std::size_t>(p - line), f_);
        if (rows_) WriteRowCounts(X, c);
        std::fputc('\n', f_);
        // A failed write (a full disk, a closed pipe) ends the paving at once.
        if (++lines_ % 4096 == 0 && std::ferror(f_)) throw LeavesWriteFailed{};
    }
    bool Ok() const { return !std::ferror(f_); }

private:
    // The row columns (data_options.h) of a leaf.
    void WriteRowCounts(const sivia::Box& X, sivia::Class c) {
        if (c == sivia::Class::outside) {
            std::fputs(kOutsideRowCounts, f_);
            return;
        }
        const sivia::RowCounts counts = set_.count_rows(X);
        std::fputs(RowCountsText(counts.proven_true, counts.possible, counts.proven_false).c_str(), f_);
    }

    std::FILE* f_;
    const sivia::Set& set_;
    bool rows_;
    long long lines_ = 0;
};

// Descriptors 0 to 2 that were closed at start stay unusable (read-only /dev/null),
// so that no file opened later takes their place and receives the status line.
void HoldStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDONLY);
}

LegendEntry LeafColours(sivia::Class c, std::string text) {
    const sivia::Colours colours = sivia::colours(c);
    return LegendEntry{colours.fill, colours.outline, std::move(text)};
}

// Printable ASCII, for a title: anything else shows as '?', and a formula too long for
// one line is cut.
std::string Printable(const std::string& text) {
    constexpr std::size_t kLongest = 200;
    std::string out = text.size() > kLongest ? text.substr(0, kLongest - 3) + "..." : text;
    for (char& c : out)
        if (c < ' ' || c > '~') c = '?';
    return out;
}

// The figure around a paving of `box`: the unknowns' names, the formula, each class's
// colours and area, and the bounds of the set's area; with a table, its rows and the
// outliers allowed.
Figure FigureOf(const Options& o, const sivia::Set& set, const sivia::Box& box, const LeafAreas& areas) {
    using sivia::Class;
    Figure f{o.width, o.height, box, set.horizontal(), set.vertical(),
             Printable(o.set.formula.value_or(kRingFormula)), {}, {}};
    const auto area = [&](Class c) { return "area " + Decimal(areas.Area(c), 4); };
    f.legend.push_back(LeafColours(Class::inside, "inside, " + area(Class::inside)));
    f.legend.push_back(LeafColours(Class::undetermined, "undetermined, " + area(Class::undetermined)));
    f.legend.push_back(LeafColours(Class::outside, "outside, " + area(Class::outside)));
    if (set.rows() > 0) {
        const std::string& file = *o.set.data.file;
        f.notes.push_back("over the " + std::to_string(set.rows()) + " rows of " +
                          Printable(file.substr(file.find_last_of('/') + 1)) + ",");
        f.notes.push_back("all but at most " + std::to_string(set.outliers()) + (set.outliers() == 1 ? " row" : " rows"));
    }
    f.notes.push_back("the set's area within the box:");
    f.notes.push_back(Decimal(areas.SetLow(), 4, -1) + " to " + Decimal(areas.SetHigh(), 4, 1));
    return f;
}

// The picture in the format asked, framed by the figure where one is given.
bool WritePicture(std::FILE* f, const Options& o, const sivia::Picture& picture, const Figure* figure,
                  const FigureLayout* layout) {
    if (!figure && o.format != Format::Pdf) {
        const std::vector<unsigned char> bytes = picture.bytes();
        return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    switch (o.format) {
        case Format::Png:
            return WritePng(f, RasterFigure(*figure, *layout, picture).data(), layout->width, layout->height);
        case Format::Svg:
            return WriteSvgFigure(f, *figure, *layout,
                                  [&](std::FILE* out) { std::fputs(picture.svg_content().c_str(), out); });
        case Format::Pdf:
            return WritePdf(f, picture, o.width, o.height, figure, layout);
    }
    return false;
}

std::string BoxText(const sivia::Box& b) { return BoxText(PaveBox{b.xlo, b.xhi, b.ylo, b.yhi}); }

// The status line: the sizes, the leaves and areas of each class, the bounds of the
// set's area, the time and the file.
bool PrintSummary(std::FILE* status, const Options& o, const sivia::Box& box, const FigureLayout* layout,
                  const long long counts[3], const LeafAreas& areas, double ms) {
    using sivia::Class;
    std::string notes;
    if (layout) notes += "in a " + std::to_string(layout->width) + "x" + std::to_string(layout->height) + " figure";
    if (o.aspect == Aspect::Equal) notes += (notes.empty() ? "" : ", ") + ("equal scales on the box " + BoxText(box));
    if (!notes.empty()) notes = " (" + notes + ")";
    const auto area = [&](Class c) { return Decimal(areas.Area(c), 6); };
    std::fprintf(status,
                 "%dx%d%s: %lld leaves, %lld inside, %lld outside, %lld undetermined, areas %s inside, %s outside, "
                 "%s undetermined (the set's area within the box is %s to %s), painted in %.2f ms -> %s\n",
                 o.width, o.height, notes.c_str(), counts[0] + counts[1] + counts[2], counts[0], counts[1], counts[2],
                 area(Class::inside).c_str(), area(Class::outside).c_str(), area(Class::undetermined).c_str(),
                 Decimal(areas.SetLow(), 6, -1).c_str(), Decimal(areas.SetHigh(), 6, 1).c_str(), ms, o.output.c_str());
    return std::fflush(status) == 0 && !std::ferror(status);
}

int Render(const Options& o, const sivia::Set& set, const sivia::Options& paving) {
    // PDF is written from the rectangles an SVG picture keeps.
    sivia::Picture picture(paving.box(), o.width, o.height,
                           o.format == Format::Png ? sivia::Picture::Format::png : sivia::Picture::Format::svg);

    // Where the picture goes to standard output, the status line goes to standard error.
    // Asked before the files are opened: a regular file is replaced by then.
    const bool toStdout = IsStandardOutput(o.output) || (!o.leaves.empty() && IsStandardOutput(o.leaves));

    OutputFile file(o.output);
    std::unique_ptr<OutputFile> csv = o.leaves.empty() ? nullptr : std::make_unique<OutputFile>(o.leaves);
    std::vector<OutputFile*> files{&file};
    if (csv) files.push_back(csv.get());
    for (OutputFile* f : files)
        if (!f->Open()) return WriteError(f->Path());

    // One paving: each leaf is painted, counted and written to the CSV as it comes.
    std::optional<LeavesCsv> leaves;
    if (csv) leaves.emplace(csv->Stream(), set);
    long long counts[3] = {0, 0, 0};  // inside, outside, undetermined
    LeafAreas areas;
    ProgressLine progress("sivia-render");
    const auto start = std::chrono::steady_clock::now();
    try {
        sivia::pave_batches(set, paving, [&](const sivia::Leaf* batch, std::size_t n) {
            picture.add(batch, n);
            for (const sivia::Leaf& leaf : std::span(batch, n)) {
                ++counts[static_cast<int>(leaf.cls)];
                areas.Add(leaf.box, leaf.cls);
                if (leaves) leaves->Write(leaf.box, leaf.cls);
                progress.Leaf();
            }
            return true;
        });
    } catch (const LeavesWriteFailed&) {
        progress.Finish();
        return WriteError(csv->Path());
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    progress.Finish();
    if (leaves && !leaves->Ok()) return WriteError(csv->Path());
    std::optional<Figure> figure;
    std::optional<FigureLayout> layout;
    if (o.axes) layout = LayOut(*(figure = FigureOf(o, set, paving.box(), areas)));

    // Both files complete before either target changes: temporaries first, then what is
    // written straight to a device or FIFO, then the renames. (The leaves went to theirs
    // while paving.)
    std::stable_partition(files.begin(), files.end(), [](const OutputFile* f) { return !f->Direct(); });
    for (OutputFile* f : files) {
        const bool written = f == csv.get() || WritePicture(f->Stream(), o, picture, figure ? &*figure : nullptr,
                                                            layout ? &*layout : nullptr);
        if (!written || !f->Finish()) return WriteError(f->Path());
    }
    if (const OutputFile* failed = nullptr; !OutputFile::ReplaceTogether(files, failed))
        return WriteError(failed->Path());

    if (!PrintSummary(toStdout ? stderr : stdout, o, paving.box(), layout ? &*layout : nullptr, counts, areas, ms)) {
        std::fprintf(stderr, "sivia-render: cannot write the status line: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// A message of the library's, in the program's words: without its "sivia: ".
std::string Unprefixed(const char* what) {
    const std::string_view text = what;
    return std::string(text.starts_with("sivia: ") ? text.substr(7) : text);
}

// The set the options name, through the library; exits with the programs' message and
// status where it cannot be made.
sivia::Set SetOf(const SetOptions& options) {
    const DataOptions& data = options.data;
    try {
        if (DataGiven(data)) {
            if (const std::string fault = DataOptionsFault(options.formula, data); !fault.empty())
                SetupError("sivia-render", fault, 2);
            if (data.file)
                return sivia::Set::from_file(*options.formula, *data.file, data.outliers.value_or(0), data.horizontal,
                                             data.vertical);
            return sivia::Set::parse(*options.formula, data.horizontal, data.vertical);
        }
        return options.formula ? sivia::Set::parse(*options.formula) : sivia::Set();
    } catch (const sivia::SetError& e) {
        SetupError("sivia-render", e.what(), 2);
    } catch (const std::invalid_argument& e) {
        SetupError("sivia-render", Unprefixed(e.what()), 2);
    } catch (const std::runtime_error& e) {  // a table that cannot be read
        SetupError("sivia-render", Unprefixed(e.what()), 1);
    }
}

// How to pave, through the library, with the box widened to equal scales where asked.
sivia::Options PavingOf(const Options& o) {
    const PaveBox& b = o.set.box;
    sivia::Options paving;
    paving.box({b.xlo, b.xhi, b.ylo, b.yhi})
        .eps(o.set.eps)
        .method(o.set.method == PaveMethod::Separator ? sivia::Method::separator : sivia::Method::bisection)
        .threads(o.set.threads);
    if (o.aspect == Aspect::Equal) {
        try {
            paving.box(sivia::equal_scales(paving.box(), o.width, o.height));
        } catch (const std::invalid_argument&) {
            BadUsage("the box " + BoxText(paving.box()) + " cannot be widened to equal scales at " +
                     std::to_string(o.width) + "x" + std::to_string(o.height) + ": it would pass the largest doubles");
        }
    }
    return paving;
}

}  // namespace

int main(int argc, char** argv) {
    HoldStandardDescriptors();
    const Options o = Parse(argc, argv);
    if (!o.leaves.empty() && SameFile(o.output, o.leaves)) {
        std::fprintf(stderr, "sivia-render: --output and --leaves name the same file '%s'\n", o.leaves.c_str());
        return 2;
    }
    const sivia::Set set = SetOf(o.set);
    const sivia::Options paving = PavingOf(o);
    // The warning is about the box paved, widened or not.
    if (const std::string warning = paving.eps_warning(); !warning.empty())
        std::fprintf(stderr, "sivia-render: %s\n", warning.c_str());
    RemoveTemporariesOnSignals();
    try {
        const int status = Render(o, set, paving);
        ReleaseFigureFonts();
        return status;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "sivia-render: out of memory for a %dx%d picture\n", o.width, o.height);
        return 1;
    } catch (const std::system_error& e) {  // not even one paving thread could start
        std::fprintf(stderr, "sivia-render: cannot start a paving thread: %s\n", e.what());
        return 1;
    }
}
