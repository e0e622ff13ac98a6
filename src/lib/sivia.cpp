// The library's API (include/sivia/sivia.h) over the programs' own paving, frame and
// pictures: CompileSetPaving and SetPaving for the leaves, the main form on an in-memory
// client area for the picture.
//
// Both spellings name a "sivia/sivia.h": the angle one is the public header (include/,
// an -I path), the quoted one the painting paver (this layer's root, an -iquote path).
#include <sivia/sivia.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/equal_scales.h"
#include "app/main_form.h"
#include "app/set_options.h"
#include "platform/offscreen/offscreen.h"
#include "platform/offscreen/png_writer.h"
#include "platform/offscreen/vector_backend.h"
#include "repere/repere.h"
#include "sivia/sivia.h"

// Gives callers value-like sets, options, pavings and pictures, each holding an Impl that wraps
// the programs' own types. A set's formula is compiled when the set is made, so that faults
// surface there; a formula set is compiled again from its text for each paving, while a table set
// keeps its compiled rows. Leaves flow from the paver through Batches to the caller's sink, and
// the collecting pave stores them in arrays that areas, png and svg read afterwards. A sink or a
// stop flag ends a paving early by an exception that the paving functions turn into a false
// result.
static_assert(std::string_view(SIVIA_VERSION) == SIVIA_VERSION_STRING,
              "include/sivia/sivia.h gives the project's version");
// The casts between Class and tbool's stored byte in both directions rely on these equalities, and
// Paving::areas uses the same values as array indices 0, 1 and 2.
static_assert(static_cast<int>(sivia::Class::inside) == tb_true.value &&
              static_cast<int>(sivia::Class::outside) == tb_false.value &&
              static_cast<int>(sivia::Class::undetermined) == tb_maybe.value);

namespace sivia {

namespace {

// What Set::count_rows evaluates with, made at its first call; a copy starts without.
class CounterCache {
public:
    CounterCache() = default;
    // Takes nothing from the source, as a unique_ptr cannot be copied; the copy builds its own
    // counter when it first needs one.
    CounterCache(const CounterCache&) {}
    CounterCache& operator=(const CounterCache&) {
        // The old counter was built for the rows held before the assignment. Of builds one only
        // when none is there, so a counter kept here would go on counting the old table.
        counter_.reset();
        return *this;
    }
    // The rows matter at the first call only; later calls return the same counter whatever they
    // pass. It must therefore be dropped whenever the owner's rows change.
    RowCounter& Of(const std::shared_ptr<const DataRows>& rows) {
        if (!counter_) counter_ = std::make_unique<RowCounter>(rows);
        return *counter_;
    }

private:
    std::unique_ptr<RowCounter> counter_;
};

}  // namespace

struct Set::Impl {
    std::optional<std::string> formula;  // none: the ring by its own test
    DataOptions names;                    // the unknowns' names
    // Null for a set without a table, which is how the accessors and PavingOf tell the two kinds
    // apart. Copies of a set share these rows, which is possible because they are const.
    std::shared_ptr<const DataRows> rows;  // from_table: the formula over the table's rows
    CounterCache counter;
};

struct Options::Impl {
    SetOptions options;
};

namespace {

// A growing array of a trivially copyable type, grown by realloc: where a large block is
// its own mapping, the C library moves it with its pages, neither copied nor touched again.
template <class T>
class Leaves {
    // realloc moves the elements as raw bytes and runs no constructor or destructor, which is
    // valid only for such types.
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Leaves() = default;
    // The array owns data_ and frees it in the destructor, so a member-wise copy would free the
    // same block twice.
    Leaves(const Leaves&) = delete;
    Leaves& operator=(const Leaves&) = delete;
    ~Leaves() { std::free(data_); }

    void Push(const T& v) {
        // v must not refer to an element of this array, because Grow may release the block it lies
        // in before it is read.
        if (size_ == capacity_) Grow();
        data_[size_++] = v;
    }
    // Null until the first Push; a later Push may move the block, so the pointer holds only until
    // then.
    const T* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    void Grow() {
        // Doubling keeps the number of moves small: 10000 elements take three calls, for
        // capacities 4096, 8192 and 16384.
        const std::size_t capacity = capacity_ ? 2 * capacity_ : 4096;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // allocated; data_ still owns it and the destructor frees it.
        void* grown = std::realloc(data_, capacity * sizeof(T));
        if (!grown) throw std::bad_alloc();
        data_ = static_cast<T*>(grown);
        capacity_ = capacity;
    }
    T* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace

// What a finished paving keeps. boxes and classes run in parallel: entry i of both describes the
// same leaf, so the two must be pushed together.
struct Paving::Impl {
    Set set;
    Options options;
    Leaves<Box> boxes;
    Leaves<Class> classes;
    bool complete = true;
};

// Reaches the Impl behind an API object, chosen by the argument's type. A const object gives a
// const reference, so PavingOf has to copy the options before it fills in the set's part.
struct Access {
    static const Set::Impl& Of(const Set& s) { return *s.impl_; }
    static Set::Impl& Of(Set& s) { return *s.impl_; }
    static SetOptions& Of(Options& o) { return o.impl_->options; }
    static const SetOptions& Of(const Options& o) { return o.impl_->options; }
    static Paving::Impl& Of(Paving& p) { return *p.impl_; }
};

namespace {

// Set::formula returns a reference, so a set without a formula needs an empty string that outlives
// the call.
const std::string kNoFormula;

// Thrown out of a paver callback to abandon the paving. It is a type of its own so that the
// handlers catch nothing else: an exception of another type is not mistaken for a stop.
struct Stopped {};

// The picture's bytes from a writer to a stream.
template <class Bytes, class Write>
Bytes Written(Write write) {
    // open_memstream allocates this buffer and sets both variables; they are dependable only after
    // a flush or close, so nothing reads them before fclose.
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    if (!f) throw std::bad_alloc();
    const bool ok = write(f);
    // Closed before either result is tested, so a failed write still releases the stream. Closing
    // also flushes, so it can fail by itself.
    const bool closed = std::fclose(f) == 0;
    Bytes bytes(data, data + size);
    std::free(data);
    if (!ok || !closed) throw std::runtime_error("sivia: the picture could not be written");
    return bytes;
}

// The programs' rule for a box (ParseBox): finite bounds in order, each side's width finite.
void CheckBox(const Box& b) {
    // NaN fails the comparisons, and an infinite bound gives an infinite width. The widths are
    // tested because finite bounds may still overflow: from -1e308 to 1e308 the difference is
    // infinite, and the box is refused.
    const bool ok = b.xlo < b.xhi && b.ylo < b.yhi && std::isfinite(b.xhi - b.xlo) && std::isfinite(b.yhi - b.ylo);
    if (!ok) throw std::invalid_argument("sivia: a box needs finite xlo < xhi and ylo < yhi with finite sides");
}

}  // namespace

const char* version() { return SIVIA_VERSION; }

const char* language_help() {
    // The programs' text without its leading blank line and its examples of options.
    static const std::string text = [] {
        // Adding 1 steps over the leading line break. If the marker were absent, find would give
        // npos and substr would keep the whole text.
        const std::string help = kSetLanguageHelp + 1;
        return help.substr(0, help.find("Examples:\n"));
    }();
    // The string is static and built once, so the pointer stays valid after the return.
    return text.c_str();
}

// what() carries the full error text, while message_ and column_ keep the bare fault and its place
// for callers that lay out their own report.
SetError::SetError(const std::string& what, std::string message, int column)
    : std::runtime_error(what), message_(std::move(message)), column_(column) {}

Set::Set() : impl_(std::make_unique<Impl>()) {}

namespace {

// The unknowns' names as --vars takes them; std::invalid_argument when they cannot be.
DataOptions Names(std::string_view horizontal, std::string_view vertical) {
    // The two names are joined as "x,y" and go through the programs' own option parser, so the
    // library accepts the same names as the command line.
    DataOptions names;
    std::string error;
    if (!TakeDataOption("--vars", std::string(horizontal) + "," + std::string(vertical), names, error))
        throw std::invalid_argument("sivia: " + error);
    return names;
}

// Throws SetError when formula does not parse in these symbols.
void CheckFormula(std::string_view formula, const SymbolTable& symbols) {
    // The compiled target is thrown away; only success or the fault matters here.
    PaveTarget set;
    std::string error;
    SyntaxError fault;
    if (!CompileTarget(formula, symbols, set, error, &fault)) throw SetError(error, fault.message, fault.column);
}

}  // namespace

Set Set::parse(std::string_view formula) {
    // Checked before the set is built, so a set holding a formula that does not parse never
    // reaches the caller.
    CheckFormula(formula, SymbolTable());
    Set set;
    set.impl_->formula = std::string(formula);
    return set;
}

Set Set::parse(std::string_view formula, std::string_view horizontal, std::string_view vertical) {
    // The names come first because the formula is parsed against them; a bad name is thus reported
    // as std::invalid_argument even when the formula is faulty too.
    DataOptions names = Names(horizontal, vertical);
    CheckFormula(formula, SymbolTable(names.horizontal, names.vertical));
    Set set;
    set.impl_->formula = std::string(formula);
    set.impl_->names = std::move(names);
    return set;
}

namespace {

// The table's set, once the table is read: `source` names it in messages.
Set TableSet(std::string_view formula, std::optional<DataTable> table, const TableError& tableError,
             const std::string& source, int outliers, std::string_view horizontal, std::string_view vertical);

}  // namespace

Set Set::from_table(std::string_view formula, std::string_view csv, int outliers, std::string_view horizontal,
                    std::string_view vertical) {
    TableError tableError;
    // A refused table is not thrown here: the empty optional and its error go on to TableSet,
    // which checks the names before it reports them.
    std::optional<DataTable> table = ParseDataTable(csv, "table", tableError);
    return TableSet(formula, std::move(table), tableError, "table", outliers, horizontal, vertical);
}

Set Set::from_file(std::string_view formula, const std::string& path, int outliers, std::string_view horizontal,
                   std::string_view vertical) {
    TableError tableError;
    std::optional<DataTable> table = ReadDataTable(path, tableError);
    // Status 1 is a file that cannot be read, not a wrong argument, hence the different exception
    // type. A table with bad contents has status 2 and goes on to TableSet.
    if (!table && tableError.status == 1) throw std::runtime_error("sivia: " + tableError.message);
    return TableSet(formula, std::move(table), tableError, path, outliers, horizontal, vertical);
}

namespace {

Set TableSet(std::string_view formula, std::optional<DataTable> table, const TableError& tableError,
             const std::string& source, int outliers, std::string_view horizontal, std::string_view vertical) {
    DataOptions names = Names(horizontal, vertical);
    if (!table) throw std::invalid_argument("sivia: " + tableError.message);
    if (outliers < 0) throw std::invalid_argument("sivia: outliers must be 0 or more");
    // The formula's symbols, where the columns can be symbols.
    SymbolTable symbols(names.horizontal, names.vertical);
    // Worked out before the table is moved into CompileRows below, after which its columns and
    // rows can no longer be asked for. With 10 rows, 9 outliers pass and 10 do not.
    bool columnsOk = outliers < static_cast<int>(table->Rows());
    for (const std::string& column : table->Columns()) {
        // A column that is a reserved word or one of the unknowns makes the symbol table
        // ambiguous; the flag then keeps the formula from being blamed for the column's name.
        columnsOk = columnsOk && ReservedName(column).empty() && column != names.horizontal && column != names.vertical;
        symbols.Add(column, SymbolKind::Column);
    }
    std::string error;
    std::optional<DataRows> rows =
        CompileRows(formula, names.horizontal, names.vertical, std::move(*table), source, outliers, error);
    if (!rows) {
        // Throws only if the formula itself is at fault. If it parses, control goes on and
        // CompileRows' own message is thrown below.
        if (columnsOk) CheckFormula(formula, symbols);  // a formula's fault as SetError
        // The text ends up inside an exception message, so one trailing line break is dropped.
        if (!error.empty() && error.back() == '\n') error.pop_back();
        throw std::invalid_argument("sivia: " + error);
    }
    Set set;
    auto& impl = Access::Of(set);
    impl.formula = std::string(formula);
    impl.names = std::move(names);
    impl.rows = std::make_shared<const DataRows>(std::move(*rows));
    return set;
}

}  // namespace

const std::string& Set::formula() const noexcept { return impl_->formula ? *impl_->formula : kNoFormula; }
const std::string& Set::horizontal() const noexcept { return impl_->names.horizontal; }
const std::string& Set::vertical() const noexcept { return impl_->names.vertical; }
std::size_t Set::rows() const noexcept { return impl_->rows ? impl_->rows->Rows() : 0; }
int Set::outliers() const noexcept { return impl_->rows ? impl_->rows->outliers : 0; }

RowCounts Set::count_rows(const Box& b) const {
    // Without a table there are no rows to judge, so the result is an empty one.
    if (!impl_->rows) return {};
    // Two types share this name: sivia::RowCounts is the API's, ::RowCounts the one the programs'
    // counter returns.
    sivia::RowCounts counts;
    ::RowCounts c = impl_->counter.Of(impl_->rows).Count(PaveBox{b.xlo, b.xhi, b.ylo, b.yhi});
    counts.proven_true = c.provenTrue;
    counts.possible = c.possible;
    counts.proven_false.reserve(c.failing.size());
    // The counter numbers rows from 0 and the API from 1, so failing row 0 is reported as 1.
    for (int row : c.failing) counts.proven_false.push_back(row + 1);
    return counts;
}

// Copies the formula and names, shares the table's rows, and leaves the counter to be made anew.
Set::Set(const Set& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
Set::Set(Set&&) noexcept = default;
Set& Set::operator=(const Set& other) {
    *impl_ = *other.impl_;
    return *this;
}
Set& Set::operator=(Set&&) noexcept = default;
// Defaulted here, where Impl is a complete type, as deleting it requires.
Set::~Set() = default;

Options::Options() : impl_(std::make_unique<Impl>()) {}

Options& Options::box(const Box& b) {
    // The setters check before they store, so one that throws leaves the options as they were.
    CheckBox(b);
    impl_->options.box = PaveBox{b.xlo, b.xhi, b.ylo, b.yhi};
    return *this;
}

Options& Options::eps(double e) {
    // Written as a negated condition so that NaN is refused as well as infinities, zero and
    // negative values.
    if (!(std::isfinite(e) && e > 0)) throw std::invalid_argument("sivia: eps must be finite and positive");
    impl_->options.eps = e;
    return *this;
}

Options& Options::method(Method m) {
    // An enum can hold a value cast from any integer; without this test an unknown one would
    // silently become bisection in the next line.
    if (m != Method::bisection && m != Method::separator) throw std::invalid_argument("sivia: no such method");
    impl_->options.method = m == Method::separator ? PaveMethod::Separator : PaveMethod::Bisection;
    return *this;
}

Options& Options::method(std::string_view name) {
    // The match is exact, case included. It has to come first, since the choice below takes every
    // name other than "separator" as bisection.
    if (name != "bisection" && name != "separator")
        throw std::invalid_argument("sivia: the method is 'bisection' or 'separator', not '" + std::string(name) + "'");
    return method(name == "separator" ? Method::separator : Method::bisection);
}

Options& Options::threads(int n) {
    if (n < 0 || n > 1024) throw std::invalid_argument("sivia: threads must be 0 (the machine's cores) to 1024");
    impl_->options.threads = n;
    return *this;
}

Box Options::box() const noexcept {
    const PaveBox& b = impl_->options.box;
    return Box{b.xlo, b.xhi, b.ylo, b.yhi};
}
double Options::eps() const noexcept { return impl_->options.eps; }
Method Options::method() const noexcept {
    return impl_->options.method == PaveMethod::Separator ? Method::separator : Method::bisection;
}
int Options::threads() const noexcept { return impl_->options.threads; }
std::string Options::eps_warning() const { return EpsWarning(impl_->options); }

Options::Options(const Options& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
Options::Options(Options&&) noexcept = default;
Options& Options::operator=(const Options& other) {
    *impl_ = *other.impl_;
    return *this;
}
Options& Options::operator=(Options&&) noexcept = default;
Options::~Options() = default;

namespace {

// What the set and the options pave.
SetPaving PavingOf(const Set& set, const Options& options) {
    // A copy, so the caller's options stay untouched while the set's formula and names are written
    // over those fields.
    SetOptions o = Access::Of(options);
    const auto& s = Access::Of(set);
    o.formula = s.formula;
    o.data = s.names;
    std::string error;
    // A table's rows are already compiled and are wrapped as they are; any other set is compiled
    // here from its text.
    std::optional<SetPaving> paving =
        s.rows ? std::optional<SetPaving>(SetPaving(o, RowsTarget(s.rows))) : CompileSetPaving(o, error);
    if (!paving) throw SetError(error, error, 0);  // a Set always parses: not reached
    return std::move(*paving);
}

// The paver's batches handed on, each as the API's leaves.
class Batches final : public ::LeafSink {
public:
    // Keeps a reference to the sink and a pointer to the flag, so both must outlive the paving; a
    // null flag means that only the sink can stop it.
    Batches(const BatchSink& sink, const std::atomic<bool>* stop) : sink_(sink), stop_(stop) {}
    void Leaves(std::span<const PavedLeaf> leaves) override {
        // One buffer is reused for every call of the sink, which must copy what it wants to keep.
        // A span of 600 leaves arrives as 256, 256 and 88; an empty span makes no call.
        Leaf batch[256];
        while (!leaves.empty()) {
            // Looked at once per batch, so up to 256 leaves may still be handed on after the flag
            // is set. Relaxed order is enough because the flag guards no other data.
            if (stop_ && stop_->load(std::memory_order_relaxed)) throw Stopped{};
            const std::size_t n = std::min(leaves.size(), std::size(batch));
            for (std::size_t k = 0; k < n; ++k) {
                const PaveBox& X = leaves[k].box;
                batch[k] = Leaf{Box{X.xlo, X.xhi, X.ylo, X.yhi}, static_cast<Class>(leaves[k].t.value)};
            }
            // A false result refuses further batches; the sink has already been given this one.
            if (!sink_(batch, n)) throw Stopped{};
            leaves = leaves.subspan(n);
        }
    }

private:
    const BatchSink& sink_;
    const std::atomic<bool>* stop_;
};

}  // namespace

bool pave(const Set& set, const Options& options, const LeafSink& sink, const std::atomic<bool>* stop) {
    SetPaving paving = PavingOf(set, options);
    try {
        // Unlike pave_batches, this looks at the flag and calls the sink for each single leaf, so
        // a stop takes effect at the next one.
        paving.Run([&](const PaveBox& X, tbool t) {
            if (stop && stop->load(std::memory_order_relaxed)) throw Stopped{};
            if (!sink(Box{X.xlo, X.xhi, X.ylo, X.yhi}, static_cast<Class>(t.value))) throw Stopped{};
        });
    } catch (const Stopped&) {
        // Leaves handed over before the stop are not taken back; false tells the caller that they
        // do not cover the whole box.
        return false;
    }
    return true;
}

bool pave_batches(const Set& set, const Options& options, const BatchSink& sink, const std::atomic<bool>* stop) {
    SetPaving paving = PavingOf(set, options);
    Batches batches(sink, stop);
    try {
        // Drives the paver directly with the compiled set and its options, so that leaves arrive
        // in spans and not one by one.
        Pave(paving.set, paving.Options(), batches);
    } catch (const Stopped&) {
        return false;
    }
    return true;
}

Colours colours(Class cls) {
    if (cls != Class::inside && cls != Class::outside && cls != Class::undetermined)
        throw std::invalid_argument("sivia: no such class");
    // A leaf painted on a small client area, the colours read back from its pixels.
    OffscreenBackend surface(8, 8);
    TForm1 form(surface);
    // The frame maps 0 to 8 onto 8 pixels, one unit per pixel, so the leaf from 2 to 6 leaves
    // background around it and has an interior at (4, 4).
    const repere frame(&form, 0, 8, 0, 8);
    PaintLeaf(frame, PaveBox{2, 6, 2, 6}, tbool(static_cast<int>(cls)));
    // Walks right along row 4 until the colour is no longer the form's background; that pixel is
    // the leaf's left border. The loop ends because the painted leaf crosses this row.
    int x = 0;
    while (surface.Pixel(x, 4) == PixelOf(clBtnFace)) ++x;
    return Colours{surface.Pixel(4, 4), surface.Pixel(x, 4)};
}

Box equal_scales(const Box& b, int width, int height) {
    CheckBox(b);
    const std::optional<PaveBox> widened = EqualScales(PaveBox{b.xlo, b.xhi, b.ylo, b.yhi}, width, height);
    // There are two reasons for no result, a size below 1 or an overflow, and the size is tested
    // again only to pick the right message.
    if (!widened) {
        throw std::invalid_argument(width < 1 || height < 1
                                        ? "sivia: a picture's width and height must be positive"
                                        : "sivia: the box cannot be widened to equal scales: it would pass the "
                                          "largest doubles");
    }
    return Box{widened->xlo, widened->xhi, widened->ylo, widened->yhi};
}

// A click's picture on an in-memory client area: the main form on it, the frame of the
// box, the box cleared to white as the click clears it.
struct Picture::Impl {
    // Exactly one of the two back ends is made, and the other pointer stays null; the methods
    // below test which one is there. This relies on Picture having refused unknown formats.
    Impl(const Box& b, int width, int height, Format format)
        : raster(format == Format::png ? std::make_unique<OffscreenBackend>(width, height) : nullptr),
          vector(format == Format::svg ? std::make_unique<VectorBackend>(width, height) : nullptr),
          form(raster ? static_cast<TFormBackend&>(*raster) : *vector),
          frame(&form, b.xlo, b.xhi, b.ylo, b.yhi) {
        DrawBox(frame, PaveBox{b.xlo, b.xhi, b.ylo, b.yhi}, clWhite, clWhite, bsSolid);
    }
    // The order of these members matters: the form draws on a back end and the frame points to the
    // form, so they are built in this order and destroyed in reverse.
    std::unique_ptr<OffscreenBackend> raster;
    std::unique_ptr<VectorBackend> vector;
    // The frame holds this form's address, so an Impl must stay where it was built.
    TForm1 form;
    repere frame;
};

Picture::Picture(const Box& box, int width, int height, Format format) {
    CheckBox(box);
    // Tested before any pixels are allocated; the largest picture has 16384 times 16384, or
    // 268435456, pixels.
    if (width < 1 || width > 16384 || height < 1 || height > 16384)
        throw std::invalid_argument("sivia: a picture's width and height are 1 to 16384 pixels");
    // An unknown format would create neither back end, and the Impl's constructor would then
    // dereference a null pointer.
    if (format != Format::png && format != Format::svg) throw std::invalid_argument("sivia: no such format");
    impl_ = std::make_unique<Impl>(box, width, height, format);
}

void Picture::add(const Box& b, Class cls) {
    PaintLeaf(impl_->frame, PaveBox{b.xlo, b.xhi, b.ylo, b.yhi}, tbool(static_cast<int>(cls)));
}

void Picture::add(const Leaf* leaves, std::size_t count) {
    // Paints in array order; with a count of 0 the pointer is not read.
    for (std::size_t k = 0; k < count; ++k) add(leaves[k].box, leaves[k].cls);
}

std::vector<unsigned char> Picture::bytes() const {
    return Written<std::vector<unsigned char>>([this](std::FILE* f) {
        return impl_->raster ? WritePng(f, *impl_->raster) : impl_->vector->WriteSvg(f);
    });
}

int Picture::width() const noexcept { return impl_->form.ClientWidth(); }
int Picture::height() const noexcept { return impl_->form.ClientHeight(); }

const std::uint32_t* Picture::pixels() const noexcept {
    // An SVG picture has no raster and gives null.
    return impl_->raster ? impl_->raster->Pixels().data() : nullptr;
}

std::vector<Picture::Layer> Picture::layers() const {
    std::vector<Layer> layers;
    // A PNG picture records no layers, so the list is empty.
    if (!impl_->vector) return layers;
    for (const VectorBackend::Layer& l : impl_->vector->Layers()) {
        Layer& layer = layers.emplace_back(Layer{l.pixel, {}});
        layer.areas.reserve(l.areas.size());
        for (const PixelRect& a : l.areas)  // within the client area: ints
            layer.areas.push_back(Area{static_cast<int>(a.x0), static_cast<int>(a.y0), static_cast<int>(a.x1),
                                       static_cast<int>(a.y1)});
    }
    return layers;
}

std::string Picture::svg_content() const {
    if (!impl_->vector) return {};
    return Written<std::string>([this](std::FILE* f) {
        impl_->vector->WriteSvgContent(f);
        // WriteSvgContent's outcome is not looked at here, so a failure shows only when Written
        // closes the stream.
        return true;
    });
}

Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;
Picture::~Picture() = default;

Paving::Paving() : impl_(std::make_unique<Impl>()) {}

std::size_t Paving::size() const noexcept { return impl_->boxes.Size(); }
const Box* Paving::boxes() const noexcept { return impl_->boxes.Data(); }
const Class* Paving::classes() const noexcept { return impl_->classes.Data(); }
bool Paving::complete() const noexcept { return impl_->complete; }
const Options& Paving::options() const noexcept { return impl_->options; }
const Set& Paving::set() const noexcept { return impl_->set; }

Areas Paving::areas() const {
    double sums[3] = {0, 0, 0};
    for (std::size_t i = 0; i < size(); ++i) {
        const Box& b = boxes()[i];
        // The class value picks the sum: an outside leaf of 2 by 3 adds 6 to sums[1]. The sums are
        // in plain double precision, so they carry rounding.
        sums[static_cast<int>(classes()[i])] += (b.xhi - b.xlo) * (b.yhi - b.ylo);
    }
    return Areas{sums[0], sums[1], sums[2]};
}

namespace {

Picture PictureOf(const Paving& paving, int width, int height, Picture::Format format) {
    // The frame is the box that was paved. A paving that was stopped early has no leaves for part
    // of it, and that part keeps the white the picture starts with.
    Picture picture(paving.options().box(), width, height, format);
    for (std::size_t i = 0; i < paving.size(); ++i) picture.add(paving.boxes()[i], paving.classes()[i]);
    return picture;
}

}  // namespace

std::vector<unsigned char> Paving::png(int width, int height) const {
    return PictureOf(*this, width, height, Picture::Format::png).bytes();
}

std::string Paving::svg(int width, int height) const {
    const std::vector<unsigned char> svg = PictureOf(*this, width, height, Picture::Format::svg).bytes();
    return std::string(svg.begin(), svg.end());
}

Paving::Paving(Paving&&) noexcept = default;
Paving& Paving::operator=(Paving&&) noexcept = default;
Paving::~Paving() = default;

Paving pave(const Set& set, const Options& options, const std::atomic<bool>* stop) {
    Paving paving;
    auto& p = Access::Of(paving);
    // The paving keeps its own copies, so later changes to the caller's set or options do not
    // reach it.
    p.set = set;
    p.options = options;
    // A stop makes this false but keeps the leaves gathered so far, and the partial paving is
    // returned normally.
    p.complete = pave_batches(
        set, options,
        [&p](const Leaf* leaves, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k) {
                p.boxes.Push(leaves[k].box);
                p.classes.Push(leaves[k].cls);
            }
            // The collector never refuses a batch, so only the stop flag can make the paving
            // incomplete.
            return true;
        },
        stop);
    return paving;
}

}  // namespace sivia
