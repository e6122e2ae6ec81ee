/*
 * Draws the splash scenes as functions of time: paint scales the painter to the design space, lays
 * down the shadow, turns the seconds into the scene's own time and hands painter and time to one
 * static scene method. The scooter and burger scenes are here, along with the small figures that
 * these or the other scenes build on. Motion is worked out afresh from t in each call, and looping
 * motion comes from wrapping t. Within a scene the order of calls is the depth order, since later
 * shapes cover earlier ones.
 */
#include "look/art/splash_painter.h"

#include "look/art/art_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cmath>
#include <numbers>

namespace zarvo {

using namespace art;

namespace {

using std::numbers::pi;

// A path of straight edges through the points, closed.
QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    // Closing adds the last edge as a real one, so an outline stroked along the path has no gap
    // there.
    path.closeSubpath();
    return path;
}

// The shorter arc of a circle of `radius` from `from` to `to`, bulging to the left of the way from `from`
// to `to` (upwards when going right), closed by the chord.
QPainterPath dome(QPointF from, QPointF to, double radius)
{
    const QPointF chord = to - from;
    const double length = std::hypot(chord.x(), chord.y());
    const double half = length / 2;
    // Distance from the chord to the centre, by Pythagoras. The helmet's chord (52, -4) has a half
    // length of about 26.1, so radius 28 gives a rise of about 10.2. The max keeps the root real
    // when the radius is shorter than half the chord. The two end points must differ, because the
    // normal below divides by the length.
    const double rise = std::sqrt(std::max(0.0, radius * radius - half * half));
    // The centre lies on the other side of the chord from the bulge.
    const QPointF normal(-chord.y() / length, chord.x() / length);
    const QPointF centre = (from + to) / 2 + normal * rise;
    double start = std::atan2(from.y() - centre.y(), from.x() - centre.x());
    double end = std::atan2(to.y() - centre.y(), to.x() - centre.x());
    // atan2 jumps from pi to -pi, so the end angle can come out below the start. Adding a full
    // turn keeps the sweep going upwards in angle, which on a y-down canvas passes over the top
    // for a chord going right.
    while (end < start)
        end += 2 * pi;
    QPainterPath path;
    path.moveTo(from);
    constexpr int steps = 24;
    for (int i = 1; i <= steps; ++i) {
        const double a = start + (end - start) * i / steps;
        path.lineTo(centre + QPointF(std::cos(a), std::sin(a)) * radius);
    }
    path.closeSubpath();
    return path;
}

} // namespace

QString splashKindName(SplashKind kind)
{
    switch (kind) {
    case SplashKind::scooter:
        return QStringLiteral("scooter");
    case SplashKind::burger:
        return QStringLiteral("burger");
    case SplashKind::coffee:
        return QStringLiteral("coffee");
    case SplashKind::pizza:
        return QStringLiteral("pizza");
    // The enumerator has an underscore because register is a reserved word; the name leaves it
    // off.
    case SplashKind::register_:
        return QStringLiteral("register");
    }
    // Reached only by a value outside the enum; toString then returns its bare prefix.
    return {};
}

QString toString(SplashKind kind)
{
    return QStringLiteral("SplashKind.") + splashKindName(kind);
}

double SplashPainter::sceneTime(SplashKind kind, double seconds)
{
    switch (kind) {
    case SplashKind::burger:
        // The last layer lands at 1.92 s and the wink ends at 3.2 s, so 3.6 s leaves a short rest
        // before the stack starts again. Changing the burger's timings means checking this period
        // too.
        return wrap(seconds, 3.6);
    case SplashKind::coffee:
        return wrap(seconds, 4);
    case SplashKind::scooter:
    case SplashKind::pizza:
    case SplashKind::register_:
        break;
    }
    return seconds;
}

void SplashPainter::paint(QPainter &painter, QSizeF size, double seconds) const
{
    // The scale, pen and hints set here, and whatever a scene changes, are undone by the restore
    // at the end, so the caller's painter comes back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Only the width sets the scale, which keeps the proportions; the height of the box is not
    // consulted.
    const double scale = size.width() / designWidth;
    painter.scale(scale, scale);
    shadow(painter);
    const double t = sceneTime(m_kind, seconds);
    switch (m_kind) {
    case SplashKind::scooter:
        scooter(painter, t);
        break;
    case SplashKind::burger:
        burger(painter, t);
        break;
    case SplashKind::coffee:
        coffee(painter, t);
        break;
    case SplashKind::pizza:
        pizza(painter, t);
        break;
    case SplashKind::register_:
        register_(painter, t);
        break;
    }
    painter.restore();
}

// ---- figures the scenes share

void SplashPainter::shadow(QPainter &painter)
{
    fill(painter, oval({210, 288}, 330, 16), QColor(0, 0, 0, 0x22));
}

void SplashPainter::face(QPainter &painter, QPointF centre, double size, double t, bool happy, bool wink)
{
    const double cx = centre.x();
    const double cy = centre.y();
    const double s = size;
    // Both eyes shut for the first 0.12 s of each 3.1 s.
    const bool blinking = wrap(t, 3.1) < 0.12;
    // Parts of one colour are gathered into one path: every fill is a separate trip through the rasteriser.
    QPainterPath openEyes;
    QPainterPath highlights;
    QPainterPath cheeks;
    for (QPainterPath *path : {&openEyes, &highlights, &cheeks})
        path->setFillRule(Qt::WindingFill);
    for (int sign : {-1, 1}) {
        const QPointF eye(cx + 0.45 * s * sign, cy - 0.2 * s);
        // A wink takes precedence over the blink: only the eye on the right closes, and the other
        // stays open even during a blink.
        const bool closed = wink ? sign > 0 : blinking;
        if (closed) {
            line(painter, eye - QPointF(0.14 * s, 0), eye + QPointF(0.14 * s, 0), ink(), 3);
        } else {
            openEyes.addEllipse(eye, 0.11 * s, 0.15 * s);
            highlights.addEllipse(eye + QPointF(-0.04 * s, -0.06 * s), 0.05 * s, 0.05 * s);
        }
        cheeks.addEllipse(QPointF(cx + 0.75 * s * sign, cy + 0.15 * s), 0.14 * s, 0.14 * s);
    }
    // Highlights must follow the dark eyes or they would be hidden. In a blink both paths are
    // empty and only the cheeks are filled.
    fill(painter, openEyes, ink());
    fill(painter, highlights, Qt::white);
    fill(painter, cheeks, QColor(0xFF, 0x52, 0x52, 0x66));
    if (happy) {
        QPainterPath mouth;
        mouth.moveTo(cx - 0.3 * s, cy + 0.12 * s);
        mouth.lineTo(cx + 0.3 * s, cy + 0.12 * s);
        // A quadratic curve reaches halfway to its control point, so the open mouth is deepest at
        // 0.335 of the size below the centre, not at 0.55.
        mouth.quadTo(QPointF(cx, cy + 0.55 * s), QPointF(cx - 0.3 * s, cy + 0.12 * s));
        fill(painter, mouth, QColor(0xB7, 0x1C, 0x1C));
    } else {
        QPainterPath mouth;
        mouth.moveTo(cx - 0.22 * s, cy + 0.22 * s);
        mouth.quadTo(QPointF(cx, cy + 0.36 * s), QPointF(cx + 0.22 * s, cy + 0.22 * s));
        stroke(painter, mouth, ink(), 3);
    }
}

void SplashPainter::heart(QPainter &painter, QPointF centre, double size, double opacity)
{
    const double cx = centre.x();
    const double cy = centre.y();
    const double a = size;
    const QPointF point(cx, cy + 0.9 * a);
    const QPointF notch(cx, cy - 0.4 * a);
    QPainterPath path;
    path.moveTo(point);
    // The two curves mirror each other about cx: up the left side from the bottom point to the
    // notch, then down the right side back to the point.
    path.cubicTo(QPointF(cx - 1.6 * a, cy - 0.2 * a), QPointF(cx - 0.6 * a, cy - 1.3 * a), notch);
    path.cubicTo(QPointF(cx + 0.6 * a, cy - 1.3 * a), QPointF(cx + 1.6 * a, cy - 0.2 * a), point);
    path.closeSubpath();
    fill(painter, path, faded(QColor(0xFF, 0x52, 0x52), 0.9 * clamp01(opacity)));
}

void SplashPainter::sparkle(QPainter &painter, QPointF centre, double opacity)
{
    const QColor white = faded(Qt::white, opacity);
    line(painter, centre - QPointF(8, 0), centre + QPointF(8, 0), white, 3);
    line(painter, centre - QPointF(0, 8), centre + QPointF(0, 8), white, 3);
}

void SplashPainter::cloud(QPainter &painter, QPointF anchor)
{
    // One shape, so the overlaps of the discs are not painted twice.
    QPainterPath path;
    // The discs overlap, and the odd-even rule would leave holes there. The anchor is the centre
    // of the left disc, so the cloud reaches from 18 units left of it to 58 right.
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(anchor, 18, 18);
    path.addEllipse(anchor + QPointF(20, -8), 22, 22);
    path.addEllipse(anchor + QPointF(42, 2), 16, 16);
    fill(painter, path, faded(Qt::white, 0.85));
}

void SplashPainter::wheel(QPainter &painter, QPointF centre, double angle)
{
    shape(painter, disc(centre, 26), pairs::tyre);
    shape(painter, disc(centre, 13), pairs::steel, 2.5);
    for (int k = 0; k < 3; ++k) {
        // Spokes stand a third of a turn apart. With y pointing down, a growing angle turns the
        // wheel clockwise, as for riding to the right.
        const double a = angle + k * 2 * pi / 3;
        line(painter, centre, centre + QPointF(std::cos(a), std::sin(a)) * 13, ink(), 3);
    }
}

// ---- scooter: a delivery rider rides on the spot while the road and the clouds stream past

void SplashPainter::scooter(QPainter &painter, double t)
{
    // The rider sways between 197 and 213, one sway in about 2.6 s. Everything placed through s or
    // at moves with it.
    const double s = 205 + 8 * std::sin(2.4 * t);
    // Scooter-relative point: x from the sway reference, y as it is.
    const auto at = [s](double dx, double y) { return QPointF(s + dx, y); };

    QPainterPath dashes;
    dashes.setFillRule(Qt::WindingFill);
    for (int i = 0; i < 8; ++i) {
        // Eight dashes 64 apart fill the 512 wrap length exactly, so the spacing stays even across
        // the seam. A dash jumps from x -46..-12 to 466..500, both outside the 420 wide scene. The
        // argument soon turns negative: for i = 0 and t = 1 it is -260, which must wrap to 252.
        const double m = wrap(64 * i - 260 * t, 512);
        dashes.addRoundedRect(QRectF(QPointF(m - 46, 276), QPointF(m - 12, 282)), 3, 3);
    }
    fill(painter, dashes, QColor(0x3E, 0x2A, 0x10, 0x55));
    for (int i = 0; i < 2; ++i) {
        // The 560 wrap hides the jump of a cloud in the same way: its right edge is at -12 when it
        // leaves, and its left edge at 472 when it returns.
        const double m = wrap(230 * i + 420 - 40 * t, 560);
        cloud(painter, {m - 70, 48.0 + 26 * i});
    }
    for (int i = 0; i < 3; ++i) {
        const double y = 170 + 24 * i;
        line(painter, at(-150 - 6 * i, y), at(-110 - 6 * i, y), faded(ink(), 0.25 + 0.5 * hump(3 * t + 0.3 * i)), 5);
    }

    painter.save();
    // The bob applies to everything up to the restore. The wheels are drawn after it, so they stay
    // on the road while the body moves.
    painter.translate(0, -3 * hump(6 * t));

    for (int i = 0; i < 3; ++i) {
        // Each puff lives 1.4 s, and the three are a third of a life apart. Halfway through, a
        // puff has drifted 15 left and 25 up, its radius is 9.5 and its opacity 0.4; it reaches
        // zero opacity as it starts over, so the restart is not seen.
        const double f = frac(t / 1.4 + i / 3.0);
        fill(painter, disc(at(-92 + 12 * i - 30 * f, 120 - 50 * f), 5 + 9 * f), faded(Qt::white, 0.8 * (1 - f)));
    }
    shape(painter, box(s - 120, 128, s - 58, 186, 8), pairs::yellow);
    shape(painter, polygon({at(-86, 138), at(-100, 160), at(-89, 160), at(-95, 178), at(-76, 152), at(-87, 152)}),
          pairs::red, 2.5);
    gloss(painter, box(s - 114, 133, s - 104, 170, 4), 0.5);

    QPainterPath body;
    body.moveTo(at(-110, 230));
    body.cubicTo(at(-122, 214), at(-112, 190), at(-84, 190));
    body.lineTo(at(10, 190));
    body.lineTo(at(30, 150));
    body.lineTo(at(48, 150));
    body.lineTo(at(40, 196));
    body.cubicTo(at(70, 196), at(96, 212), at(96, 236));
    body.lineTo(at(92, 236));
    // This curve and the one that closes the outline at the rear arch over the wheels. Their tops
    // are near y 219.5, just above the wheels' tops at 226, so moving a wheel means moving its
    // arch.
    body.cubicTo(at(90, 214), at(42, 214), at(40, 236));
    body.quadTo(at(10, 222), at(-20, 236));
    body.lineTo(at(-52, 236));
    body.cubicTo(at(-54, 216), at(-104, 214), at(-110, 230));
    body.closeSubpath();
    shape(painter, body, pairs::red);
    gloss(painter, box(s - 100, 197, s - 20, 214, 7), 0.55);

    shape(painter, box(s + 22, 140, s + 62, 150, 5), pairs::steel);
    shape(painter, disc(at(54, 170), 10), pairs::yellow, 2.5);
    fill(painter, polygon({at(62, 164), at(150, 146), at(150, 196), at(62, 176)}),
         faded(QColor(0xFF, 0xF5, 0x9D), 0.25 + 0.2 * hump(2 * t)));

    QPainterPath jacket;
    jacket.moveTo(at(-52, 190));
    jacket.cubicTo(at(-58, 160), at(-54, 128), at(-36, 124));
    jacket.lineTo(at(-18, 124));
    jacket.cubicTo(at(-4, 124), at(14, 134), at(24, 140));
    jacket.quadTo(at(32, 146), at(24, 152));
    jacket.cubicTo(at(12, 154), at(0, 150), at(-8, 150));
    jacket.lineTo(at(-10, 190));
    jacket.closeSubpath();
    shape(painter, jacket, pairs::teal);

    shape(painter, disc(at(-24, 104), 24), pairs::skin);
    // The face sits 6 units ahead of the head's centre, so the rider looks forward. The helmet is
    // drawn later and covers the top of the head.
    face(painter, at(-18, 106), 16, t);

    const QPainterPath helmet = dome(at(-50, 102), at(2, 98), 28);
    shape(painter, helmet, pairs::yellow);
    // The gloss reaches above the low dome's top: keep it on the helmet.
    gloss(painter, oval(at(-31, 84), 18, 8).intersected(helmet), 0.6);

    const double w = std::sin(14 * t);
    QPainterPath scarf;
    scarf.moveTo(at(-40, 126));
    // The bend and the tip move in opposite directions, which makes the scarf ripple rather than
    // swing as a whole.
    scarf.quadTo(at(-70, 118 + 6 * w), at(-92, 128 - 6 * w));
    scarf.lineTo(at(-88, 136));
    scarf.quadTo(at(-66, 130 + 6 * w), at(-38, 134));
    scarf.closeSubpath();
    shape(painter, scarf, pairs::red, 2.5);

    painter.restore();

    // The rate of 10 radians a second on a radius of 26 gives a rim speed of 260, the speed of the
    // road dashes. Change one and the wheels seem to slip.
    wheel(painter, at(-80, 252), 10 * t);
    wheel(painter, at(66, 252), 10 * t);
}

// ---- burger: layers drop onto a plate one by one; the finished burger squashes, smiles and winks

namespace {

// The y of each layer's lower edge at rest, from the bottom bun up; smaller values are higher. The
// entries pair with the cases of the switch in burger.
constexpr std::array<double, 6> restingBase{256, 230, 208, 200, 188, 174};

} // namespace

void SplashPainter::burger(QPainter &painter, double t)
{
    shape(painter, oval({210, 262}, 260, 34), pairs::porcelain);

    // A brief squash after landing. The sine is zero at both ends, so nothing jumps; at t = 2.35
    // it peaks at 4, and the i / 6 share below moves the top bun down about 3.3 and the bottom bun
    // not at all.
    const double q = t > 2.2 && t < 2.5 ? 4 * std::sin(pi * (t - 2.2) / 0.3) : 0;
    double topBase = 0;
    for (int i = 0; i < 6; ++i) {
        if (t < 0.32 * i)
            break;
        // Each fall lasts 0.32 s, the same as the delay between layers, so one layer settles as
        // the next sets off from 220 units above its place. At t = 0.8 the cheese is halfway
        // through its time.
        const double e = bounceOut(clamp01((t - 0.32 * i) / 0.32));
        const double y = restingBase[static_cast<std::size_t>(i)] - 220 * (1 - e) + q * i / 6;
        switch (i) {
        case 0:
            shape(painter, box(118, y - 26, 302, y, 12), pairs::bun);
            break;
        case 1:
            shape(painter, box(110, y - 22, 310, y, 11), pairs::patty);
            break;
        case 2: {
            QPainterPath cheese;
            cheese.moveTo(106, y - 8);
            cheese.lineTo(314, y - 8);
            cheese.lineTo(314, y);
            cheese.lineTo(306, y);
            cheese.cubicTo(QPointF(300, y + 6), QPointF(278, y + 12), QPointF(270, y + 12));
            cheese.cubicTo(QPointF(262, y + 12), QPointF(254, y + 6), QPointF(250, y));
            cheese.lineTo(180, y);
            cheese.cubicTo(QPointF(178, y + 8), QPointF(168, y + 14), QPointF(160, y + 14));
            cheese.cubicTo(QPointF(152, y + 14), QPointF(142, y + 8), QPointF(140, y));
            cheese.lineTo(106, y);
            cheese.closeSubpath();
            shape(painter, cheese, pairs::yellow, 2.5);
            break;
        }
        case 3: {
            QPainterPath lettuce;
            lettuce.moveTo(102, y);
            for (int k = 0; k <= 12; ++k) {
                const double x = 102 + 18 * k;
                // Control points alternate between 18 and 4 above y while the joints stay at 10,
                // which gives the ruffle. At k = 0 the joint is straight above the start, so that
                // piece bulges out to the left.
                lettuce.quadTo(QPointF(x - 9, y - (k % 2 == 0 ? 18 : 4)), QPointF(x, y - 10));
            }
            lettuce.lineTo(318, y);
            lettuce.closeSubpath();
            shape(painter, lettuce, pairs::lettuce, 2.5);
            break;
        }
        case 4:
            shape(painter, oval({160, y - 7}, 96, 16), pairs::red, 2.5);
            shape(painter, oval({260, y - 7}, 96, 16), pairs::red, 2.5);
            break;
        case 5: {
            QPainterPath bun;
            bun.moveTo(112, y);
            bun.quadTo(QPointF(110, y - 62), QPointF(210, y - 64));
            bun.quadTo(QPointF(310, y - 62), QPointF(308, y));
            bun.closeSubpath();
            shape(painter, bun, pairs::bun);
            gloss(painter, oval({163, y - 47}, 46, 14), 0.55);
            // A new generator with the same seed in each frame repeats the same draws, so the
            // seeds stay put on the bun instead of flickering.
            SeededRandom random(3);
            QPainterPath seeds;
            seeds.setFillRule(Qt::WindingFill); // seeds that overlap must not cut holes in each other
            for (int k = 0; k < 9; ++k) {
                // Separate statements fix the order of the draws; as arguments of one call their
                // order would be unspecified.
                const double r1 = random.next();
                const double r2 = random.next();
                const double r3 = random.next();
                QTransform place;
                place.translate(150 + 120 * r1, y - 50 + 14 * r2);
                // The rotation is added after the translation, so each seed turns about its own
                // centre before being moved into place.
                place.rotateRadians(r3);
                seeds.addPath(place.map(oval({0, 0}, 8, 4)));
            }
            fill(painter, seeds, QColor(0xFF, 0xF8, 0xE1));
            topBase = y;
            break;
        }
        default:
            break;
        }
    }

    // By now the top bun has been drawn in this call, so topBase holds its current y and the face
    // follows the squash.
    if (t > 2.3) {
        face(painter, {210, topBase - 26}, 22, t, true, t > 2.8 && t < 3.2);
        for (int j = 0; j < 5; ++j) {
            // Five sparkles, 72 degrees apart, circle the burger on an ellipse at one radian a
            // second; the 0.2 * j offset keeps them from twinkling together.
            const double a = t + 2 * pi * j / 5;
            sparkle(painter, {210 + 150 * std::cos(a), 150 + 70 * std::sin(a)}, hump(1.5 * t + 0.2 * j));
        }
    }
}

} // namespace zarvo
