// make-page TEMPLATE.html MODULE.wasm OUTPUT.html SCRIPT.js...: the web page as one
// file, the module and the favicon (the application icon) embedded as base64 in place
// of @SIVIA_MODULE@ and @SIVIA_FAVICON@, and the explorer's scripts as they are, one
// after the other in the order given, in place of @SIVIA_EXPLORER@. Built for and run on the build machine. The output appears only once
// complete.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "icon.h"
#include "favicon_png.h"

namespace {
// The application icon's 32 x 32 picture, 0x00RRGGBB, rows top to bottom.
std::vector<std::uint32_t> IconPixels() {
    std::vector<std::uint32_t> pixels;
    const TIconImage& image = kAppIcon.Large;
    for (int y = 0; y < image.Size; ++y)
        for (int x = 0; x < image.Size; ++x) pixels.push_back(image.Rgb(x, y));
    return pixels;
}

std::string Base64(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (n > 1) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) v |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k) out.push_back(k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=');
    }
    return out;
}

bool Read(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

// Replaces the one occurrence of name; false if there is not exactly one.
bool Substitute(std::string& text, const std::string& name, const std::string& value) {
    const std::size_t at = text.find(name);
    if (at == std::string::npos || text.find(name, at + 1) != std::string::npos) return false;
    text.replace(at, name.size(), value);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: make-page TEMPLATE.html MODULE.wasm OUTPUT.html SCRIPT.js...\n", stderr);
        return 2;
    }
    std::string page, module, explorer;
    for (int i = 1; i < argc; ++i) {  // the template and the explorer's scripts
        if (i == 2 || i == 3) continue;
        std::string text;
        if (!Read(argv[i], text)) {
            std::perror(argv[i]);
            return 1;
        }
        if (i == 1)
            page = std::move(text);
        else
            explorer += (explorer.empty() ? "" : "\n") + text;
    }
    if (!Read(argv[2], module) || module.compare(0, 4, std::string("\0asm", 4)) != 0) {
        std::fprintf(stderr, "make-page: %s is not a WebAssembly module\n", argv[2]);
        return 1;
    }
    if (!Substitute(page, "@SIVIA_EXPLORER@", explorer) ||
        !Substitute(page, "@SIVIA_MODULE@", Base64(std::vector<std::uint8_t>(module.begin(), module.end()))) ||
        !Substitute(page, "@SIVIA_FAVICON@", Base64(FaviconPng(IconPixels(), kAppIcon.Large.Size)))) {
        std::fprintf(stderr, "make-page: %s needs @SIVIA_EXPLORER@, @SIVIA_MODULE@ and @SIVIA_FAVICON@ once each\n",
                     argv[1]);
        return 1;
    }
    const std::string temp = std::string(argv[3]) + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    const bool written = f && std::fwrite(page.data(), 1, page.size(), f) == page.size();
    if (!(f && std::fclose(f) == 0 && written) || std::rename(temp.c_str(), argv[3]) != 0) {
        std::perror(argv[3]);
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
