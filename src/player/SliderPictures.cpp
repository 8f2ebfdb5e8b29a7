#include "player/SliderPictures.h"

#include <QImage>
#include <array>

namespace {

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kGrey = 0xFF808080;
constexpr QRgb kSilver = 0xFFC0C0C0;
constexpr QRgb kLight = 0xFFCCCCCC;
constexpr QRgb kDark = 0xFF999999;

// The bar's colours across it, from one black edge to the other.
constexpr std::array<QRgb, 9> kBarH = {kBlack, kWhite, kGrey, kSilver, kSilver, kSilver, kWhite, kGrey, kBlack};
constexpr std::array<QRgb, 9> kBarV = {kBlack, kGrey, kWhite, kSilver, kSilver, kSilver, kGrey, kWhite, kBlack};

// The knob's face: light top-left edges, dark bottom-right edges and a fine
// texture of light and dark dots over the middle grey.
QRgb KnobFace(int x, int y, int width, int height) {
    if (x == 1 || y == 1) return kWhite;
    if (x == width - 2 || y == height - 2) return kDark;
    if ((x + y) % 4 == 0) return kWhite;
    if ((x + y) % 4 == 2 && x % 2 == 0) return kDark;
    return kLight;
}

bool Frame(int x, int y, int width, int height) {
    return x == 0 || y == 0 || x == width - 1 || y == height - 1;
}

}  // namespace

QPixmap SmallThumbHPicture() {
    QImage image(9, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 9; ++x) image.setPixel(x, y, y == 0 || y == 19 ? kBlack : kBarH[std::size_t(x)]);
    return QPixmap::fromImage(image);
}

QPixmap SmallThumbVPicture() {
    QImage image(20, 9, QImage::Format_RGB32);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 20; ++x) image.setPixel(x, y, x == 0 || x == 19 ? kBlack : kBarV[std::size_t(y)]);
    return QPixmap::fromImage(image);
}

QPixmap BigThumbHPicture() {
    constexpr int w = 30, h = 20;
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Framed; the split down the middle; the two bottom rows black.
            const bool black = Frame(x, y, w, h) || x == 14 || x == 15 || y >= h - 2;
            image.setPixel(x, y, black ? kBlack : KnobFace(x, y, w, h - 1));
        }
    }
    return QPixmap::fromImage(image);
}

QPixmap BigThumbVPicture() {
    constexpr int w = 20, h = 30;
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool black = Frame(x, y, w, h) || y == 14 || y == 15 || x >= w - 2;
            image.setPixel(x, y, black ? kBlack : KnobFace(x, y, w - 1, h));
        }
    }
    return QPixmap::fromImage(image);
}
