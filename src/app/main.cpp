// The program entry: one maximised window, painted anew on every click.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "equal_scales.h"
#include "command_line.h"
#include "main_form.h"
#include "progress.h"
#include "set_options.h"

namespace {

constexpr const char* kUsage =
    "Usage: sivia [--set FORMULA] [--box XMIN,XMAX,YMIN,YMAX] [--eps E]\n"
    "             [--method bisection|separator] [--threads N] [--aspect stretch|equal]\n"
    "             [--vars NAME,NAME] [--data FILE.csv] [--outliers Q]\n"
    "Opens one maximised window; each click on it paves a set of the plane (by\n"
    "default the ring 1 <= x^2 + y^2 + x*y <= 2 over [-3, 3] x [-3, 3]), the box\n"
    "filling the window.\n"
    "\n";
// Kept apart from kUsage so that the help lines of the shared options can stand between the two.
constexpr const char* kUsageTail =
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n";

// The options; help, version and bad usage end the program here, before any window.
SetOptions Parse(int argc, char** argv, Aspect& aspect) {
    SetOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h")
            PrintAndExit("sivia", std::string(kUsage) + kSetOptionsHelp + kDataOptionsHelp + kAspectHelp + kUsageTail +
                                     kSetLanguageHelp + kDataExampleHelp);
        if (arg == "--version") PrintAndExit("sivia", "sivia " SIVIA_VERSION "\n");
        std::string error;
        // The aspect lives outside SetOptions, so its reader is tried first and TakeSetOption sees
        // only what it declined. Either may move i onto a separate value, which the loop's ++i
        // then steps past.
        SetOptionResult taken = TakeAspectOption(argc, argv, i, aspect, error);
        if (taken == SetOptionResult::NotOurs) taken = TakeSetOption(argc, argv, i, options, error);
        // The last two cases need no break because UsageError ends the program; if it returned, an
        // Error would run on into the unknown-option message.
        switch (taken) {
            case SetOptionResult::Taken: break;
            case SetOptionResult::Error: UsageError("sivia", error);
            case SetOptionResult::NotOurs: UsageError("sivia", "unknown option '" + Shown(arg) + "'");
        }
    }
    return options;
}

// With equal scales, each click first widens the asked box for the client size it paves
// and says so on standard output: the box, and the size it fills.
void WidenAtEachClick(TForm1& form, SetPaving& paving, const PaveBox& asked) {
    // The handler already set is copied and run last, so the progress clock restarts after the
    // widening.
    const auto start = form.onPavingStart;
    // asked is captured by value, so each click widens the original box and not the last click's
    // result, which would keep growing as the window changes shape. form and paving are references
    // and must outlive the handler.
    form.onPavingStart = [&form, &paving, asked, start] {
        const int width = form.ClientWidth(), height = form.ClientHeight();
        if (const std::optional<PaveBox> widened = EqualScales(asked, width, height)) {
            // FormClick reads the box only after this handler returns, so this click already paves
            // the widened one.
            paving.box = *widened;
            std::printf("sivia: equal scales: box %s on %dx%d\n", BoxText(*widened).c_str(), width, height);
        } else {
            // An earlier click at another client size may have left a widened box here.
            paving.box = asked;
            std::printf("sivia: equal scales would widen the box beyond the doubles: box %s stretched on %dx%d\n",
                        BoxText(asked).c_str(), width, height);
        }
        // Makes the line appear before a long paving even where standard output is a buffered
        // pipe.
        std::fflush(stdout);
        if (start) start();
    };
}

}  // namespace

int main(int argc, char** argv) {
    Aspect aspect = Aspect::Stretch;
    const SetOptions options = Parse(argc, argv, aspect);
    // paving and progress are declared outside the try block because Form1 keeps a pointer to the
    // one and its handlers refer to the other while Run is going.
    std::optional<SetPaving> paving;
    ProgressLine progress("sivia");  // a long click's paving, on a terminal
    // With no option at all, paving stays empty and the form draws its built-in ring. --aspect
    // equal alone still needs a SetPaving, since its box is what gets widened.
    if (options.given || aspect == Aspect::Equal) {
        std::string error;
        int status = 2;
        paving = CompileSetPaving(options, error, status);
        if (!paving) SetupError("sivia", error, status);
        // Only a warning: the paving still goes ahead with the eps asked for.
        if (const std::string warning = EpsWarning(options); !warning.empty())
            std::fprintf(stderr, "sivia: %s\n", warning.c_str());
    }
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        if (paving) {
            Form1->paving = &*paving;
            Form1->onPavingStart = [&] { progress.Restart(); };
            Form1->onLeaf = [&](const PaveBox&, tbool) { progress.Leaf(); };
            Form1->onPavingEnd = [&] { progress.Finish(); };
            // Must follow the assignment of onPavingStart above, which it wraps; done earlier, the
            // wrapper would be overwritten and no click would widen the box.
            if (aspect == Aspect::Equal) WidenAtEachClick(*Form1, *paving, options.box);
        }
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
        return 1;  // a failure is not reported as success
    } catch (const std::exception& e) {
        Application->ShowException(Exception(e.what()));
        return 1;
    }
    return 0;
}
