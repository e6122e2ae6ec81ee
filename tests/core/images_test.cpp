/*
 * Checks that resizing turns encoded image bytes into a PNG no longer than a given side, and that
 * input which does not decode is refused. Source images are painted in memory and saved through a
 * buffer, so no sample files are needed. Results are decoded again by a helper that also confirms
 * the PNG format, and the checks then look at the size or the pixels. Both the direct call and the
 * one that returns a task are exercised.
 */
#include "base/images.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save is recorded but does not stop the test, so the format is printed to tell it
    // from a resizing failure later on.
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QImage filled(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(QColor(200, 40, 40));
    return image;
}

QImage decodePng(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // No format was set, so the reader detects it from the content. Asking does not consume the
    // data, and read() still starts at the first byte.
    EXPECT_EQ(reader.format(), "png");
    return reader.read();
}

TEST(ResizeToPng, ScalesDownToTheLongerSideAndNeverUp)
{
    struct Case {
        QByteArray bytes;
        int maxSide;
        QSize expected;
        const char *what;
    };
    const QByteArray photo = encode(filled(4000, 3000), "jpg");
    const QByteArray small = encode(filled(300, 200), "png");
    // 2 * 256 / 5000 is about 0.1, which would round to a height of 0 and an empty image without a
    // lower bound of 1.
    const QByteArray strip = encode(filled(5000, 2), "png");
    const QByteArray portrait = encode(filled(1000, 3001), "bmp");
    const Case cases[] = {
        {photo, 1024, {1024, 768}, "a photo"},
        {photo, 256, {256, 192}, "a photo, small"},
        {small, 1024, {300, 200}, "a small image is not enlarged"},
        {strip, 256, {256, 1}, "a strip keeps at least one row"},
        {portrait, 1000, {333, 1000}, "1000 x 3001: 333.2 rounds down"},
        {encode(filled(1001, 3), "png"), 1000, {1000, 3}, "2.997 rounds up"},
    };
    for (const Case &c : cases) {
        const QImage result = decodePng(resizeToPngNow(c.bytes, c.maxSide));
        EXPECT_EQ(result.size(), c.expected) << c.what;
    }
}

TEST(ResizeToPng, KeepsTheAlphaChannelAndRunsInTheBackground)
{
    QImage translucent(64, 32, QImage::Format_ARGB32);
    translucent.fill(QColor(10, 20, 30, 100));
    const QByteArray png = test::runTask(resizeToPng(encode(translucent, "png"), 16));
    const QImage result = decodePng(png);
    EXPECT_EQ(result.size(), QSize(16, 8));
    EXPECT_TRUE(result.hasAlphaChannel());
    // Pixel (8, 4) lies well inside the 16 x 8 result, and the tolerance of 2 leaves room for
    // rounding while scaling.
    EXPECT_NEAR(qAlpha(result.pixel(8, 4)), 100, 2);
}

TEST(ResizeToPng, ReadsTheFormatsTheAdminOffers)
{
    for (const char *format : {"jpg", "webp", "bmp"}) {
        const QImage result = decodePng(resizeToPngNow(encode(filled(400, 100), format), 200));
        EXPECT_EQ(result.size(), QSize(200, 50)) << format;
    }
}

TEST(ResizeToPng, RefusesWhatIsNotAnImage)
{
    QByteArray truncated = encode(filled(400, 300), "png");
    // The header survives in the first half, so the size can still be read. Refusal has to come
    // from decoding the pixels.
    truncated.truncate(truncated.size() / 2);
    QByteArray damaged = encode(filled(400, 300), "png");
    // Scribble over the compressed pixel data: the header still reads, the pixels do not.
    const qsizetype data = damaged.indexOf("IDAT");
    // indexOf gives -1 when the chunk is missing, and the loop below would then overwrite the
    // header instead.
    ASSERT_GT(data, 0);
    // Starts after the four letters of the chunk name and spares the last 20 bytes, which hold the
    // 12-byte closing chunk.
    for (qsizetype i = data + 4; i < damaged.size() - 20; ++i)
        damaged[i] = char(0x5A);

    const QByteArray cases[] = {"name,price\nTea,3.50\n", QByteArray(), truncated, damaged,
                                QByteArray("\x89PNG\r\n\x1a\n", 8)};
    for (const QByteArray &bytes : cases) {
        try {
            resizeToPngNow(bytes, 256);
            // Reached only when nothing was thrown. An exception of another type leaves the loop
            // and fails the test as well.
            ADD_FAILURE() << "accepted " << bytes.left(16).toHex().toStdString();
        } catch (const ImageFormatError &failure) {
            EXPECT_STREQ(failure.what(), "Not an image");
        }
    }
    EXPECT_THROW(test::runTask(resizeToPng("plain text", 256)), ImageFormatError);
    // The image is valid here, so a side of 0 is reported as a bad argument and not as a bad
    // image.
    EXPECT_THROW(resizeToPngNow(encode(filled(10, 10), "png"), 0), std::invalid_argument);
}

} // namespace
} // namespace zarvo
