// The Python module sivia: a thin layer over the library's API. The paving runs on a
// thread of its own with the GIL released, while the calling thread wakes every 20 ms to
// let Python's signal handlers run: a KeyboardInterrupt stops the paving and is raised.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sivia/sivia.h>

#include "table.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace py = pybind11;

// View reads boxes() as one flat run of doubles and classes() as int8 values, so neither type may
// have padding or another width: leaf i's box must start exactly at double 4*i.
static_assert(sizeof(sivia::Box) == 4 * sizeof(double) && sizeof(sivia::Class) == 1,
              "the leaves are handed to NumPy as they lie in memory");

namespace {

constexpr int kReprWidth = 640, kReprHeight = 480;

// Paves on a thread of its own; returns the paving or raises what stopped it.
sivia::Paving Run(const sivia::Set& set, const sivia::Options& options) {
    // Shared with the paving thread, which polls it while this one writes it, hence atomic. The
    // worker holds references to these locals, so both ways out of this function join it before
    // they go away.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    // Guarded by mutex. It is the wait's condition, so a spurious wake-up does not end the loop.
    bool done = false;
    // Neither paving nor error needs the lock: the worker writes one of them before it sets done,
    // and this thread reads them only after the join.
    std::optional<sivia::Paving> paving;
    std::exception_ptr error;
    // The worker touches no Python object and so never needs the GIL. An exception leaving a
    // thread's function would end the process, so whatever pave() throws is carried over in error.
    std::thread worker([&] {
        try {
            paving.emplace(sivia::pave(set, options, &stop));
        } catch (...) {
            error = std::current_exception();
        }
        // Setting done under the mutex keeps the notification from falling between the waiter's
        // test of done and its going to sleep.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_all();
    });
    for (;;) {
        {
            // Declared before the lock, so destroyed after it: the mutex is free again before this
            // thread waits to get the GIL back.
            py::gil_scoped_release release;
            std::unique_lock<std::mutex> lock(mutex);
            // Gives the value of done: true at once if the paving has already ended, false after
            // 20 ms without an end. Either way the scope closes and the GIL is held again before
            // any Python call below.
            if (finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) break;
        }
        // Needs the GIL. Python runs signal handlers on its main thread only, so a call made from
        // another Python thread just goes on waiting here.
        if (PyErr_CheckSignals() != 0) {  // a handler raised: KeyboardInterrupt, most often
            // pave() looks at the flag at every batch of leaves and then returns what it has. That
            // partial paving is dropped, as the Python error raised below takes its place.
            stop = true;
            {
                // Other Python threads may run while the worker winds down. The scope ends before
                // the throw because error_already_set fetches the pending Python error and needs
                // the GIL for it.
                py::gil_scoped_release release;
                worker.join();
            }
            throw py::error_already_set();
        }
    }
    // done only says that the result is there; the thread may still be leaving its function.
    // Destroying a std::thread that was not joined would end the process.
    worker.join();
    // Rethrown on the calling thread with the GIL held, where pybind11 can turn it into a Python
    // exception.
    if (error) std::rethrow_exception(error);
    // A Paving can be moved but not copied, and *paving is not a plain local that a return would
    // move by itself.
    return std::move(*paving);
}

// Checks only the length and that each item converts to a double; finiteness and the order of the
// bounds are left to Options::box.
sivia::Box BoxOf(const py::sequence& box) {
    if (py::len(box) != 4) throw std::invalid_argument("sivia: box is (xlo, xhi, ylo, yhi)");
    return sivia::Box{box[0].cast<double>(), box[1].cast<double>(), box[2].cast<double>(), box[3].cast<double>()};
}

// A whole number Python gives, as an int; one beyond an int's range becomes -1, which every
// count and size here refuses with its own ValueError (pybind11 would raise a TypeError).
int Narrow(long long n) { return n < INT_MIN || n > INT_MAX ? -1 : static_cast<int>(n); }

// The unknowns' names: two str, or one "NAME,NAME" as the programs' --vars takes them.
std::pair<std::string, std::string> NamesOf(const py::object& vars) {
    // Tested before the sequence case, since a str is a sequence too: 'ab' would otherwise pass as
    // the two names 'a' and 'b'. Without a comma it falls through to the error.
    if (py::isinstance<py::str>(vars)) {
        const std::string text = vars.cast<std::string>();
        const auto comma = text.find(',');
        // Splits at the first comma and trims nothing: 'a,b,c' gives 'a' and 'b,c', and 'a, b'
        // keeps its space. Whether each part is a valid name is for the library's parser to say.
        if (comma != std::string::npos) return {text.substr(0, comma), text.substr(comma + 1)};
    } else if (py::isinstance<py::sequence>(vars) && py::len(vars) == 2 && py::isinstance<py::str>(vars[py::int_(0)]) &&
               py::isinstance<py::str>(vars[py::int_(1)])) {
        return {vars[py::int_(0)].cast<std::string>(), vars[py::int_(1)].cast<std::string>()};
    }
    throw py::value_error("sivia: vars is two names, as ('a', 'b') or 'a,b'");
}

// The set the formula and the data options give, checked as the programs check --set,
// --vars, --data and --outliers.
sivia::Set SetOf(const std::optional<std::string>& formula, const py::object& vars, const py::object& data,
                 const py::object& columns, long long outliers) {
    // Also catches a negative count when there is no table; with one, the range checks further
    // down do.
    if (outliers != 0 && data.is_none()) throw py::value_error("sivia: outliers need a table (data=...)");
    if (!data.is_none() && !formula)
        throw py::value_error("sivia: data needs a formula in the unknowns and the table's columns");
    if (!columns.is_none() && data.is_none()) throw py::value_error("sivia: columns name the cells of data's rows");
    if (!vars.is_none() && !formula) throw py::value_error("sivia: vars needs a formula in the unknowns");
    // The checks above leave only calls without vars, data, columns or outliers here, so no
    // argument is silently ignored for the default ring.
    if (!formula) return sivia::Set();
    const auto [horizontal, vertical] = vars.is_none() ? std::pair<std::string, std::string>("x", "y") : NamesOf(vars);
    if (data.is_none())
        return vars.is_none() ? sivia::Set::parse(*formula) : sivia::Set::parse(*formula, horizontal, vertical);
    if (outliers < 0) throw py::value_error("sivia: outliers must be 0 or more");
    // Checked before the cast to int below, which would not hold 3000000000, for example. Whether
    // the count is below the number of rows is for from_table to check, once it has read them.
    if (outliers > INT_MAX)
        throw py::value_error("sivia: outliers " + std::to_string(outliers) + ": expected fewer outliers than rows");
    // Reads Python objects, so it has to come before the GIL is released. The table outlives the
    // try block because the handler needs it for its message.
    const sivia_python::Table table = sivia_python::TableOf(data, columns);
    // Unwinding takes the GIL back before the handler runs, so raising a Python error there is
    // allowed. SetError is a runtime_error, not an invalid_argument, so a formula that does not
    // parse passes through to the module's translator.
    try {
        py::gil_scoped_release release;  // a table of a million rows takes a while
        return sivia::Set::from_table(*formula, table.csv, static_cast<int>(outliers),
                                      horizontal, vertical);
    } catch (const std::invalid_argument& e) {
        throw py::value_error(sivia_python::TableMessage(e.what(), table));
    }
}

sivia::Paving Pave(const std::optional<std::string>& formula, const py::sequence& box, double eps,
                   const std::string& method, long long threads, const py::object& vars, const py::object& data,
                   const py::object& columns, long long outliers) {
    const sivia::Set set = SetOf(formula, vars, data, columns, outliers);
    sivia::Options options;
    // The setters run from left to right and each throws on a bad value, so the first bad option
    // is the one reported. A thread count beyond an int arrives as -1, which threads() refuses.
    options.box(BoxOf(box)).eps(eps).method(method).threads(Narrow(threads));
    // The programs' warning of an eps below the doubles' spacing, as a RuntimeWarning (an
    // error where the warnings filter says so).
    if (std::string warning = options.eps_warning(); !warning.empty()) {
        constexpr std::string_view kWord = "warning: ";
        // Python prints the category itself, so a leading "warning: " is cut: "warning: eps ..."
        // is shown as "sivia: eps ...".
        if (warning.compare(0, kWord.size(), kWord) == 0) warning.erase(0, kWord.size());
        // Nonzero when the warnings filter turned the warning into an exception. That is already
        // set in Python, so it is only passed on, and no paving starts.
        if (PyErr_WarnEx(PyExc_RuntimeWarning, ("sivia: " + warning).c_str(), 1) != 0) throw py::error_already_set();
    }
    return Run(set, options);
}

// A read-only array over the paving's own memory, which `owner` keeps alive.
template <class T>
py::array View(const py::object& owner, const void* data, std::vector<py::ssize_t> shape) {
    // A paving without leaves gives null, for which pybind11 would have NumPy allocate memory of
    // its own. This static element gives a valid address instead; it is not read, as the shape
    // then has 0 leaves.
    static const T none{};
    // Passing a base object makes the array refer to the memory instead of copying it, and the
    // array holds a reference to owner. It may thus outlive the script's own name for the paving.
    py::array a(py::dtype::of<T>(), std::move(shape), static_cast<const T*>(data ? data : &none), owner);
    // pybind11 leaves such an array writeable; without this, a script could change the leaves
    // behind the paving's const pointers.
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return a;
}

py::bytes Png(const sivia::Paving& p, long long width, long long height) {
    std::vector<unsigned char> png;
    {
        // Drawing runs without the GIL, so png is a plain vector declared outside the scope. The
        // bytes object, which copies it, is made once the GIL is back.
        py::gil_scoped_release release;
        png = p.png(Narrow(width), Narrow(height));
    }
    return py::bytes(reinterpret_cast<const char*>(png.data()), png.size());
}

std::string Doc(const char* head) { return std::string(head) + "\n" + sivia::language_help(); }

const char* kPaveDoc = R"(pave(formula=None, box=(-3, 3, -3, 3), eps=0.01, method='bisection', threads=0, *,
     vars=None, data=None, columns=None, outliers=0)

Paves a set of the plane and returns its Paving: every leaf in paint order, each
proven inside the set, proven outside it, or undetermined (narrower than eps).

formula  the set, a formula in x and y (the language is below); None: the ring
         1 <= x^2 + y^2 + x*y <= 2 by its own test, as the programs pave it
box      (xlo, xhi, ylo, yhi), finite, xlo < xhi and ylo < yhi
eps      a box is split while its widest side is at least eps
method   'bisection' tests each box whole; 'separator' contracts it towards the set
         and its complement, and splits only what is left
threads  paving threads, 0 (the machine's cores) to 1024; the leaves are the same for
         any number

The programs' --vars, --data and --outliers, for parameters estimated from measurements:

vars     the unknowns' names, across then up, in place of x and y: ('a', 'b') or 'a,b'
data     a table of measurements, each column a symbol of the formula bound to one row's
         value at a time; the set is where the formula holds for every row. Either the
         path of a CSV file as --data reads it (a header of column names, then one row of
         numbers per measurement) or a file object open on one, or rows in memory: a 2-D
         NumPy array or a sequence of rows, named by columns. A cell means the decimal it
         is written as, enclosed as a decimal literal of a formula is: the str '0.1' and
         the float 0.1 (written as repr() writes it) are both one tenth, an enclosure that
         holds the float too; an int is exact
columns  the names of the columns of rows in memory, as ('t', 'lo', 'hi')
outliers the points where the formula holds for all the rows but at most this many
         (0 to the rows - 1): the q-relaxed intersection, robust to that many wild rows

Raises SetError (a ValueError) for a formula that does not parse, ValueError for bad
options or a bad table (the programs' message; rows in memory are named columns and
data[k]), OSError for a file that cannot be read. An eps not above the spacing of the
doubles somewhere in the box, where the paving would split boxes down to one ulp, gives
the programs' warning as a RuntimeWarning first. The GIL is released while paving;
Ctrl-C stops it (KeyboardInterrupt).

    >>> p = sivia.pave('x^2 + y^2 <= 1', box=(-1.5, 1.5, -1.5, 1.5), eps=0.001)
    >>> p.areas()['inside'] <= 3.1416 <= p.areas()['inside'] + p.areas()['undetermined']
    True
    >>> rows = [(0, 1.88, 2.08), (1, 1.31, 1.51), (2, 0.89, 1.09), (3, 2.5, 2.7)]
    >>> q = sivia.pave('lo <= a*exp(-b*t) <= hi', vars=('a', 'b'), data=rows,
    ...                columns=('t', 'lo', 'hi'), outliers=1, box=(1.5, 2.5, 0.2, 0.5))
    >>> q.areas()['inside'] > 0
    True
)";

// The class gets no constructor in Python, so scripts obtain a Paving from pave() only.
void BindPaving(py::module_& m) {
    py::class_<sivia::Paving>(m, "Paving", "The leaves of a paving in paint order, with their areas and picture.")
        .def_property_readonly(
            "boxes",
            [](const py::object& self) {
                // The getter takes the Python object and not the C++ reference, because View needs
                // it as the owner of the memory.
                const auto& p = self.cast<const sivia::Paving&>();
                return View<double>(self, p.boxes(), {static_cast<py::ssize_t>(p.size()), 4});
            },
            "float64 array of shape (n, 4), read-only: x_lo, x_hi, y_lo, y_hi of each leaf, in paint order.")
        .def_property_readonly(
            "classes",
            [](const py::object& self) {
                const auto& p = self.cast<const sivia::Paving&>();
                return View<std::int8_t>(self, p.classes(), {static_cast<py::ssize_t>(p.size())});
            },
            "int8 array of shape (n,), read-only: INSIDE, OUTSIDE or UNDETERMINED for each leaf.")
        .def_property_readonly("complete", &sivia::Paving::complete, "Whether the paving ran to its end.")
        .def_property_readonly(
            "box",
            [](const sivia::Paving& p) {
                const sivia::Box b = p.options().box();
                return py::make_tuple(b.xlo, b.xhi, b.ylo, b.yhi);
            },
            "The box paved, (xlo, xhi, ylo, yhi).")
        .def_property_readonly(
            "eps", [](const sivia::Paving& p) { return p.options().eps(); }, "The resolution it was paved at.")
        .def(
            "areas",
            [](const sivia::Paving& p) {
                const sivia::Areas a = p.areas();
                py::dict d;
                d["inside"] = a.inside;
                d["outside"] = a.outside;
                d["undetermined"] = a.undetermined;
                return d;
            },
            "The areas of the leaves of each class, {'inside': ..., 'outside': ..., 'undetermined': ...}. The "
            "set's area lies between inside and inside + undetermined.")
        .def("png", &Png, py::arg("width"), py::arg("height"),
             "The picture as PNG bytes at width x height pixels (1 to 16384 each): the same picture as "
             "sivia-render --size WxH for the same options.")
        .def(
            "svg",
            [](const sivia::Paving& p, long long width, long long height) { return p.svg(Narrow(width), Narrow(height)); }, py::arg("width"),
            py::arg("height"), "The picture as an SVG document, the same pixels as png() at 1:1.")
        .def(
            "_repr_png_", [](const sivia::Paving& p) { return Png(p, kReprWidth, kReprHeight); },
            "The picture at 640 x 480, for notebooks.")
        .def(
            "row_counts",
            [](const sivia::Paving& p, const py::object& index) {
                // Any integer, as a sequence takes it: one beyond every leaf is out of range.
                const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(index.ptr()));
                // Null means the argument is no integer, 1.5 for example; Python has already set
                // the TypeError.
                if (!number) throw py::error_already_set();
                // Given an exception type, this raises it for an integer beyond Py_ssize_t instead
                // of clipping the value to the nearest limit.
                Py_ssize_t i = PyNumber_AsSsize_t(number.ptr(), PyExc_IndexError);
                // -1 is both the error mark and a valid index for the last leaf; only a pending
                // error tells them apart.
                if (i == -1 && PyErr_Occurred()) throw py::error_already_set();
                // Counts from the end as Python sequences do: with 10 leaves, -1 becomes 9, while
                // -11 becomes -1 and is refused below.
                if (i < 0) i += static_cast<Py_ssize_t>(p.size());
                if (i < 0 || static_cast<std::size_t>(i) >= p.size()) throw py::index_error("leaf index out of range");
                // boxes() is a bare pointer, null without leaves, so the range check must come
                // first. The GIL stays held on purpose here: count_rows allows one call at a time
                // on a Set, and releasing it would let two Python threads in at once.
                const sivia::RowCounts c = p.set().count_rows(p.boxes()[i]);
                return py::make_tuple(c.proven_true, c.possible, py::cast(c.proven_false));
            },
            py::arg("i"),
            "With a table (data=...): of its rows on leaf i, (proven_true, possible, proven_false): how many "
            "hold at every point of the leaf, how many may hold there, and the numbers (1-based, in table "
            "order) of those that cannot, the leaf's outliers. (0, 0, []) without a table. The columns "
            "rows_true, rows_possible and rows_false of sivia-render --leaves, for an inside or undetermined "
            "leaf.")
        .def("__len__", &sivia::Paving::size)
        .def("__repr__", [](const sivia::Paving& p) {
            const sivia::Areas a = p.areas();
            // std::to_string writes six decimals, so a very small area shows as 0.000000; areas()
            // has the full value.
            return "<sivia.Paving: " + std::to_string(p.size()) + " leaves, inside " + std::to_string(a.inside) +
                   ", undetermined " + std::to_string(a.undetermined) + (p.complete() ? "" : ", stopped") + ">";
        });
}

}  // namespace

PYBIND11_MODULE(sivia, m) {
    m.doc() = "Sets of the plane paved by set inversion with interval analysis.\n\n"
              "pave() gives a Paving: its leaves as NumPy arrays (boxes, classes), their areas\n"
              "and the programs' picture of them. A leaf called INSIDE holds only points of the\n"
              "set, one called OUTSIDE none: the formula is evaluated with outward rounding.";
    m.attr("__version__") = sivia::version();
    // Plain ints, so that p.classes == sivia.INSIDE compares directly with the int8 array.
    m.attr("INSIDE") = static_cast<int>(sivia::Class::inside);
    m.attr("OUTSIDE") = static_cast<int>(sivia::Class::outside);
    m.attr("UNDETERMINED") = static_cast<int>(sivia::Class::undetermined);

    // Static because the translator below captures nothing and must still reach it on every later
    // call.
    static py::exception<sivia::SetError> set_error(m, "SetError", PyExc_ValueError);
    set_error.doc() = "A formula that does not parse: .message says what was expected and found, .column "
                      "where (1-based, in characters); str() shows the formula with a caret.";
    // pybind11 tries the translator registered last first, so this one comes before its own, which
    // would make a SetError a RuntimeError. Any other exception leaves the lambda uncaught and
    // goes on to the next translator.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const sivia::SetError& e) {
            // Calls the Python class to build the instance first, since column and message have to
            // be set on it before it is raised.
            py::object error = py::reinterpret_borrow<py::object>(set_error.ptr())(e.what());
            error.attr("column") = e.column();
            error.attr("message") = e.message();
            PyErr_SetObject(set_error.ptr(), error.ptr());
        }
    });

    // Registered before pave() is defined, so that the signature pybind11 writes for pave() can
    // name the return type as Python knows it.
    BindPaving(m);

    static const std::string pave_doc = Doc(kPaveDoc);
    // The defaults become Python objects once, at import. Everything after kw_only must be given
    // by name. threads and outliers are taken as long long, so that a large number reaches the
    // checks above and gives a ValueError.
    m.def("pave", &Pave, py::arg("formula") = py::none(), py::arg("box") = py::make_tuple(-3.0, 3.0, -3.0, 3.0),
          py::arg("eps") = 0.01, py::arg("method") = "bisection", py::arg("threads") = 0, py::kw_only(),
          py::arg("vars") = py::none(), py::arg("data") = py::none(), py::arg("columns") = py::none(),
          py::arg("outliers") = 0, pave_doc.c_str());
}
