// The coffee, pizza and register scenes of the splash painter, drawn with the same rules and figures as
// the scooter and burger scenes.
#include "look/art/art_style.h"
#include "look/art/splash_painter.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarvo {

using namespace art;

namespace {

using std::numbers::pi;

// A ring: the outer oval with the inner one cut out.
QPainterPath ring(QPointF centre, double width, double height, QPointF holeCentre, double holeWidth, double holeHeight)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(centre, width / 2, height / 2);
    path.addEllipse(holeCentre, holeWidth / 2, holeHeight / 2);
    return path;
}

} // namespace

// ---- coffee: a pot fills a smiling cup; then the cup shakes and hearts float up

void SplashPainter::coffee(QPainter &painter, double t)
{
    const bool pouring = t < 2.2;
    const double fillLevel = clamp01(t / 2.2);
    const double wobble = pouring ? 0 : 0.06 * std::sin(9 * t) * std::max(0.0, 1 - (t - 2.2) / 1.2);

    painter.save();
    painter.translate(118, 70);
    painter.rotate((pouring ? 0.55 : 0.1) * 180 / pi);
    QPainterPath jug;
    jug.moveTo(-34, -30);
    jug.lineTo(34, -30);
    jug.lineTo(42, 40);
    jug.quadTo(QPointF(0, 52), QPointF(-42, 40));
    jug.closeSubpath();
    shape(painter, jug, pairs::steel);
    shape(painter, box(-40, -42, 40, -28, 6), pairs::red);
    QPainterPath spout;
    spout.moveTo(36, -14);
    spout.lineTo(66, -26);
    spout.lineTo(68, -18);
    spout.lineTo(40, 2);
    spout.closeSubpath();
    shape(painter, spout, pairs::steel, 2.5);
    gloss(painter, box(-28, -24, -18, 30, 5), 0.55);
    painter.restore();

    if (pouring) {
        QPainterPath stream;
        stream.moveTo(176, 72);
        stream.quadTo(QPointF(214 + 3 * std::sin(20 * t), 100), QPointF(216, 260 - 110 * fillLevel));
        art::stroke(painter, stream, QColor(0x6D, 0x4C, 0x41), 9);
    }

    painter.save();
    painter.translate(230, 270);
    painter.rotate(wobble * 180 / pi);
    painter.translate(-230, -270);
    shape(painter, ring({308, 204}, 58, 66, {308, 204}, 28, 36), pairs::porcelain);
    QPainterPath cup;
    cup.moveTo(148, 142);
    cup.lineTo(312, 142);
    cup.lineTo(296, 260);
    cup.quadTo(QPointF(230, 278), QPointF(164, 260));
    cup.closeSubpath();
    shape(painter, cup, pairs::porcelain);
    if (fillLevel > 0) {
        const double level = 152 + 104 * (1 - fillLevel);
        // Cut to the cup by path intersection rather than a clip, which would cost a mask of the whole view.
        QPainterPath coffee;
        coffee.moveTo(140, level);
        coffee.quadTo(QPointF(230, level + (pouring ? 6 * std::sin(16 * t) : 0)), QPointF(320, level));
        coffee.lineTo(320, 290);
        coffee.lineTo(140, 290);
        coffee.closeSubpath();
        QLinearGradient brown(QPointF(0, level), QPointF(0, 280));
        brown.setColorAt(0, QColor(0xA1, 0x88, 0x7F));
        brown.setColorAt(1, QColor(0x5D, 0x40, 0x37));
        painter.fillPath(coffee.intersected(cup), brown);
        fill(painter, oval({230, level + 2}, 170, 10).intersected(cup), QColor(0xD7, 0xB8, 0x99));
        // The coffee covers the inner half of the cup's outline: draw the outline again over it.
        art::stroke(painter, cup, ink(), defaultOutline);
    }
    shape(painter, ring({230, 142}, 164, 22, {230, 143}, 146, 14), pairs::porcelain, 3);
    gloss(painter, box(160, 156, 172, 240, 6), 0.6);
    face(painter, {230, 206}, 26, t, !pouring);
    painter.restore();

    if (!pouring) {
        for (int i = 0; i < 3; ++i) {
            const double f = frac(i / 3.0 + (t - 2.2) / 1.6);
            heart(painter, {200 + 30 * i + 10 * std::sin(6 * (i + f)), 120 - 90 * f}, 8 + 10 * f, 1 - f);
        }
    }
}

// ---- pizza: two hands toss a spinning pizza; toppings land on it one by one

void SplashPainter::pizza(QPainter &painter, double t)
{
    const double m = wrap(t, 1.3) / 1.3;
    const double a = 4 * m * (1 - m);
    const QPointF centre(210, 230 - 150 * a);

    shape(painter, oval({140, 262}, 54, 30), pairs::skin);
    shape(painter, oval({280, 262}, 54, 30), pairs::skin);

    // The pizza turns in its own plane and is then seen at a slant. The paths are transformed rather than
    // the painter, so outlines keep their width and gradients run over the drawn height.
    QTransform slant;
    slant.translate(centre.x(), centre.y());
    slant.scale(1, 0.42 + 0.12 * a);
    slant.rotateRadians(5 * t);
    const auto onPizza = [&slant](const QPainterPath &path) { return slant.map(path); };

    shape(painter, onPizza(disc({0, 0}, 112)), pairs::bun, 5);
    shape(painter, onPizza(disc({0, 0}, 96)), {QColor(0xFF, 0x70, 0x43), QColor(0xD8, 0x43, 0x15)}, 3);
    fill(painter, onPizza(disc({0, 0}, 92)), QColor(0xFF, 0xF5, 0x9D, 0x99));
    const int shown = static_cast<int>(std::floor(4 * t));
    SeededRandom random(7);
    for (int i = 0; i < 14; ++i) {
        const double r1 = random.next();
        const double r2 = random.next();
        if (i >= shown)
            continue;
        const double angle = 2 * pi * r1;
        const double distance = 20 + 64 * r2;
        const QPointF spot(distance * std::cos(angle), distance * std::sin(angle));
        if (i % 3 == 2) {
            fill(painter, onPizza(disc(spot, 6)), QColor(0x26, 0x32, 0x38));
            fill(painter, onPizza(disc(spot, 2.5)), QColor(0x90, 0xA4, 0xAE));
        } else {
            shape(painter, onPizza(disc(spot, 12)), pairs::red, 2.5);
        }
    }

    face(painter, centre - QPointF(0, 2), 22, t);

    if (m < 0.12 || m > 0.9) {
        for (int k = 0; k <= 5; ++k) {
            const double b = pi + k * pi / 5;
            fill(painter, disc({210 + 120 * std::cos(b), 250 + 20 * std::sin(b)}, 6), faded(Qt::white, 0.8));
        }
    }
}

QString SplashPainter::registerAmount(double seconds)
{
    // Whole hundredths, cut rather than rounded, so the display never shows 100.00.
    const int cents = std::clamp(static_cast<int>(std::floor(wrap(37 * seconds, 100) * 100)), 0, 9999);
    return QString::number(cents / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

double SplashPainter::registerDrawer(double seconds)
{
    const double c = wrap(seconds, 1.8);
    return c < 0.9 ? easeOutBack(clamp01(c / 0.25)) : 1 - clamp01((c - 0.9) / 0.4);
}

// ---- register: a cash register prints a receipt, taps its keys, springs its drawer and throws coins

void SplashPainter::register_(QPainter &painter, double t)
{
    const double c = wrap(t, 1.8);
    const double d = registerDrawer(t);

    const double r = wrap(30 * t, 90);
    shape(painter, box(240, 72 - r, 300, 92), pairs::porcelain, 2.5);
    for (double y = 82 - r; y < 86; y += 10)
        line(painter, {250, y}, {290, y}, QColor(0x3E, 0x2A, 0x10, 0x55), 2);

    shape(painter, box(90, 214, 330, 256, 8), pairs::steel);
    shape(painter, box(100, 222 + 22 * d, 320, 252 + 22 * d, 6), pairs::yellow);

    QPainterPath body;
    body.moveTo(100, 216);
    body.lineTo(118, 96);
    body.quadTo(QPointF(120, 86), QPointF(132, 86));
    body.lineTo(314, 86);
    body.quadTo(QPointF(324, 86), QPointF(324, 98));
    body.lineTo(330, 216);
    body.closeSubpath();
    shape(painter, body, pairs::teal);
    gloss(painter, box(126, 98, 138, 200, 6), 0.5);
    shape(painter, box(150, 100, 230, 132, 6), {QColor(0x26, 0x32, 0x38), QColor(0x37, 0x47, 0x4F)}, 2.5);

    const QString amount = registerAmount(t);
    QFont font = painter.font();
    font.setPixelSize(20);
    font.setWeight(QFont::ExtraBold);
    painter.setFont(font);
    painter.setPen(QColor(0x69, 0xF0, 0xAE));
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(QRectF(150, 105, 74, 26), Qt::AlignRight | Qt::AlignTop, amount);
    painter.setPen(Qt::NoPen);

    face(painter, {210, 172}, 26, t, d > 0.5);

    const int pressed = static_cast<int>(std::floor(3 * t)) % 3;
    for (int k = 0; k < 3; ++k) {
        const double drop = k == pressed ? 3 : 0;
        shape(painter, box(250, 104 + 10 * k + drop, 302, 112 + 10 * k + drop, 3), pairs::yellow, 2);
    }

    if (c < 1.2) {
        for (int k = 0; k < 4; ++k) {
            const double p = clamp01(c - 0.08 * k);
            if (p <= 0)
                continue;
            const QPointF centre(150 + 40 * k + 50 * (k - 1.5) * p, 240 - 400 * p * (1 - p));
            shape(painter, oval(centre, 4 + 26 * std::abs(std::cos(k + 12 * t)), 26), pairs::yellow, 2.5);
        }
    }
}

} // namespace zarvo
