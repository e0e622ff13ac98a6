// Paves the unit disc at a few resolutions and prints the bounds on its area that each
// gives, then writes the finest paving's picture to disc.png.
#include <sivia/sivia.h>

#include <cstdio>

int main() {
    const sivia::Set disc = sivia::Set::parse("x^2 + y^2 <= 1");
    sivia::Options options;
    options.box({-1.5, 1.5, -1.5, 1.5}).method(sivia::Method::separator);
    sivia::Paving finest;
    for (double eps : {0.1, 0.01, 0.001}) {
        finest = sivia::pave(disc, options.eps(eps));
        const sivia::Areas a = finest.areas();
        std::printf("eps %g: %zu leaves, %.6f <= area <= %.6f\n", eps, finest.size(), a.inside,
                    a.inside + a.undetermined);
    }
    const std::vector<unsigned char> png = finest.png(400, 400);
    std::FILE* f = std::fopen("disc.png", "wb");
    if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
        std::perror("disc.png");
        return 1;
    }
    try {
        sivia::Set::parse("x^2 + y^2 <= (1");
    } catch (const sivia::SetError& e) {
        std::printf("column %d: %s\n", e.column(), e.message().c_str());
    }
    return 0;
}
