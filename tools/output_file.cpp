#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The named temporaries that exist now, for the signal handler to remove.
constexpr int kSlots = 4;
char g_names[kSlots][PATH_MAX + 16];
volatile sig_atomic_t g_used[kSlots];
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveAndExit(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i]) unlink(g_names[i]);
    _exit(128 + signal);
}

// Keeps the handler out while a temporary's name is created, recorded or given up.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : kSignals) sigaddset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

void Record(const std::string& name) {
    for (int i = 0; i < kSlots; ++i)
        if (!g_used[i] && name.size() < sizeof g_names[i]) {
            std::memcpy(g_names[i], name.c_str(), name.size() + 1);
            g_used[i] = 1;
            return;
        }
}

void Forget(const std::string& name) {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i] && name == g_names[i]) g_used[i] = 0;
}

std::string DirName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string RealPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A name beside the target that no file has yet: NAME.XXXXXX.
std::string CandidateName(const std::string& target) {
    unsigned value = 0;
    if (getrandom(&value, sizeof value, 0) != sizeof value) value = static_cast<unsigned>(getpid()) * 2654435761u;
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = target + ".";
    for (int i = 0; i < 6; ++i, value /= 62) name += kDigits[value % 62];
    return name;
}

}  // namespace

void RemoveTemporariesOnSignals() {
    for (int s : kSignals) {
        struct sigaction action {}, old{};
        sigaction(s, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;
        action.sa_handler = RemoveAndExit;
        sigemptyset(&action.sa_mask);
        for (int t : kSignals) sigaddset(&action.sa_mask, t);
        sigaction(s, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

std::string ResolvedPath(const std::string& path) {
    std::string p = path;
    for (int links = 0; links < 40; ++links) {
        if (std::string real = RealPath(p); !real.empty()) return real;
        if (errno != ENOENT) return {};
        char target[PATH_MAX];
        const ssize_t n = readlink(p.c_str(), target, sizeof target);
        if (n < 0) {  // not a link: a new file in a directory that must exist
            const std::string dir = RealPath(DirName(p));
            const auto slash = p.rfind('/');
            const std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
            if (dir.empty()) return {};
            if (base.empty()) {
                errno = EISDIR;
                return {};
            }
            return (dir == "/" ? "" : dir) + "/" + base;
        }
        const std::string to(target, static_cast<std::size_t>(n));
        p = to.starts_with('/') ? to : DirName(p) + "/" + to;  // a dangling link: where it points
    }
    errno = ELOOP;
    return {};
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    const std::string ra = ResolvedPath(a);
    return !ra.empty() && ra == ResolvedPath(b);
}

OutputFile::~OutputFile() {
    if (file_) std::fclose(file_);
    if (!temporary_.empty()) {
        SignalsHeld held;
        unlink(temporary_.c_str());
        Forget(temporary_);
    }
}

bool OutputFile::Open() {
    struct stat st;
    if (stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        const int fd = open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        // Still not a regular file once open: one that replaced the device since is
        // written through a temporary like any other.
        if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            direct_ = true;
            file_ = fdopen(fd, "wb");
            if (!file_) close(fd);
            return file_ != nullptr;
        }
        close(fd);
    }
    return OpenTemporary();
}

bool OutputFile::OpenTemporary() {
    resolved_ = ResolvedPath(path_);
    if (resolved_.empty()) return false;
    // An unnamed file in the target's directory; the fallback can be forced to test it.
    int fd = std::getenv("SIVIA_RENDER_NO_TMPFILE")
                 ? (errno = EOPNOTSUPP, -1)
                 : open(DirName(resolved_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = resolved_ + ".XXXXXX";
        SignalsHeld held;
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return false;
        temporary_ = name;
        Record(temporary_);
        fchmod(fd, 0666 & ~CurrentUmask());  // as an ordinary new file, not mkstemp's 0600
    }
    if (fd < 0) return false;
    // A replaced file keeps its owner where the process may set it, and its mode.
    struct stat old;
    if (stat(resolved_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
            errno = 0;  // not permitted: the file stays ours
        fchmod(fd, old.st_mode & 07777);
    }
    file_ = fdopen(fd, "wb");
    if (!file_) close(fd);
    return file_ != nullptr;
}

bool OutputFile::Finish() {
    if (!file_) return false;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    if (ok && !direct_) ok = fsync(fileno(file_)) == 0 && (!temporary_.empty() || NameTemporary());
    const int error = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok) errno = error;
    return ok && closed;
}

// Links the complete unnamed file in beside the target: a link cannot replace a file,
// the rename that follows does.
bool OutputFile::NameTemporary() {
    const int fd = fileno(file_);
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = CandidateName(resolved_);
        SignalsHeld held;
        if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
            (errno != EEXIST && linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
            temporary_ = name;
            Record(temporary_);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// An exchange leaves the old file under the temporary's name, to be put back or removed
// with the temporary; a target that did not exist is simply created.
bool OutputFile::Replace() {
    if (direct_) return true;
    if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, resolved_.c_str(), RENAME_EXCHANGE) == 0) {
        placed_ = Placed::Exchanged;
        return true;
    }
    if (errno != ENOENT && errno != EINVAL) return false;  // EINVAL: no exchange on this filesystem
    const bool created = errno == ENOENT;
    if (std::rename(temporary_.c_str(), resolved_.c_str()) != 0) return false;
    Forget(temporary_);
    temporary_.clear();
    placed_ = created ? Placed::Created : Placed::No;
    return true;
}

void OutputFile::Undo() {
    if (placed_ == Placed::Exchanged &&
        renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, resolved_.c_str(), RENAME_EXCHANGE) != 0) {
        // The old file is under the temporary's name: keep it there rather than lose it.
        std::fprintf(stderr, "sivia-render: the old '%s' could not be put back: it is kept as '%s'\n",
                     path_.c_str(), temporary_.c_str());
        Forget(temporary_);
        temporary_.clear();
    } else if (placed_ == Placed::Created)
        unlink(resolved_.c_str());
    placed_ = Placed::No;
}

bool OutputFile::ReplaceTogether(const std::vector<OutputFile*>& files, const OutputFile*& failed) {
    SignalsHeld held;  // a signal now would remove old files already exchanged out
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!files[i]->Replace()) {
            const int error = errno;
            failed = files[i];
            while (i--) files[i]->Undo();
            errno = error;
            return false;
        }
    return true;
}
