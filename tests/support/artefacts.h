#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <functional>

// Paints pictures into images and keeps them beside the build as test artefacts, so a reviewer can look at
// exact frames of the animations.
namespace zarvo::test {

// The two backgrounds a picture is shown on: a light and a dark theme's surface.
inline const QColor lightSurface{0xFF, 0xFB, 0xF2};
inline const QColor darkSurface{0x1E, 0x1E, 0x1E};

// Paints `paint` into a `width` x `width / 1.4` image over `background` (transparent when invalid).
inline QImage paintImage(int width, const QColor &background, const std::function<void(QPainter &, QSizeF)> &paint)
{
    const QSize size(width, qRound(width / 1.4));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background.isValid() ? background : QColor(Qt::transparent));
    QPainter painter(&image);
    paint(painter, QSizeF(size));
    painter.end();
    return image;
}

// Saves `image` as <artefacts>/<folder>/<name>.png and answers whether it was written.
inline bool keepArtefact(const QImage &image, const QString &folder, const QString &name)
{
    QDir dir(QStringLiteral(ZARVO_TEST_ARTEFACT_DIR));
    if (!dir.mkpath(folder))
        return false;
    return image.save(dir.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// The colour at a design-space point of an image painted at scale 1 (420 wide).
inline QColor at(const QImage &image, double x, double y)
{
    return image.pixelColor(qRound(x), qRound(y));
}

// Whether two colours are alike within `tolerance` on every channel.
inline bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace zarvo::test
