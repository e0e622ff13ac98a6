// The explorer's paving on several workers: the page's painter walks the tree above the
// subtrees, the other workers pave the subtrees, and the painter paints every leaf in
// the order one thread gives (as ParallelPave does with threads). Each export works on
// the input last checked good (sivia_explore_check) and exchanges boxes through one
// buffer of kChunk records of five doubles: a kind (0 inside, 1 outside, 2 undetermined,
// 3 the root of a subtree), then x_lo, x_hi, y_lo, y_hi.
//
//   sivia_subtrees_workers(h)  the workers the input paves on, h the machine's cores:
//                              its threads, else 1 under 1024 eps across, else h
//   sivia_subtrees_buffer()    the buffer
//   sivia_subtrees_walk_start()  starts the walk above the subtrees (0: no input)
//   sivia_subtrees_walk()      walks on: fills the buffer with the next records in paint
//                              order, leaves and roots of subtrees; 0 once all are given
//   sivia_subtrees_pave()      paves the subtree under the root in the buffer's first
//                              record (a root the walk gave): its leaves in order, as
//                              bytes (see Encode) in sivia_subtrees_bytes(); each time
//                              that is full the module calls the page's sivia.leaves(n)
//                              for its first n bytes, and at the end returns the count left
//   sivia_subtrees_paint_start() clears the main form's client area for the input
//                              (armed by sivia_explore_arm), as a click does
//   sivia_subtrees_paint(n)    paints the buffer's first n leaves and counts them
//   sivia_subtrees_paint_own() paves the subtree under the buffer's first record in the
//                              painter itself, painting and counting its leaves in place
//                              (sivia_subtrees_csv_own(): adding them to the CSV)
//   sivia_subtrees_csv_start() starts the CSV of the leaves; sivia_subtrees_csv(n)
//                              appends the buffer's first n leaves (sivia_subtrees_csv_bytes(n)
//                              those of the bytes); sivia_subtrees_csv_text()
//                              is the CSV, sivia_explore_csv_size() its length
//
// A paving that paints has each subtree painted by the worker that paves it, on a tile
// of a client area as large as the painter's: the pixels its root's rectangle covers,
// beyond which no leaf under that root paints (the frame's mapping is monotonic in each
// bound). The painter lays the tiles on its own client area in paint order (subtrees.js,
// paintTile): a tile holds the last pixel its subtree's leaves wrote, so the painter ends
// with what painting every leaf in that order gives. In a pool worker, whose main form
// sivia_open made:
//   sivia_subtrees_frame(w, h) paints on a w x h client area, the input's box filling
//                              it (1; 0 without a checked input or a main form)
//   sivia_subtrees_tile_of()   the tile of the root in the buffer's first record: its
//                              columns x0..x1-1 and rows y0..y1-1 as the second record's
//                              four bounds (all 0: it covers no pixel); the page then
//                              keeps just that tile of the main form's client area,
//                              sivia_tile(w, h, x0, y0, x1, y1) of web_module.cpp
//   sivia_subtrees_tile(pixels) paves the subtree under that root, painting its leaves on
//                              the main form, whose tile's pixels are at `pixels` (what
//                              sivia_tile returned), and makes the subtree's record (see
//                              paintTile in subtrees.js) at sivia_subtrees_tile_record();
//                              returns the record's size in bytes, a multiple of 8
// In the painter:
//   sivia_subtrees_areas(n)    room for n areas, to copy a tile's leaves' areas into;
//                              sivia_subtrees_count(n0, n1, n2) counts n0 leaves inside,
//                              n1 outside and n2 undetermined whose areas are there in
//                              that order, as painting them one by one counts them
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "main_form.h"
#include "paving/separator.h"
#include "repere/repere.h"
#include "set/set.h"
#include "sivia/sivia.h"
#include "web_explorer.h"

extern "C" __attribute__((import_module("sivia"), import_name("leaves"))) void SubtreeLeaves(int count);

namespace {
constexpr int kChunk = 4096;

// The walk stops this many records short of the buffer's end: a step gives at most
// 26 leaves (a separator's, see SeparatorStep) and a root.
constexpr int kStepRecords = 32;

double buffer[kChunk * 5];

struct ProgramTest {
    SetProgram program;
    tbool operator()(const PaveBox& X) { return program.Classify(X); }
};
using AnyStep = std::variant<BisectionStep<ProgramTest>, BisectionStep<RingBoxTest>, SeparatorStep>;

// The step the paving of p takes, as Pave takes it for the ring and for a formula (a
// composition paves on one worker, through Pave itself: see SiviaSubtreesWorkers).
AnyStep StepOf(const SetPaving& p) {
    const SetProgram* program = p.set.Program();
    if (p.method == PaveMethod::Separator)
        return SeparatorStep{SetSeparator(program ? *program : ParseSet(kRingFormula).program), p.eps};
    if (program) return BisectionStep<ProgramTest>{{*program}, p.eps};
    return BisectionStep<RingBoxTest>{{}, p.eps};
}

std::optional<AnyStep> step;  // the step of the input checked in generation stepOf
unsigned stepOf = 0;

// The step of the input last checked good, made once for it.
AnyStep* CheckedStep() {
    const SetPaving* p = ExploreChecked();
    if (!p) return nullptr;
    if (!step || stepOf != ExploreGeneration()) {
        step.emplace(StepOf(*p));
        stepOf = ExploreGeneration();
    }
    return &*step;
}
std::vector<PaveBox> splitter;  // the tree above the subtrees, depth first
double taskWidth = 0;
StepPaver paver;
std::optional<repere> frame;
int filled = 0;  // records in the buffer

void Put(const PaveBox& X, int kind) {
    double* r = buffer + 5 * filled++;
    r[0] = kind;
    r[1] = X.xlo;
    r[2] = X.xhi;
    r[3] = X.ylo;
    r[4] = X.yhi;
}

PaveBox BoxAt(int i) {
    const double* r = buffer + 5 * i;
    return PaveBox{r[1], r[2], r[3], r[4]};
}

tbool ClassAt(int i) { return tbool(static_cast<int>(buffer[5 * i])); }

// The walk of ParallelPave above its subtrees: a box narrower than taskWidth that its
// step leaves undetermined is the root of a subtree, which is paved from its two halves.
template <class Step>
void Walk(Step& s) {
    auto emit = [](const PaveBox& X, tbool t) { Put(X, t.value); };
    while (!splitter.empty() && filled + kStepRecords <= kChunk) {
        PaveBox X = splitter.back();
        splitter.pop_back();
        const bool root = std::max(X.xhi - X.xlo, X.yhi - X.ylo) < taskWidth;
        if (!s(X, emit)) continue;
        if (root) {
            Put(X, 3);
            continue;
        }
        PaveBox upper;
        if (splitter.size() < static_cast<std::size_t>(kPaveStackDepth) && SplitWidest(X, upper)) {
            splitter.push_back(upper);
            splitter.push_back(X);
        } else {
            Put(X, tb_maybe.value);
        }
    }
}

// A subtree's leaves as bytes, each leaf told against its predecessor, whose bounds most
// of its own are or lie near: its class, a byte of four two-bit codes, one for each of
// x_lo, x_hi, y_lo, y_hi (1: the predecessor's same bound; 2: its other bound on that
// axis, as a neighbour's; 0: a bound told apart), then for each bound told apart a byte
// and the bytes that differ from one of the predecessor's two bounds on that axis (the
// byte: which of the two in bit 7, in bits 4-6 how many low bytes are equal, in bits 0-2
// how many bytes follow, less one; a paving's bounds share their high bytes with their
// neighbours' and end in zero bytes). Bounds are compared as bits. The first leaf of a
// chunk follows the subtree's root. About 6 bytes a leaf for the ring by bisection.
constexpr int kBytes = 1 << 16;
constexpr int kLeafBytes = 2 + 4 * 9;  // at most
unsigned char bytes[kBytes];
int used = 0;  // bytes in it
PaveBox previous;

std::uint64_t Bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double FromBits(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// The bytes of x (not 0) from its lowest to its highest that is not zero: where they
// start, and how many they are.
void Span(std::uint64_t x, int& low, int& count) {
    low = std::countr_zero(x) / 8;
    count = (71 - std::countl_zero(x)) / 8 - low;
}

void Encode(const PaveBox& X, tbool t) {
    const double now[4] = {X.xlo, X.xhi, X.ylo, X.yhi};
    const double before[4] = {previous.xlo, previous.xhi, previous.ylo, previous.yhi};
    unsigned char* header = bytes + used;
    int at = used + 2;
    unsigned codes = 0;
    for (int c = 0; c < 4; ++c) {
        const std::uint64_t v = Bits(now[c]), same = v ^ Bits(before[c]), other = v ^ Bits(before[c ^ 1]);
        if (same == 0) {
            codes |= 1u << (2 * c);
            continue;
        }
        if (other == 0) {
            codes |= 2u << (2 * c);
            continue;
        }
        int low, count, lowOther, countOther;
        Span(same, low, count);
        Span(other, lowOther, countOther);
        const bool useOther = countOther < count;
        std::uint64_t x = useOther ? other : same;
        if (useOther) {
            low = lowOther;
            count = countOther;
        }
        bytes[at++] = static_cast<unsigned char>((useOther ? 0x80 : 0) | (low << 4) | (count - 1));
        x >>= 8 * low;
        for (int i = 0; i < count; ++i, x >>= 8) bytes[at++] = static_cast<unsigned char>(x);
    }
    header[0] = static_cast<unsigned char>(t.value);
    header[1] = static_cast<unsigned char>(codes);
    used = at;
    previous = X;
}

// Calls leaf(X, t) for each leaf of the first n bytes, which follow root.
template <class Leaf>
void Decode(int n, const PaveBox& root, Leaf leaf) {
    PaveBox X = root;
    for (int at = 0; at + 2 <= n;) {
        const tbool t(static_cast<int>(bytes[at]));
        const unsigned codes = bytes[at + 1];
        at += 2;
        const double before[4] = {X.xlo, X.xhi, X.ylo, X.yhi};
        double now[4];
        for (int c = 0; c < 4; ++c) {
            const unsigned code = (codes >> (2 * c)) & 3;
            if (code != 0) {
                now[c] = before[code == 1 ? c : c ^ 1];
                continue;
            }
            const unsigned meta = bytes[at++];
            const int low = (meta >> 4) & 7, count = static_cast<int>(meta & 7) + 1;
            std::uint64_t x = 0;
            for (int i = count - 1; i >= 0; --i) x = x << 8 | bytes[at + i];
            at += count;
            now[c] = FromBits(Bits(before[meta & 0x80 ? c ^ 1 : c]) ^ (x << (8 * low)));
        }
        X = PaveBox{now[0], now[1], now[2], now[3]};
        leaf(X, t);
    }
}

// Gives emit(X, t) the leaves of the subtree under root, in paint order.
template <class Step, class Emit>
void PaveSubtree(Step& s, const PaveBox& root, Emit& emit) {
    PaveBox lower = root, upper;
    if (SplitWidest(lower, upper)) {
        paver.Run(lower, s, emit);
        paver.Run(upper, s, emit);
    } else {
        emit(root, tb_maybe);
    }
}

template <class Step>
void EncodeSubtree(Step& s, const PaveBox& root) {
    previous = root;
    auto emit = [&root](const PaveBox& X, tbool t) {
        if (used + kLeafBytes > kBytes) {
            SubtreeLeaves(used);
            used = 0;
            previous = root;
        }
        Encode(X, t);
    };
    PaveSubtree(s, root, emit);
}

// The corners of the rectangle a box is painted as on a width x height client area (a
// form of its own that paints nothing), and the pixels that rectangle covers.
class Corners final : public TFormBackend {
public:
    TClientSize client{0, 0};
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // of the last box drawn

    TClientSize ClientSize() const override { return client; }
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush&, const TPen&) override {
        x1 = X1, y1 = Y1, x2 = X2, y2 = Y2;
    }
    // Columns min(x1, x2)..max(x1, x2) - 1 and rows min(y1, y2)..max(y1, y2) - 1, clipped to
    // the client area, as x0, y0, x1, y1 (empty: all 0).
    std::array<int, 4> Covered() const {
        const int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), client.Width);
        const int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), client.Height);
        if (left >= right || top >= bottom) return {0, 0, 0, 0};
        return {left, top, right, bottom};
    }
};

Corners corners;
std::optional<TForm> cornersForm;
std::optional<repere> cornersFrame, tileFrame;
std::array<int, 4> tile{0, 0, 0, 0};  // x0, y0, x1, y1 of the subtree's tile
std::vector<double> tileAreas[3];  // of the subtree's leaves of each class, in paint order
std::vector<std::uint64_t> tileRecord;  // see sivia_subtrees_tile
std::vector<double> countedAreas;  // the painter's copy of a record's

template <class Step>
void PaintSubtree(Step& s, const PaveBox& root) {
    for (std::vector<double>& a : tileAreas) a.clear();
    auto emit = [](const PaveBox& X, tbool t) {
        PaintLeaf(*tileFrame, X, t);
        tileAreas[t.value].push_back(LeafArea(X));
    };
    PaveSubtree(s, root, emit);
}

// The record of the subtree just painted on the tile whose pixels are given; its size in bytes.
int TileRecord(const std::uint32_t* pixels) {
    const std::int32_t width = tile[2] - tile[0], height = tile[3] - tile[1];
    const std::int32_t head[8] = {tile[0],
                                  tile[1],
                                  width,
                                  height,
                                  static_cast<std::int32_t>(tileAreas[0].size()),
                                  static_cast<std::int32_t>(tileAreas[1].size()),
                                  static_cast<std::int32_t>(tileAreas[2].size()),
                                  0};
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t size = sizeof head + 8 * (head[4] + head[5] + head[6]) + 4 * count;
    tileRecord.resize((size + 7) / 8);
    auto* out = reinterpret_cast<unsigned char*>(tileRecord.data());
    std::memcpy(out, head, sizeof head);
    std::size_t at = sizeof head;
    for (const std::vector<double>& a : tileAreas) {
        if (!a.empty()) std::memcpy(out + at, a.data(), 8 * a.size());
        at += 8 * a.size();
    }
    if (count > 0) std::memcpy(out + at, pixels, 4 * count);
    return static_cast<int>(8 * tileRecord.size());
}
}  // namespace

extern "C" {

__attribute__((export_name("sivia_subtrees_workers"))) int SiviaSubtreesWorkers(int hardware) {
    const SetPaving* p = ExploreChecked();
    if (!p) return 0;
    if (!p->set.IsRing() && !p->set.Program()) return 1;  // a composition: through Pave, on one
    if (p->threads > 0) return p->threads;
    const double across = std::max(p->box.xhi - p->box.xlo, p->box.yhi - p->box.ylo) / p->eps;
    return across < 1024 ? 1 : std::max(1, hardware);
}

__attribute__((export_name("sivia_subtrees_buffer"))) double* SiviaSubtreesBuffer() { return buffer; }

__attribute__((export_name("sivia_subtrees_walk_start"))) int SiviaSubtreesWalkStart() {
    const SetPaving* p = ExploreChecked();
    if (!p || !CheckedStep()) return 0;
    splitter.assign(1, p->box);
    const double widest = std::max(p->box.xhi - p->box.xlo, p->box.yhi - p->box.ylo);
    taskWidth = std::min(p->eps * 512, widest / 4);
    return 1;
}

__attribute__((export_name("sivia_subtrees_walk"))) int SiviaSubtreesWalk() {
    filled = 0;
    if (AnyStep* s = CheckedStep()) std::visit([](auto& each) { Walk(each); }, *s);
    return filled;
}

__attribute__((export_name("sivia_subtrees_pave"))) int SiviaSubtreesPave() {
    AnyStep* s = CheckedStep();
    if (!s) return 0;
    const PaveBox root = BoxAt(0);
    used = 0;
    std::visit([&](auto& each) { EncodeSubtree(each, root); }, *s);
    return used;
}

__attribute__((export_name("sivia_subtrees_frame"))) int SiviaSubtreesFrame(int width, int height) {
    const SetPaving* p = ExploreChecked();
    if (!p || !Form1) return 0;
    corners.client = TClientSize{std::max(width, 0), std::max(height, 0)};
    if (!cornersForm) cornersForm.emplace(corners, TForm1Resource);
    cornersFrame.emplace(&*cornersForm, p->box.xlo, p->box.xhi, p->box.ylo, p->box.yhi);
    tileFrame.emplace(Form1, p->box.xlo, p->box.xhi, p->box.ylo, p->box.yhi);
    return 1;
}

__attribute__((export_name("sivia_subtrees_tile_of"))) void SiviaSubtreesTileOf() {
    if (!cornersFrame) return;
    DrawBox(*cornersFrame, BoxAt(0), clWhite, clWhite, bsSolid);
    tile = corners.Covered();
    double* r = buffer + 5;
    for (int i = 0; i < 4; ++i) r[i] = tile[i];
}

__attribute__((export_name("sivia_subtrees_tile"))) int SiviaSubtreesTile(const std::uint32_t* pixels) {
    AnyStep* s = CheckedStep();
    if (!s || !tileFrame) return 0;
    const PaveBox root = BoxAt(0);
    std::visit([&](auto& each) { PaintSubtree(each, root); }, *s);
    return TileRecord(pixels);
}

__attribute__((export_name("sivia_subtrees_tile_record"))) const std::uint64_t* SiviaSubtreesTileRecord() {
    return tileRecord.data();
}

__attribute__((export_name("sivia_subtrees_areas"))) double* SiviaSubtreesAreas(int n) {
    countedAreas.resize(static_cast<std::size_t>(std::max(n, 0)));
    return countedAreas.data();
}

__attribute__((export_name("sivia_subtrees_count"))) void SiviaSubtreesCount(int inside, int outside, int undetermined) {
    const double* a = countedAreas.data();
    ExploreCount(tb_true, a, inside);
    ExploreCount(tb_false, a + inside, outside);
    ExploreCount(tb_maybe, a + inside + outside, undetermined);
}

__attribute__((export_name("sivia_subtrees_bytes"))) unsigned char* SiviaSubtreesBytes() { return bytes; }

__attribute__((export_name("sivia_subtrees_paint_start"))) int SiviaSubtreesPaintStart() {
    if (!Form1 || !Form1->paving) return 0;
    const PaveBox& B = Form1->paving->box;
    frame.emplace(Form1, B.xlo, B.xhi, B.ylo, B.yhi);
    DrawBox(*frame, B, clWhite, clWhite, bsSolid);
    return 1;
}

__attribute__((export_name("sivia_subtrees_paint"))) void SiviaSubtreesPaint(int count) {
    if (!frame) return;
    for (int i = 0; i < count; ++i) {
        const PaveBox X = BoxAt(i);
        const tbool t = ClassAt(i);
        PaintLeaf(*frame, X, t);
        if (Form1->onLeaf) Form1->onLeaf(X, t);
    }
}

// The painter's own subtrees, under the root in the buffer's first record: paved and
// painted in place (and counted) as the walk's leaves are, or added to the CSV.
__attribute__((export_name("sivia_subtrees_paint_own"))) void SiviaSubtreesPaintOwn() {
    AnyStep* s = CheckedStep();
    if (!s || !frame) return;
    const PaveBox root = BoxAt(0);
    auto emit = [](const PaveBox& X, tbool t) {
        PaintLeaf(*frame, X, t);
        if (Form1->onLeaf) Form1->onLeaf(X, t);
    };
    std::visit([&](auto& each) { PaveSubtree(each, root, emit); }, *s);
}

__attribute__((export_name("sivia_subtrees_csv_own"))) void SiviaSubtreesCsvOwn() {
    AnyStep* s = CheckedStep();
    if (!s) return;
    const PaveBox root = BoxAt(0);
    auto emit = [](const PaveBox& X, tbool t) { AppendCsvLeaf(ExploreCsv(), X, t); };
    std::visit([&](auto& each) { PaveSubtree(each, root, emit); }, *s);
}

__attribute__((export_name("sivia_subtrees_csv_bytes"))) void SiviaSubtreesCsvBytes(int n) {
    Decode(n, BoxAt(0), [](const PaveBox& X, tbool t) { AppendCsvLeaf(ExploreCsv(), X, t); });
}

__attribute__((export_name("sivia_subtrees_csv_start"))) void SiviaSubtreesCsvStart() { ExploreCsv().assign(kCsvHeader); }

__attribute__((export_name("sivia_subtrees_csv"))) void SiviaSubtreesCsv(int count) {
    for (int i = 0; i < count; ++i) AppendCsvLeaf(ExploreCsv(), BoxAt(i), ClassAt(i));
}

__attribute__((export_name("sivia_subtrees_csv_text"))) const char* SiviaSubtreesCsvText() { return ExploreCsv().c_str(); }

}  // extern "C"
