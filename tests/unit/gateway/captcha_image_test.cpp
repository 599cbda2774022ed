// The captcha picture reads at a glance: its noise is light, so every dark
// pixel belongs to a digit.
#include <gd.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gateway/captcha.h"

namespace aq::gw {
namespace {

struct Decoded {
    void operator()(gdImagePtr p) const { gdImageDestroy(p); }
};

TEST(CaptchaPicture, OnlyTheDigitsAreDark) {
    const std::string text = "8352";
    // Where the four digits are drawn: 20 px apart from x 24, at most 10 px wide, y 8 to 35.
    auto inDigit = [](int x, int y) {
        if (y < 8 || y > 35) return false;
        for (int k = 0; k < 4; ++k)
            if (x >= 24 + 20 * k && x <= 24 + 20 * k + 10) return true;
        return false;
    };
    for (int round = 0; round < 20; ++round) {
        std::string png = drawCaptcha(text);
        std::unique_ptr<gdImage, Decoded> im(gdImageCreateFromPngPtr(static_cast<int>(png.size()), png.data()));
        ASSERT_TRUE(im);
        ASSERT_EQ(gdImageSX(im.get()), 120);
        ASSERT_EQ(gdImageSY(im.get()), 40);
        int digitsSeen[4] = {0, 0, 0, 0};
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 120; ++x) {
                const int c = gdImageGetTrueColorPixel(im.get(), x, y);
                const double lum =
                    0.2126 * gdTrueColorGetRed(c) + 0.7152 * gdTrueColorGetGreen(c) + 0.0722 * gdTrueColorGetBlue(c);
                if (lum >= 150) continue;
                ASSERT_TRUE(inDigit(x, y)) << "dark noise at " << x << "," << y << " in round " << round;
                if (x >= 24 && (x - 24) % 20 <= 10) ++digitsSeen[(x - 24) / 20 < 4 ? (x - 24) / 20 : 3];
            }
        }
        for (int k = 0; k < 4; ++k) EXPECT_GT(digitsSeen[k], 20) << "digit " << k << " in round " << round;
    }
}

}  // namespace
}  // namespace aq::gw
