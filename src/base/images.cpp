#include "base/images.h"

#include "base/background.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace zarvo {

namespace {

// One side scaled, rounded half away from zero, and kept between 1 and maxSide.
int scaledSide(int side, double scale, int maxSide)
{
    const long rounded = std::lround(side * scale);
    return static_cast<int>(std::clamp<long>(rounded, 1, maxSide));
}

} // namespace

QByteArray resizeToPngNow(const QByteArray &bytes, int maxSide)
{
    if (maxSide < 1)
        throw std::invalid_argument("The largest side of an image must be at least 1 pixel");

    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);

    // Most formats tell their size from the header, and some (JPEG) then decode straight to a smaller size.
    // The others are decoded whole first.
    QImage image;
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        image = reader.read();
        if (image.isNull())
            throw ImageFormatError();
        size = image.size();
    }

    const int longer = std::max(size.width(), size.height());
    const double scale = maxSide < longer ? static_cast<double>(maxSide) / longer : 1.0;
    const QSize target(scaledSide(size.width(), scale, maxSide), scaledSide(size.height(), scale, maxSide));

    if (image.isNull()) {
        if (target != size)
            reader.setScaledSize(target);
        image = reader.read();
        if (image.isNull())
            throw ImageFormatError();
    }
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    if (!writer.write(image))
        throw std::runtime_error("Cannot encode the image as PNG: " + writer.errorString().toStdString());
    return png;
}

QCoro::Task<QByteArray> resizeToPng(QByteArray bytes, int maxSide)
{
    // The arguments are copied into the work: it runs on the thread pool while this frame waits.
    QCoro::Task<QByteArray> work =
        runInBackground<QByteArray>([bytes, maxSide] { return resizeToPngNow(bytes, maxSide); });
    co_return co_await std::move(work);
}

} // namespace zarvo
