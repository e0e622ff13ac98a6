// Reading a table of measurements: a million rows of three decimal columns, the time and
// the peak memory of the read. Prints one line:
//   rows N columns K bytes B seconds S peak_rss_kib K
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/table.h"
#include "peak_rss.h"

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string text = "t,lo,hi\n";
    char line[96];
    for (long i = 0; i < rows; ++i) {
        std::snprintf(line, sizeof line, "%.3f,%.6f,%.6f\n", i * 0.001, 1.0 / (i + 1), 1.0 / (i + 1) + 0.25);
        text += line;
    }
    const auto start = std::chrono::steady_clock::now();
    TableError error;
    const std::optional<DataTable> table = ParseDataTable(text, "generated.csv", error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!table) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
        return 1;
    }
    const long peak = PeakRssKib();
    std::printf("rows %zu columns %zu bytes %zu seconds %.3f peak_rss_kib %ld\n", table->Rows(),
                table->Columns().size(), text.size(), seconds, peak);
    return 0;
}
