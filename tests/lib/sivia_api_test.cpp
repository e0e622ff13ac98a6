// The library's API as a program sees it: only <sivia/sivia.h>, linked to libsivia.so.
#include <sivia/sivia.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the library through its public header: sets are built from a formula or a table, paved
// under some options, then read back as leaves, areas or pictures. Leaves come either kept in a
// Paving or one at a time through a sink that returns true to go on, and several tests hold the
// two against each other. The tests of stopping and throwing share one long paving, so that there
// is still work left when they interrupt it. Errors are told apart by type: SetError for a
// formula, invalid_argument for a bad value or table, runtime_error for a missing file.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A paving of a few hundred thousand leaves and a second or so, whatever the machine.
sivia::Options Long() {
    sivia::Options o;
    // The setters chain, so a test can still change one value on the result, as Long().threads(4)
    // does.
    o.box({-10, 10, -10, 10}).eps(0.01).method(sivia::Method::separator).threads(1);
    return o;
}
const char* const kLongSet = "sin(x*y) <= cos(x + y)";

TEST(Api, TheLibraryIsTheHeadersVersion) { EXPECT_STREQ(sivia::version(), SIVIA_VERSION_STRING); }

TEST(Api, SetErrorCarriesTheMessageAndTheColumn) {
    struct Case {
        const char* formula;
        int column;
    };
    // Columns count from 1. The first formula has 8 characters and its missing parenthesis is
    // reported at 9, just past the end; the last starts with a two-byte letter and is refused at
    // its first byte.
    for (const Case c : {Case{"x^2 + (y", 9}, Case{"x + * y <= 1", 5}, Case{"", 1}, Case{"\xc3\xa9 + x <= 1", 1}}) {
        try {
            sivia::Set::parse(c.formula);
            ADD_FAILURE() << c.formula << " parsed";
        } catch (const sivia::SetError& e) {
            EXPECT_EQ(e.column(), c.column) << c.formula;
            EXPECT_FALSE(e.message().empty());
            // what() must begin with the column and the message on a line of their own; more text
            // may follow.
            EXPECT_EQ(std::string(e.what()).rfind("column " + std::to_string(c.column) + ": " + e.message() + "\n", 0),
                      0u)
                << e.what();
        }
    }
}

TEST(Api, SetsAreValues) {
    sivia::Set a = sivia::Set::parse("x <= y");
    const sivia::Set b = a;
    // b was copied before this, so it has to keep its formula: a copy does not follow later
    // changes to its source.
    a = sivia::Set();
    EXPECT_EQ(a.formula(), "");
    EXPECT_EQ(b.formula(), "x <= y");
    sivia::Set c = std::move(a);
    EXPECT_EQ(c.formula(), "");
}

// A table's rows, two of them wild: empty with no outlier, the estimate with two, where
// the rows typed as one formula of the renamed unknowns give the same leaves.
TEST(Api, SetsFromATableOfMeasurements) {
    const char* const table = "t,lo,hi\n0,1.9,2.1\n1,1.31,1.51\n2,0.89,1.09\n3,1.2,1.4\n4,0.4,0.6\n6,-0.35,-0.15\n";
    const char* const formula = "lo <= a*exp(-b*t) <= hi";
    sivia::Options o;
    o.box({1.5, 2.5, 0.2, 0.5}).eps(0.01);
    // The last row asks for a value between -0.35 and -0.15, but a*exp(-b*t) is positive for every
    // a in the box. With no outlier allowed, nothing can be inside.
    EXPECT_EQ(sivia::pave(sivia::Set::from_table(formula, table, 0, "a", "b"), o).areas().inside, 0);
    // At a = 2, b = 0.35 the formula gives 2, 1.41, 0.99, 0.70, 0.49 and 0.24 for the six rows.
    // Those at t = 3 and t = 6 miss their bounds and the other four hold, so two outliers are just
    // enough.
    const sivia::Paving two = sivia::pave(sivia::Set::from_table(formula, table, 2, "a", "b"), o);
    EXPECT_GT(two.areas().inside, 0.005);
    std::vector<sivia::Box> rows, typed;
    sivia::pave(sivia::Set::from_table(formula, "t,lo,hi\n0,1.9,2.1\n1,1.31,1.51\n", 0, "a", "b"), o,
                [&](const sivia::Box& b, sivia::Class) { return rows.push_back(b), true; });
    sivia::pave(sivia::Set::parse("(1.9 <= a*exp(-b*0) <= 2.1) and (1.31 <= a*exp(-b*1) <= 1.51)", "a", "b"), o,
                [&](const sivia::Box& b, sivia::Class) { return typed.push_back(b), true; });
    // Stops the test on a mismatch, since the loop below indexes both lists by the length of the
    // first.
    ASSERT_EQ(rows.size(), typed.size());
    for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].xlo, typed[k].xlo) << k;

    EXPECT_THROW(sivia::Set::from_table(formula, table, 6, "a", "b"), std::invalid_argument);  // not below the rows
    EXPECT_THROW(sivia::Set::from_table(formula, "t,lo\n1,x\n", 0, "a", "b"), std::invalid_argument);
    EXPECT_THROW(sivia::Set::from_table(formula, table, 0, "a", "a"), std::invalid_argument);
    EXPECT_THROW(sivia::Set::from_table(formula, table, 0), sivia::SetError);  // a and b are not x and y
    EXPECT_THROW(sivia::Set::parse("x < y", "exp", "y"), std::invalid_argument);
    try {
        sivia::Set::from_table(formula, "t,lo,a\n1,2,3\n", 0, "a", "b");
        ADD_FAILURE() << "a column named as an unknown";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("table:1: column 3: 'a' is an unknown"), std::string::npos) << e.what();
    }
}

TEST(Api, BadOptionsThrowAndChangeNothing) {
    sivia::Options o;
    // In turn: reversed ends, no height, an infinite end, a NaN, and two finite ends whose
    // distance, 2e308, is beyond the largest double.
    const sivia::Box bad[] = {{1, 0, 0, 1}, {0, 1, 1, 1}, {0, kInf, 0, 1}, {kNaN, 1, 0, 1}, {-1e308, 1e308, 0, 1}};
    for (const sivia::Box& b : bad) EXPECT_THROW(o.box(b), std::invalid_argument);
    for (double e : {0.0, -1.0, kNaN, kInf}) EXPECT_THROW(o.eps(e), std::invalid_argument);
    for (int n : {-1, 1025}) EXPECT_THROW(o.threads(n), std::invalid_argument);
    EXPECT_THROW(o.method("newton"), std::invalid_argument);
    EXPECT_THROW(o.method(static_cast<sivia::Method>(7)), std::invalid_argument);
    // Read only after all the refused calls: the values must still be the defaults, with nothing
    // half set.
    const sivia::Box b = o.box();
    EXPECT_EQ((std::vector<double>{b.xlo, b.xhi, b.ylo, b.yhi}), (std::vector<double>{-3, 3, -3, 3}));
    EXPECT_EQ(o.eps(), 0.01);
    EXPECT_EQ(o.method(), sivia::Method::bisection);
    EXPECT_EQ(o.threads(), 0);
    // Values near the limits that must be accepted: 1024 threads where 1025 is refused, and a
    // width of 2e307, which is still finite.
    o.method("separator").threads(1024).eps(1e-300).box({-1e307, 1e307, 0, 1});
    EXPECT_EQ(o.method(), sivia::Method::separator);
}

TEST(Api, TheSinkSeesTheLeavesThatArePaved) {
    const sivia::Paving kept = sivia::pave(sivia::Set(), sivia::Options());
    EXPECT_TRUE(kept.complete());
    EXPECT_EQ(kept.size(), 16346u);  // the programs' default paving
    std::size_t i = 0;
    // Gathers the comparisons into one flag, so that a difference gives one failure instead of one
    // for each of thousands of leaves. Leaves are matched by position, so the order has to agree
    // too.
    bool same = true;
    EXPECT_TRUE(sivia::pave(sivia::Set(), sivia::Options(), [&](const sivia::Box& b, sivia::Class c) {
        const sivia::Box& k = kept.boxes()[i];
        same = same && c == kept.classes()[i] && b.xlo == k.xlo && b.xhi == k.xhi && b.ylo == k.ylo && b.yhi == k.yhi;
        ++i;
        return true;
    }));
    EXPECT_TRUE(same);
    EXPECT_EQ(i, kept.size());
    const sivia::Areas a = kept.areas();
    // The three classes together cover the default box, 6 by 6, with no area lost or counted
    // twice.
    EXPECT_EQ(a.inside + a.outside + a.undetermined, 36.0);
}

TEST(Api, ASinkStopsThePavingByReturningFalse) {
    for (int threads : {1, 4}) {
        std::size_t leaves = 0;
        // The 1000th call returns false, so a count of exactly 1000 shows that no leaf is
        // delivered after the refusal, even with four threads. The counter is a plain variable:
        // the sink must not run on two threads at once.
        const bool complete = sivia::pave(sivia::Set::parse(kLongSet), Long().threads(threads),
                                          [&](const sivia::Box&, sivia::Class) { return ++leaves < 1000; });
        EXPECT_FALSE(complete);
        EXPECT_EQ(leaves, 1000u) << threads << " threads";
    }
}

TEST(Api, AnotherThreadStopsThePaving) {
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    // At 0.01 all the cores of a 15-core machine pave it in 30 ms, before the stop: at
    // 0.0005 it takes them about a second, one thread several.
    const sivia::Paving p = sivia::pave(sivia::Set::parse(kLongSet), Long().eps(0.0005).threads(0), &stop);
    // Joined before any check, because destroying a thread that is still joinable ends the
    // program.
    stopper.join();
    EXPECT_FALSE(p.complete());
    // A stopped paving keeps the leaves found until then.
    EXPECT_GT(p.size(), 0u);
}

TEST(Api, WhatTheSinkThrowsLeavesPave) {
    // Not derived from std::exception, so the test passes only if pave lets the sink's own object
    // through unchanged. With several threads it has to reach the caller's thread, since an
    // exception that escapes a std::thread ends the program.
    struct Mine {};
    for (int threads : {1, 4}) {
        int leaves = 0;
        EXPECT_THROW(sivia::pave(sivia::Set::parse(kLongSet), Long().threads(threads),
                                 [&](const sivia::Box&, sivia::Class) {
                                     if (++leaves == 500) throw Mine{};
                                     return true;
                                 }),
                     Mine);
    }
}

TEST(Api, PicturesAtASize) {
    const sivia::Paving p = sivia::pave(sivia::Set(), sivia::Options().eps(0.1));
    const std::vector<unsigned char> png = p.png(97, 61);
    // The next checks read up to byte 23: a PNG has 8 bytes of signature, 4 of length and 4 of
    // chunk type, then width and height.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1a\n");
    // Four bytes, most significant first: 0, 0, 0, 97 give 97.
    EXPECT_EQ((png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19]), 97);
    EXPECT_EQ((png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23]), 61);
    EXPECT_NE(p.svg(97, 61).find("<svg"), std::string::npos);
    for (const auto& [w, h] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{16385, 1}, std::pair{1, -5}}) {
        EXPECT_THROW(p.png(w, h), std::invalid_argument);
        EXPECT_THROW(p.svg(w, h), std::invalid_argument);
    }
    EXPECT_THROW(sivia::Picture({0, 0, 0, 1}, 10, 10), std::invalid_argument);
    EXPECT_THROW(sivia::Picture({0, 1, 0, 1}, 10, 10, static_cast<sivia::Picture::Format>(2)), std::invalid_argument);
    EXPECT_EQ(sivia::Paving().size(), 0u);
    EXPECT_FALSE(sivia::Paving().png(3, 2).empty());  // no leaves: the box white
}

TEST(Api, APicturePaintedWhilePavingIsThePavingsPicture) {
    const sivia::Set set = sivia::Set::parse("x^2 + y^2 <= 1");
    sivia::Options options;
    options.box({-1.5, 1.5, -1.5, 1.5}).eps(0.01).method(sivia::Method::separator);
    for (const auto format : {sivia::Picture::Format::png, sivia::Picture::Format::svg}) {
        sivia::Picture picture(options.box(), 120, 90, format);
        EXPECT_TRUE(sivia::pave(set, options, [&](const sivia::Box& b, sivia::Class c) {
            picture.add(b, c);
            return true;
        }));
        const sivia::Paving kept = sivia::pave(set, options);
        // Brings both formats to a vector of bytes; the lambda is called on the spot to convert
        // the SVG text.
        const std::vector<unsigned char> want =
            format == sivia::Picture::Format::png ? kept.png(120, 90) : [&] {
                const std::string svg = kept.svg(120, 90);
                return std::vector<unsigned char>(svg.begin(), svg.end());
            }();
        EXPECT_EQ(picture.bytes(), want);
    }
}

TEST(Api, QuantifiedSetsParseAndPave) {
    // The shadow of the unit ball is the unit disc: its area pi lies within the bounds.
    sivia::Options o;
    o.box({-1.5, 1.5, -1.5, 1.5}).eps(0.02);
    const sivia::Areas a = sivia::pave(sivia::Set::parse("exists z in [-1, 1]: x^2 + y^2 + z^2 <= 1"), o).areas();
    // The inside leaves bound the area from below, and adding the undetermined ones bounds it from
    // above.
    EXPECT_LE(a.inside, M_PI);
    EXPECT_GE(a.inside + a.undetermined, M_PI);
    // Without this, a paving that left everything undetermined would satisfy both bounds.
    EXPECT_GT(a.inside, 2.5);
    EXPECT_THROW(sivia::Set::parse("exists z in [1, 0]: x <= z"), sivia::SetError);
}

// A table read from a file, and what each row says on a box.
TEST(Api, TablesFromFilesAndTheirRowsOnABox) {
    const std::string path = ::testing::TempDir() + "sivia_api_rows.csv";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path) << "t,lo,hi\n0,1.9,2.1\n1,1.31,1.51\n2,-5,-4\n";
    const char* const formula = "lo <= a*exp(-b*t) <= hi";
    const sivia::Set set = sivia::Set::from_file(formula, path, 1, "a", "b");
    EXPECT_EQ(set.rows(), 3u);
    EXPECT_EQ(set.outliers(), 1);
    EXPECT_EQ(set.horizontal(), "a");
    // At a = 2, b = 0.3: rows 1 and 2 hold (2 and 2 exp(-0.3) = 1.48), row 3 cannot.
    const sivia::RowCounts at = set.count_rows({2, 2, 0.3, 0.3});
    EXPECT_EQ(at.proven_true, 2);
    EXPECT_EQ(at.possible, 2);
    // Rows are numbered from 1 in file order, without the header. The third would need 2 exp(-0.6)
    // = 1.10 to lie in [-5, -4].
    EXPECT_EQ(at.proven_false, std::vector<int>{3});
    // On a wide box every row but the third may hold, none is proven.
    const sivia::RowCounts wide = set.count_rows({0, 3, 0, 1});
    // Over this box a*exp(-b*t) stays between 0 and 3: it reaches the bounds of the first two rows
    // without staying inside them, and never gets down to -4.
    EXPECT_EQ(wide.proven_true, 0);
    EXPECT_EQ(wide.possible, 2);
    const sivia::RowCounts none = sivia::Set().count_rows({0, 1, 0, 1});
    EXPECT_EQ(none.possible, 0);
    EXPECT_EQ(sivia::Set().rows(), 0u);
    // The same table as text gives the same set.
    sivia::Options o;
    o.box({1.5, 2.5, 0.2, 0.5}).eps(0.02);
    EXPECT_EQ(sivia::pave(set, o).areas().inside,
              sivia::pave(sivia::Set::from_table(formula, "t,lo,hi\n0,1.9,2.1\n1,1.31,1.51\n2,-5,-4\n", 1, "a", "b"), o)
                  .areas()
                  .inside);

    EXPECT_THROW(sivia::Set::from_file(formula, path + ".missing", 0, "a", "b"), std::runtime_error);
    // Opening the file again empties it, so the three good rows are gone and the only one left is
    // a field short.
    std::ofstream(path) << "t,lo,hi\n0,1.9\n";
    try {
        sivia::Set::from_file(formula, path, 0, "a", "b");
        ADD_FAILURE() << "a short row read";
    } catch (const std::invalid_argument& e) {
        // For a table read from a file the message has to name that file.
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    std::remove(path.c_str());
}

TEST(Api, EqualScalesAndTheEpsWarning) {
    // A box 2 wide and 1 high on a square picture has to grow in height; the checks ask for equal
    // sides that still contain the box given.
    const sivia::Box b = sivia::equal_scales({0, 2, 0, 1}, 100, 100);
    EXPECT_EQ(b.xhi - b.xlo, b.yhi - b.ylo);
    EXPECT_TRUE(b.xlo <= 0 && b.xhi >= 2 && b.ylo <= 0 && b.yhi >= 1);
    // 2 over 200 pixels is the same scale as 1 over 100, so the box comes back unchanged.
    const sivia::Box same = sivia::equal_scales({0, 2, 0, 1}, 200, 100);
    EXPECT_EQ((std::vector<double>{same.xlo, same.xhi, same.ylo, same.yhi}), (std::vector<double>{0, 2, 0, 1}));
    EXPECT_THROW(sivia::equal_scales({-1e308, 1e308, 0, 1}, 1, 1000), std::invalid_argument);
    EXPECT_THROW(sivia::equal_scales({0, 1, 0, 1}, 0, 10), std::invalid_argument);

    sivia::Options o;
    EXPECT_EQ(o.eps_warning(), "");
    // Neighbouring doubles near 1e300 lie about 1.5e284 apart, so no leaf could get as narrow as
    // 1e-300. The options accept the value and only warn.
    o.box({1e300, 1.0000001e300, 0, 1}).eps(1e-300);
    EXPECT_NE(o.eps_warning().find("not above one ulp"), std::string::npos) << o.eps_warning();
}

// A picture's pixels, and its rectangles as an SVG picture keeps them: filling the layers
// in order gives the PNG picture's pixels, and the leaves' colours are those painted.
TEST(Api, APicturesPixelsAndLayersAgree) {
    sivia::Options options;
    options.box({-1.5, 1.5, -1.5, 1.5}).eps(0.05).method(sivia::Method::separator);
    const int w = 83, h = 59;
    sivia::Picture png(options.box(), w, h), svg(options.box(), w, h, sivia::Picture::Format::svg);
    sivia::pave(sivia::Set::parse("x^2 + y^2 <= 1"), options, [&](const sivia::Box& b, sivia::Class c) {
        png.add(b, c);
        svg.add(b, c);
        return true;
    });
    // Each format keeps one form of the picture: PNG has pixels and no layers, SVG has layers and
    // no pixels.
    ASSERT_NE(png.pixels(), nullptr);
    EXPECT_EQ(svg.pixels(), nullptr);
    EXPECT_TRUE(png.layers().empty());
    EXPECT_EQ(png.svg_content(), "");
    EXPECT_EQ((std::pair{png.width(), png.height()}), (std::pair{w, h}));
    std::vector<std::uint32_t> filled(static_cast<std::size_t>(w) * h, 0xFFFFFFFFu);
    // Later layers paint over earlier ones, so their order matters. Areas leave out their far
    // ends: x0 = 2 and x1 = 5 fill columns 2, 3 and 4.
    for (const sivia::Picture::Layer& layer : svg.layers())
        for (const sivia::Picture::Area& a : layer.areas)
            for (int y = a.y0; y < a.y1; ++y)
                for (int x = a.x0; x < a.x1; ++x) filled[static_cast<std::size_t>(y) * w + x] = layer.colour;
    EXPECT_EQ(filled, std::vector<std::uint32_t>(png.pixels(), png.pixels() + filled.size()));
    const std::vector<unsigned char> document = svg.bytes();
    EXPECT_NE(std::string(document.begin(), document.end()).find(svg.svg_content()), std::string::npos);

    // Every pixel is the background (grey at the edges the frame leaves), white or a
    // colour a leaf is painted in; each class's fill shows.
    const sivia::Colours in = sivia::colours(sivia::Class::inside), out = sivia::colours(sivia::Class::outside),
                         maybe = sivia::colours(sivia::Class::undetermined);
    EXPECT_TRUE(in.fill != out.fill && out.fill != maybe.fill && in.fill != maybe.fill);
    EXPECT_NE(in.fill, in.outline);
    // A pixel that no layer covers would still hold the starting 0xFFFFFFFF, which is not the
    // 0xFFFFFF listed here, so the check below also shows that the layers leave no gap.
    std::set<std::uint32_t> shown(filled.begin(), filled.end()),
        painted{0xF0F0F0, 0xFFFFFF, in.fill, in.outline, out.fill, out.outline, maybe.fill, maybe.outline};
    for (std::uint32_t p : shown) EXPECT_TRUE(painted.count(p)) << std::hex << p;
    // The other direction: each class must really appear, or a blank picture would pass.
    for (std::uint32_t fill : {in.fill, out.fill, maybe.fill}) EXPECT_TRUE(shown.count(fill)) << std::hex << fill;
    EXPECT_THROW(sivia::colours(static_cast<sivia::Class>(5)), std::invalid_argument);
}

}  // namespace
