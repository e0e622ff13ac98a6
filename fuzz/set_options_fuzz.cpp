// The programs' shared options (--set, --box, --eps) on command lines the fuzzer writes:
// its input split at NUL bytes into arguments, walked as every program walks its argv.
// What must hold at each step:
//   - an argument that is not ours moves nothing and changes nothing;
//   - a taken one moves past itself and at most its value, and leaves a box of finite
//     bounds with XMIN < XMAX, YMIN < YMAX and finite sides, and a finite eps above 0;
//   - an error says why in one line and changes nothing;
//   - "--name=value" and "--name value" give the same result;
//   - a box or eps that was taken, printed back with 17 digits, parses to the same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/set_options.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::vector<std::string>& args, std::size_t i) {
    std::fprintf(stderr, "set_options_fuzz: %s, at argument %zu of:\n", what, i);
    for (const std::string& a : args) std::fprintf(stderr, "  [%s]\n", a.c_str());
    std::abort();
}

bool Same(const SetOptions& a, const SetOptions& b) {
    return a.formula == b.formula && a.box.xlo == b.box.xlo && a.box.xhi == b.box.xhi && a.box.ylo == b.box.ylo &&
           a.box.yhi == b.box.yhi && a.eps == b.eps && a.given == b.given;
}

bool Finite(double v) { return std::isfinite(v); }

struct Step {
    SetOptionResult result;
    int next;  // the index the walk goes on from
    SetOptions options;
    std::string error;
};

Step Take(std::vector<std::string>& args, int i, const SetOptions& before) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Step s{SetOptionResult::NotOurs, i, before, {}};
    s.result = TakeSetOption(static_cast<int>(args.size()), argv.data(), s.next, s.options, s.error);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // argv[0] is the program; the rest come from the input, at most 16 of them.
    std::vector<std::string> args{"program"};
    std::string current;
    for (std::size_t k = 0; k < size && args.size() < 17; ++k) {
        if (data[k] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[k]);
        }
    }
    if (args.size() < 17) args.push_back(current);

    SetOptions options;
    for (int i = 1; i < static_cast<int>(args.size());) {
        const Step s = Take(args, i, options);
        const std::string& arg = args[i];
        switch (s.result) {
            case SetOptionResult::NotOurs:
                if (s.next != i || !Same(s.options, options)) Fail("an argument not ours changed something", args, i);
                ++i;
                continue;
            case SetOptionResult::Error:
                if (s.error.empty() || s.error.find('\n') != std::string::npos)
                    Fail("an error is not one line", args, i);
                if (!Same(s.options, options)) Fail("an error changed the options", args, i);
                i = static_cast<int>(args.size());  // a program stops at bad usage
                continue;
            case SetOptionResult::Taken:
                break;
        }
        if (s.next != i && s.next != i + 1) Fail("a taken option moved past more than its value", args, i);
        const PaveBox& b = s.options.box;
        if (!Finite(b.xlo) || !Finite(b.xhi) || !Finite(b.ylo) || !Finite(b.yhi) || !(b.xlo < b.xhi) ||
            !(b.ylo < b.yhi) || !Finite(b.xhi - b.xlo) || !Finite(b.yhi - b.ylo))
            Fail("a taken box is not a finite box with XMIN < XMAX and YMIN < YMAX", args, i);
        if (!Finite(s.options.eps) || !(s.options.eps > 0.0)) Fail("a taken eps is not finite and above 0", args, i);
        if (!s.options.given) Fail("a taken option does not count as given", args, i);

        // The other spelling of the same option gives the same.
        const auto eq = arg.find('=');
        std::vector<std::string> other{"program"};
        if (eq != std::string::npos) {
            other.push_back(arg.substr(0, eq));
            other.push_back(arg.substr(eq + 1));
        } else {
            other.push_back(arg + "=" + args[i + 1]);
        }
        const Step t = Take(other, 1, options);
        if (t.result != s.result || !Same(t.options, s.options))
            Fail("--name=value and --name value differ", args, i);

        // What was taken, written back, reads the same.
        char text[160];
        std::snprintf(text, sizeof text, "%.17g,%.17g,%.17g,%.17g", b.xlo, b.xhi, b.ylo, b.yhi);
        PaveBox again{};
        if (!ParseBox(text, again) || again.xlo != b.xlo || again.xhi != b.xhi || again.ylo != b.ylo ||
            again.yhi != b.yhi)
            Fail("a taken box does not read back the same", args, i);
        std::snprintf(text, sizeof text, "%.17g", s.options.eps);
        double eps = 0;
        if (!ParseEps(text, eps) || eps != s.options.eps) Fail("a taken eps does not read back the same", args, i);

        options = s.options;
        i = s.next + 1;
    }
    return 0;
}
