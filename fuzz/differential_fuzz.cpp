// Pavings against the reference that reads the parse tree (tests/set/reference.h). The
// first byte picks how the rest is read: even, as the choices of the formula writer (every
// input a formula of the whole language, with shared subexpressions, swapped operands,
// powers of one base); odd, two bytes for the box and the rest as a formula's text. Both
// methods pave it; a sampled point of an inside leaf out of the set by the reference, or of
// an outside leaf in it, aborts with the formula, the box and the point.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bytes.h"
#include "set/differential.h"

namespace {

class FuzzChoices : public Choices {
public:
    explicit FuzzChoices(FuzzBytes& bytes) : bytes_(bytes) {}
    unsigned Pick(unsigned n) override {
        return n == 0 ? 0 : static_cast<unsigned>(bytes_.Word(n > 256 ? 2 : 1) % n);
    }

private:
    FuzzBytes& bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    FuzzBytes bytes(data + 1, size - 1);
    FuzzChoices choices(bytes);
    std::string formula;
    PaveBox box{};
    if (data[0] % 2 == 0) {
        formula = WriteFormula(choices);
        box = WriteBox(choices);
    } else {
        box = WriteBox(choices);  // two bytes
        const std::size_t used = size < 3 ? size : 3;
        formula.assign(reinterpret_cast<const char*>(data) + used, size - used);
    }
    ReferenceSet reference;
    std::string error;
    if (!reference.Parse(formula, error)) return 0;
    DifferentialCount count;
    CheckPavings(reference, formula, box, (box.xhi - box.xlo) / 16, 64, size, count);
    if (!count.faults.empty()) {
        std::fprintf(stderr, "differential_fuzz: %s\n", count.faults.front().c_str());
        std::abort();
    }
    return 0;
}
