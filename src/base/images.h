#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <stdexcept>

namespace zarvo {

// Bytes that no image decoder understands, or an image that cannot be decoded to the end.
class ImageFormatError : public std::runtime_error {
public:
    ImageFormatError() : std::runtime_error("Not an image") {}
};

// Scales an image (PNG, JPEG, WebP, GIF, BMP, ...; the first frame of an animation) down so that its longer side
// is at most `maxSide` pixels, keeping its proportions, and encodes it as PNG with its alpha channel. Images are
// never enlarged; each side is at least 1 pixel. Decodes on a worker thread. Fails with ImageFormatError for
// bytes that are not an image, std::invalid_argument for a maxSide below 1.
QCoro::Task<QByteArray> resizeToPng(QByteArray bytes, int maxSide);
// The same on the calling thread.
QByteArray resizeToPngNow(const QByteArray &bytes, int maxSide);

} // namespace zarvo
