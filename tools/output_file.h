#pragma once
// A file the renderer writes, as users of Unix tools expect: a device, FIFO or socket is
// written to directly; anything else is written to a temporary in the target's directory
// (unnamed where the filesystem allows, so that nothing is left whatever ends the
// process) and only replaces the target, keeping its mode and where allowed its owner,
// once complete. A symlink is followed: the file it points to is replaced, the link stays.
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

// Removes named temporaries on SIGINT, SIGTERM and SIGHUP, then exits with 128 + the
// signal; signals ignored at start stay ignored. A write to a closed pipe or beyond
// the file size limit fails (EPIPE, EFBIG) instead of ending the process, so that it
// is cleaned up like any other failed write.
void RemoveTemporariesOnSignals();

// The file a write to `path` ends at: symlinks followed (a dangling one to where it
// would point), "." and ".." resolved, absolute. Empty (errno set) when the directory
// cannot be resolved.
std::string ResolvedPath(const std::string& path);

// Whether writes to the two paths would reach the same file.
bool SameFile(const std::string& a, const std::string& b);

class OutputFile {
public:
    explicit OutputFile(std::string path) : path_(std::move(path)) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // The path as given, for messages.
    const std::string& Path() const { return path_; }
    // Opens for writing; false with errno set. A FIFO's open waits for its reader.
    bool Open();
    // Written straight to the target (a device, FIFO or socket): nothing to replace.
    bool Direct() const { return direct_; }
    std::FILE* Stream() const { return file_; }
    // Flushes and, for a temporary, syncs it and gives it a name beside the target;
    // false with errno set. Nothing visible under the target's name changes.
    bool Finish();
    // Puts the finished temporaries in place of their targets, all or none: where one
    // fails, those already replaced get their old files back (on a filesystem that can
    // exchange two names; elsewhere a replaced file stays replaced). An old file that
    // cannot be put back is kept beside its target, and a message names it. False with
    // errno set and `failed` the one that failed.
    static bool ReplaceTogether(const std::vector<OutputFile*>& files, const OutputFile*& failed);

private:
    bool OpenTemporary();
    bool NameTemporary();
    bool Replace();
    void Undo();

    std::string path_, resolved_, temporary_;  // temporary_: the named temporary, if any
    std::FILE* file_ = nullptr;
    bool direct_ = false;
    // After Replace: the temporary's name holds the old file (exchanged), or there was
    // none (created).
    enum class Placed { No, Exchanged, Created } placed_ = Placed::No;
};
