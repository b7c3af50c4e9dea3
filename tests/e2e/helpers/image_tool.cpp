// Test pictures for the end-to-end suite and the capture benchmark:
//   image_tool make WIDTH HEIGHT NOISE OUT.png   coloured 250 px blocks, each pixel off by up to NOISE
//   image_tool make-logo OUT.png                 64 x 64, a black square on transparent bright green
//   image_tool compare EXPECTED ACTUAL           prints the sizes and the largest block-mean difference
//   image_tool mean FILE LEFT TOP WIDTH HEIGHT   prints the mean colour of that part as [r,g,b]
// Block means survive JPEG's loss, so the comparison tells a whole picture from a cut or garbled one.
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kBlock = 250;
constexpr int kCompareBlock = 50;

QRgb blockColour(int x, int y)
{
    const int bx = x / kBlock, by = y / kBlock;
    // Kept away from 0 and 255 so the noise is never clamped and block means stay exact.
    return qRgb(40 + (bx * 73) % 176, 40 + (by * 111) % 176, 40 + ((bx + by) * 47) % 176);
}

int make(int width, int height, int noise, const char *out)
{
    QImage image(width, height, QImage::Format_RGB888);
    std::uint32_t state = 2463534242u;
    const auto jitter = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return noise == 0 ? 0 : int(state % std::uint32_t(2 * noise + 1)) - noise;
    };
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb colour = blockColour(x, y);
            line[3 * x] = uchar(qRed(colour) + jitter());
            line[3 * x + 1] = uchar(qGreen(colour) + jitter());
            line[3 * x + 2] = uchar(qBlue(colour) + jitter());
        }
    }
    return image.save(QString::fromLocal8Bit(out), "PNG") ? 0 : 1;
}

// What a logo copied from a drawing program looks like: only the square is meant to show.
int makeLogo(const char *out)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(0, 255, 0, 0));
    for (int y = 16; y < 48; ++y)
        for (int x = 16; x < 48; ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, 255));
    return image.save(QString::fromLocal8Bit(out), "PNG") ? 0 : 1;
}

QImage load(const char *path)
{
    QImageReader reader(QString::fromLocal8Bit(path));
    reader.setAllocationLimit(0);
    return reader.read().convertToFormat(QImage::Format_RGB888);
}

int compare(const char *expectedPath, const char *actualPath)
{
    const QImage expected = load(expectedPath);
    const QImage actual = load(actualPath);
    double worst = expected.size() == actual.size() && !actual.isNull() ? 0 : -1;
    for (int top = 0; worst >= 0 && top < actual.height(); top += kCompareBlock) {
        for (int left = 0; left < actual.width(); left += kCompareBlock) {
            double sums[3] = {0, 0, 0};
            int count = 0;
            for (int y = top; y < std::min(top + kCompareBlock, actual.height()); ++y) {
                const uchar *a = actual.constScanLine(y);
                const uchar *e = expected.constScanLine(y);
                for (int x = left; x < std::min(left + kCompareBlock, actual.width()); ++x, ++count)
                    for (int c = 0; c < 3; ++c)
                        sums[c] += int(a[3 * x + c]) - int(e[3 * x + c]);
            }
            for (const double sum : sums)
                worst = std::max(worst, std::abs(sum / count));
        }
    }
    std::printf("{\"expected\":[%d,%d],\"actual\":[%d,%d],\"maxBlockError\":%.3f}\n", expected.width(),
                expected.height(), actual.width(), actual.height(), worst);
    return 0;
}

int mean(const char *path, int left, int top, int width, int height)
{
    const QImage image = load(path);
    double sums[3] = {0, 0, 0};
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            sums[0] += qRed(pixel);
            sums[1] += qGreen(pixel);
            sums[2] += qBlue(pixel);
        }
    const double count = std::max(1, width * height);
    std::printf("[%.0f,%.0f,%.0f]\n", sums[0] / count, sums[1] / count, sums[2] / count);
    return image.isNull() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 6)
        return make(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    if (command == "make-logo" && argc == 3)
        return makeLogo(argv[2]);
    if (command == "compare" && argc == 4)
        return compare(argv[2], argv[3]);
    if (command == "mean" && argc == 7)
        return mean(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    std::fprintf(stderr, "usage: image_tool make WIDTH HEIGHT NOISE OUT.png | make-logo OUT.png | compare EXPECTED ACTUAL | "
                         "mean FILE LEFT TOP WIDTH HEIGHT\n");
    return 2;
}
