#include <gd.h>
#include <gdfontg.h>
#include <sodium.h>

#include <memory>
#include <stdexcept>

#include "gateway/captcha.h"

namespace aq::gw {
namespace {

struct ImageFree {
    void operator()(gdImagePtr p) const { gdImageDestroy(p); }
};
struct BytesFree {
    void operator()(void* p) const { gdFree(p); }
};

int rnd(int n) { return static_cast<int>(randombytes_uniform(static_cast<uint32_t>(n))); }

}  // namespace

// 120 x 40, the size the login page shows it at.
std::string drawCaptcha(const std::string& text) {
    const int w = 120, h = 40;
    std::unique_ptr<gdImage, ImageFree> im(gdImageCreateTrueColor(w, h));
    if (!im) throw std::runtime_error("cannot create the captcha picture");
    gdImagePtr p = im.get();
    gdImageFilledRectangle(p, 0, 0, w - 1, h - 1, gdTrueColor(236 + rnd(20), 240 + rnd(16), 250));
    // The noise is light and lies under the digits, never across them: people
    // must read them at a glance; the light noise is for machines.
    for (int i = 0; i < 6; ++i)
        gdImageLine(p, rnd(w), rnd(h), rnd(w), rnd(h), gdTrueColor(175 + rnd(50), 175 + rnd(50), 175 + rnd(50)));
    for (int i = 0; i < 220; ++i)
        gdImageSetPixel(p, rnd(w), rnd(h), gdTrueColor(165 + rnd(60), 165 + rnd(60), 165 + rnd(60)));

    gdFontPtr font = gdFontGetGiant();  // 9 x 15
    const int step = 20;
    int x = (w - static_cast<int>(text.size()) * step) / 2 + 4;
    for (char c : text) {
        int color = gdTrueColor(rnd(110), rnd(110), 60 + rnd(120));
        int y = 8 + rnd(12);
        // Drawn twice, one pixel apart, so the thin built-in font reads as bold.
        gdImageChar(p, font, x, y, static_cast<unsigned char>(c), color);
        gdImageChar(p, font, x + 1, y, static_cast<unsigned char>(c), color);
        x += step;
    }

    int size = 0;
    std::unique_ptr<void, BytesFree> bytes(gdImagePngPtr(p, &size));
    if (!bytes || size <= 0) throw std::runtime_error("cannot encode the captcha picture");
    return std::string(static_cast<const char*>(bytes.get()), static_cast<size_t>(size));
}

}  // namespace aq::gw
