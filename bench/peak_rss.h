#pragma once
// The peak resident set of this process image so far, in KiB (VmHWM), or -1 where the
// system does not say. Not getrusage's: that would count the memory of the process that
// started this one, before exec.
#include <cstdio>

inline long PeakRssKib() {
    long peak = -1;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) break;
        std::fclose(status);
    }
    return peak;
}
