#pragma once
// The sivia library: sets of the plane written as formulas in x and y, paved by set
// inversion with interval analysis. The only header a program includes; C++17 or later.
//
//   sivia::Set set = sivia::Set::parse("x^2 + y^2 <= 1");   // throws sivia::SetError
//   sivia::Options options;
//   options.box({-1.5, 1.5, -1.5, 1.5}).eps(0.001);          // throws std::invalid_argument
//   sivia::Paving p = sivia::pave(set, options);
//   p.areas().inside;                                          // the proven area
//   std::vector<unsigned char> png = p.png(640, 480);
//
// A leaf called inside holds only points of the set, one called outside none of them:
// the formula is evaluated with outward-rounded intervals. Undetermined leaves are what
// is left at the resolution asked for.
//
// A Set, Options, Picture or Paving that was moved from holds nothing: it may only be
// assigned to or destroyed, as its members would read what it no longer has.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The version of this header; sivia::version() gives the library's.
#define SIVIA_VERSION_MAJOR 1
#define SIVIA_VERSION_MINOR 0
#define SIVIA_VERSION_PATCH 0
#define SIVIA_VERSION_STRING "1.0.0"

#if defined(SIVIA_STATIC_DEFINE) || !defined(__GNUC__)
#define SIVIA_API
#else
#define SIVIA_API __attribute__((visibility("default")))
#endif

namespace sivia {

// The library's version, "MAJOR.MINOR.PATCH": the one linked, where the macros above
// give the one compiled against.
SIVIA_API const char* version();

// The language in brief: what a formula may say.
SIVIA_API const char* language_help();

// The box [xlo, xhi] x [ylo, yhi].
struct Box {
    double xlo, xhi, ylo, yhi;
};

// What a leaf is proven to be. The values are those of the Python module's constants.
enum class Class : std::int8_t { inside = 0, outside = 1, undetermined = 2 };

// A formula that does not parse. what() is the message with its column, the formula and
// a caret under the column, on lines ending in a newline, as the programs print it.
class SIVIA_API SetError : public std::runtime_error {
public:
    SetError(const std::string& what, std::string message, int column);
    // What was expected and what was found, in one line without the column.
    const std::string& message() const noexcept { return message_; }
    // Where the fault is: 1-based, in characters (not bytes) of the formula.
    int column() const noexcept { return column_; }

private:
    std::string message_;
    int column_;
};

// Of a table's rows on a box: see Set::count_rows.
struct RowCounts {
    int proven_true = 0, possible = 0;
    std::vector<int> proven_false;
};

// A set to pave. A default Set is the programs' default: the ring
// 1 <= x^2 + y^2 + x*y <= 2, paved by bisection with its own test.
class SIVIA_API Set {
public:
    Set();
    // The set of the points where the formula is true (language_help() gives the
    // language). Throws SetError when the formula does not parse.
    static Set parse(std::string_view formula);
    // The same with the unknowns named: `horizontal` across, `vertical` up (two different
    // identifiers, neither a function, pi, e nor a word of the language; std::invalid_argument
    // otherwise), as in parse("u^2 + v^2 <= 1", "u", "v").
    static Set parse(std::string_view formula, std::string_view horizontal, std::string_view vertical);
    // A set from a table of measurements: the points where the formula, in the unknowns
    // and the table's columns, holds for all the rows of `csv` but at most `outliers`
    // (0 <= outliers < rows). csv is the text of a CSV file as the programs' --data reads
    // it: a header of column names, then one row of numbers per measurement, each cell
    // enclosed exactly as a decimal literal is. Throws SetError when the formula does not
    // parse, std::invalid_argument for bad names, a bad table (what(): the line, the
    // column and the text) or outliers not below the rows.
    static Set from_table(std::string_view formula, std::string_view csv, int outliers = 0,
                          std::string_view horizontal = "x", std::string_view vertical = "y");
    // The same with the table read from the CSV file at `path`. Throws as from_table, the
    // messages naming the file; std::runtime_error when it cannot be read.
    static Set from_file(std::string_view formula, const std::string& path, int outliers = 0,
                         std::string_view horizontal = "x", std::string_view vertical = "y");
    // The formula; empty for the default ring.
    const std::string& formula() const noexcept;
    // The unknowns' names, across and up.
    const std::string& horizontal() const noexcept;
    const std::string& vertical() const noexcept;
    // With a table: its number of rows and the outliers allowed; 0 and 0 without one.
    std::size_t rows() const noexcept;
    int outliers() const noexcept;
    // Of the table's rows, on `box`: how many are proven true (at every point of the box),
    // how many are possibly true (not proven false), and the numbers (1-based, in table
    // order) of those proven false. All zero and empty without a table. One call at a
    // time on a Set (it keeps what it evaluates with); copies are independent.
    RowCounts count_rows(const Box& box) const;

    Set(const Set&);
    Set(Set&&) noexcept;
    Set& operator=(const Set&);
    Set& operator=(Set&&) noexcept;
    ~Set();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend struct Access;
};

// Bisection tests each box whole and splits it while undetermined. Separator contracts
// each box towards the set and its complement and splits only what is left: fewer and
// smaller undetermined leaves.
enum class Method { bisection, separator };

// How a set is paved. The defaults are the programs': [-3, 3]², eps 0.01, bisection,
// threads 0. Each setter checks its value and throws std::invalid_argument, the options
// unchanged, when it is out of range.
class SIVIA_API Options {
public:
    Options();
    // Finite bounds, xlo < xhi and ylo < yhi, each side's width finite.
    Options& box(const Box& box);
    // Finite and positive: a box is split while its widest side is at least eps.
    Options& eps(double eps);
    Options& method(Method method);
    // "bisection" or "separator".
    Options& method(std::string_view name);
    // Paving threads, 0 to 1024; 0: the machine's cores (one for a paving only a few
    // hundred eps across). The leaves are the same, in the same order, for any number.
    Options& threads(int threads);

    Box box() const noexcept;
    double eps() const noexcept;
    // A one-line warning when eps is not above the spacing of the doubles somewhere in the
    // box: the paving then splits boxes there until they are one ulp wide, which may take
    // very long. Empty when eps is fine.
    std::string eps_warning() const;
    Method method() const noexcept;
    int threads() const noexcept;

    Options(const Options&);
    Options(Options&&) noexcept;
    Options& operator=(const Options&);
    Options& operator=(Options&&) noexcept;
    ~Options();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend struct Access;
};

// Called for every leaf in paint order (the order in which the programs paint it), on
// the thread that called pave(); false stops the paving.
using LeafSink = std::function<bool(const Box& box, Class cls)>;

// Paves set under options, calling sink for every leaf. Returns true when the paving
// is complete; false when the sink returned false or *stop became true (checked at every
// leaf; it may be set from any thread). What the sink throws ends the paving and leaves
// pave() once its threads have stopped.
SIVIA_API bool pave(const Set& set, const Options& options, const LeafSink& sink,
                    const std::atomic<bool>* stop = nullptr);

// A leaf, for the sinks that take them a few at a time.
struct Leaf {
    Box box;
    Class cls;
};
// Called with the next `count` leaves (1 to 256) in paint order, on the thread that called
// pave_batches(); false stops the paving after them.
using BatchSink = std::function<bool(const Leaf* leaves, std::size_t count)>;

// pave() with the leaves handed over in batches, as the paver makes them: one call for
// up to 256 leaves, for a sink whose work per leaf is a few nanoseconds. *stop is checked
// at every batch.
SIVIA_API bool pave_batches(const Set& set, const Options& options, const BatchSink& sink,
                            const std::atomic<bool>* stop = nullptr);

// The areas of the leaves of each class. The set's area lies between inside and
// inside + undetermined.
struct Areas {
    double inside = 0, outside = 0, undetermined = 0;
};

// The colours the programs paint a leaf of a class in, each 0x00RRGGBB: its fill and the
// outline around it.
struct Colours {
    std::uint32_t fill, outline;
};
SIVIA_API Colours colours(Class cls);

// The box widened around its centre, in x or in y, so that a width x height picture shows
// as many units per pixel across as up; the box itself where it already does. The result
// holds the box. std::invalid_argument where a side would pass the largest doubles or a
// size is not positive.
SIVIA_API Box equal_scales(const Box& box, int width, int height);

// The picture the programs show of a paving, painted leaf by leaf as they come: the
// box filling width x height pixels (1 to 16384 each; std::invalid_argument otherwise),
// white, each leaf then painted over it (inside red outlined purple, outside blue outlined
// olive, undetermined yellow). An RGB PNG file, or an SVG document that gives the same
// pixels at 1:1. A PNG picture holds its pixels, whatever the number of leaves; an SVG
// one the rectangles still visible.
class SIVIA_API Picture {
public:
    enum class Format { png, svg };
    Picture(const Box& box, int width, int height, Format format = Format::png);
    // Paints a leaf over what is there.
    void add(const Box& box, Class cls);
    // Paints leaves over what is there, in their order.
    void add(const Leaf* leaves, std::size_t count);
    // The file, in its format.
    std::vector<unsigned char> bytes() const;

    int width() const noexcept;
    int height() const noexcept;
    // A PNG picture's pixels, width() x height() of them, rows top to bottom, each
    // 0x00RRGGBB; null for an SVG picture. Valid until the next add().
    const std::uint32_t* pixels() const noexcept;
    // An SVG picture's pixels as areas of one colour, in paint order: filling each
    // layer's areas in turn gives the picture. Empty for a PNG picture.
    struct Area {
        int x0, y0, x1, y1;  // pixels [x0, x1) x [y0, y1)
    };
    struct Layer {
        std::uint32_t colour;
        std::vector<Area> areas;
    };
    std::vector<Layer> layers() const;
    // What an SVG picture's document holds: its style sheet and paths, in pixel
    // coordinates, for a document that places them itself. Empty for a PNG picture.
    std::string svg_content() const;

    Picture(Picture&&) noexcept;
    Picture& operator=(Picture&&) noexcept;
    ~Picture();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A paving kept: its leaves in paint order, as parallel arrays, and what they give.
class SIVIA_API Paving {
public:
    // An empty paving of the default options, complete.
    Paving();

    // The number of leaves, and their boxes and classes: size() of each, leaf i at [i]
    // (null when there is none), valid while the paving lives and is not assigned to.
    std::size_t size() const noexcept;
    const Box* boxes() const noexcept;
    const Class* classes() const noexcept;
    // Whether the paving ran to its end (false when it was stopped).
    bool complete() const noexcept;
    const Options& options() const noexcept;
    // The set paved (for its table's rows on a leaf: set().count_rows(boxes()[i])).
    const Set& set() const noexcept;

    // Sums of the leaves' areas, in paint order.
    Areas areas() const;
    // Its Picture at width x height pixels, every leaf added in order: as PNG bytes, or
    // as an SVG document.
    std::vector<unsigned char> png(int width, int height) const;
    std::string svg(int width, int height) const;

    Paving(Paving&&) noexcept;
    Paving& operator=(Paving&&) noexcept;
    ~Paving();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend struct Access;
};

// Paves and keeps every leaf (*stop checked at every batch of pave_batches). A stopped
// paving keeps the leaves found until then.
SIVIA_API Paving pave(const Set& set, const Options& options, const std::atomic<bool>* stop = nullptr);

}  // namespace sivia
