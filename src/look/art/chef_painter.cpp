/*
 * Draws one frame of the chef scene from a mood and a time. `paint` scales the painter to the
 * design space and lays the parts down from back to front: shadow, pot, chef, counter, and last
 * the confetti or the sweat drop. Every movement is a periodic function of the time passed in, so
 * no frame depends on an earlier one. The order of the draw calls is what hides joints and lower
 * edges, so moving a call changes what covers what.
 */
#include "look/art/chef_painter.h"

#include "look/art/art_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <array>
#include <cmath>
#include <numbers>

namespace zarvo {

using namespace art;

namespace {

using std::numbers::pi;

const GradientPair wood{QColor(0x6D, 0x4C, 0x41), QColor(0x3E, 0x27, 0x23)};
const GradientPair pan{QColor(0x54, 0x6E, 0x7A), QColor(0x26, 0x32, 0x38)};
const GradientPair lips{QColor(0xE5, 0x73, 0x73), QColor(0xB7, 0x1C, 0x1C)};
const GradientPair nose{QColor(0xFF, 0xB3, 0x8A), QColor(0xE8, 0x8A, 0x5A)};
const GradientPair moustache{QColor(0x8D, 0x5A, 0x3B), QColor(0x4E, 0x2A, 0x14)};
const GradientPair counterTop{QColor(0xFF, 0xCC, 0x80), QColor(0xB7, 0x65, 0x2B)};
const GradientPair counterFront{QColor(0xF6, 0xA8, 0x4C), QColor(0xA0, 0x52, 0x1C)};
const GradientPair yolk{QColor(0xFF, 0xE0, 0x82), QColor(0xFF, 0xA0, 0x00)};
const GradientPair drop{QColor(0xB3, 0xE5, 0xFC), QColor(0x29, 0xB6, 0xF6)};

// The four foods the chef tosses in turn: a pancake, an egg, a slice of ham, a steak.
const std::array<GradientPair, 4> foods{GradientPair{QColor(0xFF, 0xE0, 0xA3), QColor(0xE0, 0xA0, 0x50)},
                                        GradientPair{QColor(0xFF, 0xFF, 0xFF), QColor(0xE3, 0xE8, 0xEE)},
                                        GradientPair{QColor(0xFF, 0x8A, 0x80), QColor(0xD3, 0x2F, 0x2F)},
                                        GradientPair{QColor(0xA1, 0x88, 0x7F), QColor(0x5D, 0x40, 0x37)}};

// One colour for each path that `confetti` collects; the two arrays are walked with the same index
// and must stay equally long.
const std::array<QColor, 5> confettiColours{QColor(0xE5, 0x39, 0x35), QColor(0x43, 0xA0, 0x47),
                                            QColor(0x1E, 0x88, 0xE5), QColor(0xFF, 0xB3, 0x00),
                                            QColor(0x8E, 0x24, 0xAA)};

// A sine whose period is `period` seconds.
double wave(double t, double period)
{
    return std::sin(2 * pi * t / period);
}

// A unit vector at `angle`.
QPointF along(double angle, double distance)
{
    // The result is `distance` long. The y axis points down, so a positive angle leads below the
    // horizontal and a negative one above it.
    return {std::cos(angle) * distance, std::sin(angle) * distance};
}

// Paths are turned by mapping rather than by turning the painter, so every gradient runs from the top of the
// drawn part to its bottom whatever its angle.
QPainterPath turned(const QPainterPath &path, QPointF pivot, double angle)
{
    // QTransform applies the last call first: the path is turned about its own origin and then
    // moved to `pivot`. Paths passed in are therefore drawn relative to the pivot, not in scene
    // coordinates.
    QTransform transform;
    transform.translate(pivot.x(), pivot.y());
    transform.rotateRadians(angle);
    return transform.map(path);
}

// An arm from `shoulder` at `angle`: the sleeve and, unless the caller draws something in the hand first,
// the hand. Holding arms are a little shorter so the hand closes round what it holds.
struct Arm {
    QPointF shoulder;
    double angle;
    bool holding;

    QPointF at(double distance) const { return shoulder + along(angle, distance); }
    // The hand's disc has radius 10, so it reaches back over the cuff: a holding hand starts at 56
    // - 10 = 46 while its sleeve ends at 50, which leaves no gap.
    QPointF hand() const { return at(holding ? 56 : 58); }
};

void sleeve(QPainter &painter, const Arm &arm)
{
    shape(painter, turned(box(-6, -11, arm.holding ? 50 : 52, 11, 11), arm.shoulder, arm.angle), pairs::porcelain);
}

void hand(QPainter &painter, const Arm &arm)
{
    shape(painter, disc(arm.hand(), 10), pairs::skin, 3);
}

} // namespace

double ChefPainter::bob(ChefMood mood, double seconds)
{
    switch (mood) {
    case ChefMood::cooking:
        return 3 * wave(seconds, 0.7);
    case ChefMood::celebrating:
        // Negative is up. The chef rises to 10 units and touches down every 1 / 2.2 s, about 0.45
        // s; the absolute value gives a sharp landing rather than a smooth swing below the floor.
        return -10 * std::abs(std::sin(pi * frac(2.2 * seconds)));
    case ChefMood::sad:
        break;
    }
    return 2;
}

ChefPainter::Toss ChefPainter::toss(double seconds)
{
    Toss toss;
    // `u` is the place in the current cycle, from 0 up to 1. The food rests until 0.3, flies until
    // 0.9 and rests again, so it is airborne from 0.42 s to 1.26 s. The kind changes only as `u`
    // starts over, when the food lies in the pan.
    const double u = wrap(seconds, 1.4) / 1.4;
    const auto cycle = static_cast<long long>(std::floor(seconds / 1.4));
    // The remainder of a negative number is negative in C++, so 4 is added before the second
    // remainder: cycle -1 gives kind 3, a valid index into `foods`.
    toss.kind = static_cast<int>(((cycle % 4) + 4) % 4);
    // A bell curve that is 1 at u = 0.3, the moment of release, and has all but vanished at both
    // ends of the cycle, so the arm does not jump when the cycle repeats. At the release the arm
    // angle drops to about -0.15, which dips the pan.
    const double flick = std::exp(-(u - 0.3) * (u - 0.3) / 0.0098);
    toss.armAngle = 0.12 + 0.16 * std::sin(2 * pi * u) - 0.42 * flick;
    if (u < 0.3 || u > 0.9) {
        toss.offset = {0, -6};
        return toss;
    }
    const double s = (u - 0.3) / 0.6;
    toss.flying = true;
    // Both ends of the flight match the resting offset (0, -6), and the full turn ends where it
    // began, so take-off and landing show no jump. Halfway, at s = 0.5, the height is -420 * 0.25
    // - 6 = -111. The offset counts from the pan as it moves.
    toss.offset = {-6 * std::sin(pi * s), -420 * s * (1 - s) - 6};
    toss.rotation = 2 * pi * s;
    if (s > 0.92)
        toss.sparkle = clamp01(1 - (s - 0.92) / 0.08);
    return toss;
}

void ChefPainter::paint(QPainter &painter, QSizeF size, double seconds) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Only the width sets the scale, which keeps the proportions: a width of 840 gives 2. The
    // height is not consulted, so a size flatter than 420 x 300 does not shrink the picture to
    // fit.
    const double scale = size.width() / designWidth;
    painter.scale(scale, scale);

    fill(painter, oval({210, 292}, 360, 16), QColor(0, 0, 0, 0x22));
    pot(painter, seconds);
    const double lift = bob(m_mood, seconds);
    // The shift is limited to the chef, so the pot and the counter stay put while he bobs. Inside
    // `chef` and `head` his middle is x = 200, which lands on 216 in the scene.
    painter.save();
    painter.translate(16, lift);
    chef(painter, seconds);
    painter.restore();
    // The counter has to follow the chef because it hides the lower edge of his coat. That edge is
    // at 240 and rises to 230 at the top of a hop, still below the counter's upper edge at 228.
    counter(painter);
    if (m_mood == ChefMood::celebrating)
        confetti(painter, seconds);
    if (m_mood == ChefMood::sad)
        sweatDrop(painter, seconds, lift);
    painter.restore();
}

void ChefPainter::pot(QPainter &painter, double t) const
{
    const bool still = m_mood == ChefMood::sad;
    const double rattle = wave(t, 0.45);
    // The sixth power keeps the lid seated except near the top of the swing: a rattle of 0.5 lifts
    // it by under 0.1 unit, a rattle of 1 by 5. The negative half is cut to 0 because an even
    // power would otherwise lift it there too.
    const double lift = still ? 0 : -5 * std::pow(std::max(0.0, rattle), 6);
    const double tilt = still ? 0 : 0.06 * rattle;

    shape(painter, box(281, 196, 293, 204, 4), pairs::steel, 2.5);
    shape(painter, box(377, 196, 389, 204, 4), pairs::steel, 2.5);
    QPainterPath body;
    body.moveTo(293, 190);
    body.lineTo(377, 190);
    body.lineTo(373, 220);
    body.quadTo(QPointF(372, 230), QPointF(362, 230));
    body.lineTo(308, 230);
    body.quadTo(QPointF(298, 230), QPointF(297, 220));
    body.closeSubpath();
    shape(painter, body, pairs::red);
    gloss(painter, box(301, 196, 311, 220, 5), 0.55);

    const QPointF lidCentre(335, 188 + lift);
    shape(painter, turned(oval({0, -9}, 16, 10), lidCentre, tilt), pairs::red, 2.5);
    shape(painter, turned(oval({0, 0}, 92, 14), lidCentre, tilt), pairs::steel);

    if (still)
        return;
    // Three puffs a third of a cycle apart, each living 2 s. As `m` grows a puff climbs 70 units,
    // widens from radius 6 to 18 and fades to nothing, so it is invisible when it starts over. The
    // first puff at t = 1 has m = 0.5: height 137, radius 12, opacity 0.375.
    for (int i = 0; i < 3; ++i) {
        const double m = frac(i / 3.0 + t / 2);
        const QPointF centre(321 + 14 * i + 8 * std::sin(2 * pi * (0.3 * i + m)), 172 - 70 * m);
        fill(painter, disc(centre, 6 + 12 * m), faded(Qt::white, 0.75 * (1 - m)));
    }
}

void ChefPainter::chef(QPainter &painter, double t) const
{
    // The coat, its gloss, buttons and neckerchief.
    QPainterPath coat;
    coat.moveTo(148, 150);
    coat.quadTo(QPointF(200, 138), QPointF(252, 150));
    coat.lineTo(264, 240);
    coat.lineTo(136, 240);
    coat.closeSubpath();
    shape(painter, coat, pairs::porcelain);
    gloss(painter, box(154, 162, 163, 226, 4.5), 0.7);
    QPainterPath buttons;
    buttons.setFillRule(Qt::WindingFill);
    for (double x : {188.0, 212.0})
        for (double y : {175.0, 197.0, 219.0})
            buttons.addEllipse(QPointF(x, y), 3.4, 3.4);
    fill(painter, buttons, ink());
    QPainterPath scarf;
    scarf.moveTo(176, 138);
    scarf.quadTo(QPointF(200, 158), QPointF(224, 138));
    scarf.lineTo(206, 160);
    scarf.lineTo(200, 152);
    scarf.lineTo(194, 160);
    scarf.closeSubpath();
    shape(painter, scarf, pairs::red, 3);

    // The left arm: tossing with the pan, waving, or holding the empty pan low.
    if (m_mood == ChefMood::celebrating) {
        const Arm arm{{152, 158}, -2.3 + 0.25 * wave(t, 0.5), false};
        sleeve(painter, arm);
        hand(painter, arm);
    } else {
        // The sad chef borrows the same arm and pan code with a fixed angle. Half a turn is added
        // below, so a positive angle raises the pan on the left and -0.55 lowers it.
        const Toss food = m_mood == ChefMood::cooking ? toss(t) : Toss{-0.55, 0, false, {}, 0, 0};
        const Arm arm{{152, 160}, food.armAngle + pi, true};
        sleeve(painter, arm);
        // The order is sleeve, handle, hand, pan: the hand closes over the handle, and the pan,
        // whose near edge is 104 - 37 = 67 from the shoulder, covers the handle's end at 76.
        shape(painter, turned(box(52, -4, 76, 4, 4), arm.shoulder, arm.angle), wood, 2.5);
        hand(painter, arm);
        const QPointF panCentre = arm.at(104);
        shape(painter, oval(panCentre, 74, 20), pan);
        fill(painter, oval(panCentre - QPointF(0, 2), 62, 8), QColor(0x90, 0xA4, 0xAE));
        if (m_mood == ChefMood::cooking) {
            // Applied to a path in reverse: flatten, turn, then move to the pan. The flattening is
            // strongest at a quarter and three quarters of the turn, where the 16 units of
            // thickness become 8.8. Yolk and gloss go through the same transform and so stay fixed
            // to the food.
            QTransform place;
            place.translate(panCentre.x() + food.offset.x(), panCentre.y() + food.offset.y());
            place.rotateRadians(food.rotation);
            place.scale(1, 0.55 + 0.45 * std::abs(std::cos(food.rotation)));
            shape(painter, place.map(oval({0, 0}, 44, 16)), foods[static_cast<std::size_t>(food.kind)], 3);
            if (food.kind == 1)
                shape(painter, place.map(oval({2, -1}, 16, 9)), yolk, 2);
            gloss(painter, place.map(oval({-10, -3}, 12, 4)), 0.7);
            if (food.sparkle > 0) {
                const QPointF spot = panCentre + QPointF(30, -14);
                for (int k = 0; k < 4; ++k)
                    fill(painter, disc(spot + along(0.4 + k * pi / 2, 12), 3), faded(Qt::white, food.sparkle));
            }
        }
    }

    // The right arm: stirring with the spatula, waving, or hanging.
    if (m_mood == ChefMood::cooking) {
        const Arm arm{{248, 160}, (0.9 + 0.18 * wave(t, 0.35)) - 1.2, true};
        sleeve(painter, arm);
        // The spatula keeps a constant 0.9 radians to the arm, so both swing as one. Its handle
        // begins 4 units behind the grip, and the hand is drawn last to cover that end.
        const double tool = arm.angle + 0.9;
        const QPointF grip = arm.hand();
        shape(painter, turned(box(-4, -3, 30, 3, 3), grip, tool), wood, 2);
        shape(painter, turned(box(30, -10, 50, 10, 4), grip, tool), pairs::steel, 2.5);
        hand(painter, arm);
    } else {
        // The wave is subtracted here and added for the left arm, so the raised arms swing as
        // mirror images, both inwards and then both outwards.
        const Arm arm = m_mood == ChefMood::celebrating ? Arm{{248, 158}, -0.85 - 0.25 * wave(t, 0.5), false}
                                                        : Arm{{248, 160}, 1.25, false};
        sleeve(painter, arm);
        hand(painter, arm);
    }

    head(painter, t);
}

void ChefPainter::head(QPainter &painter, double t) const
{
    const bool sad = m_mood == ChefMood::sad;
    const bool celebrating = m_mood == ChefMood::celebrating;

    shape(painter, oval({163, 100}, 16, 20), pairs::skin, 3);
    shape(painter, oval({237, 100}, 16, 20), pairs::skin, 3);
    shape(painter, oval({200, 100}, 78, 76), pairs::skin);
    gloss(painter, oval({182, 80}, 16, 9), 0.6);
    fill(painter, disc({178, 110}, 8), QColor(0xFF, 0x52, 0x52, 0x66));
    fill(painter, disc({222, 110}, 8), QColor(0xFF, 0x52, 0x52, 0x66));

    // Eyes: happy arcs when celebrating, else open (looking at the pan, or down when sad) with a blink.
    const bool blinking = !celebrating && wrap(t, 3.2) < 0.12;
    // A blink replaces the open eyes for the first 0.12 s of every 3.2 s, which includes time 0.
    // When open, the pupils sit 1.5 units to the right, towards the pot, or straight and lower
    // when sad.
    for (double x : {187.0, 213.0}) {
        if (celebrating) {
            QPainterPath arc;
            arc.moveTo(x - 6, 98);
            arc.quadTo(QPointF(x, 89), QPointF(x + 6, 98));
            art::stroke(painter, arc, ink(), 3);
        } else if (blinking) {
            line(painter, {x - 6, 96}, {x + 6, 96}, ink(), 3);
        } else {
            shape(painter, oval({x, 96}, 11, 14), {Qt::white, Qt::white}, 2.5);
            fill(painter, disc(sad ? QPointF(x, 98.5) : QPointF(x + 1.5, 97), 3.4), ink());
            fill(painter, disc({x, 94}, 1.3), Qt::white);
        }
    }
    for (int s : {-1, 1}) {
        if (sad)
            line(painter, {200 + 7.0 * s, 85 - 4.0 * s}, {200 + 19.0 * s, 85 + 4.0 * s}, ink(), 3.5);
        else
            line(painter, {200 + 7.0 * s, 84 + 1.5 * s}, {200 + 19.0 * s, 84 - 1.5 * s}, ink(), 3.5);
    }

    if (sad) {
        QPainterPath frown;
        frown.moveTo(190, 127);
        frown.quadTo(QPointF(200, 119), QPointF(210, 127));
        art::stroke(painter, frown, ink(), 3.5);
    } else {
        QPainterPath smile;
        smile.moveTo(188, 120);
        // The curve reaches only half way to its control point: 144 opens the mouth 12 units deep,
        // 132 only 6.
        smile.quadTo(QPointF(200, celebrating ? 144 : 132), QPointF(212, 120));
        smile.closeSubpath();
        shape(painter, smile, lips, 3);
    }

    // The moustache: one curl drawn twice, mirrored, each turned about the middle under the nose.
    const double twirl = sad ? -0.15 : 0.12 * wave(t, 0.5);
    QPainterPath curl;
    curl.moveTo(0, -2);
    curl.cubicTo(QPointF(8, -8), QPointF(18, -4), QPointF(25, -7));
    curl.quadTo(QPointF(32, -10), QPointF(31, -3));
    curl.cubicTo(QPointF(26, 2), QPointF(12, 4), QPointF(0, 3));
    curl.closeSubpath();
    // The curl is turned first, mirrored second and moved last. Turning before mirroring makes
    // both tips rise and fall together; the other order would tilt the moustache like a seesaw.
    for (int side : {-1, 1}) {
        QTransform transform;
        transform.translate(200, 115);
        transform.scale(side, 1);
        transform.rotateRadians(twirl);
        shape(painter, transform.map(curl), moustache, 2.5);
    }
    shape(painter, oval({200, 108}, 18, 14), nose);
    fill(painter, disc({197, 105}, 2.2), faded(Qt::white, 0.8));

    // The hat, swaying about its anchor on the forehead (tilted when sad).
    const QPointF anchor(200, 64);
    // The period equals that of the cooking bob, and the 0.8 radians of delay let the hat trail
    // the body by about 0.09 s.
    const double sway = sad ? -0.12 : 0.06 * std::sin(2 * pi * t / 0.7 - 0.8);
    // The puffs are one cloud with one outline: each is stroked twice as wide, then all are filled together,
    // which covers the inner half of every stroke and the strokes where the puffs overlap.
    QPainterPath puffs;
    // The puffs overlap, and the default odd-even rule would leave holes where two of them cross.
    puffs.setFillRule(Qt::WindingFill);
    puffs.addEllipse(QPointF(-20, -22), 17, 17);
    puffs.addEllipse(QPointF(0, -34), 21, 21);
    puffs.addEllipse(QPointF(20, -22), 17, 17);
    puffs = turned(puffs, anchor, sway);
    art::stroke(painter, puffs, ink(), 2 * defaultOutline);
    shape(painter, puffs, pairs::porcelain, 0);
    // Drawn after the puffs to cover their lower edges, and after the face so that the band
    // overlaps the top of the forehead. Band, pleats and gloss use the same anchor and sway as the
    // puffs; a part turned differently would slide off the hat.
    shape(painter, turned(box(-30, -16, 30, 4, 5), anchor, sway), pairs::porcelain);
    for (double x : {-10.0, 10.0}) {
        QPainterPath pleat;
        pleat.moveTo(x, -12);
        pleat.lineTo(x, 1);
        art::stroke(painter, turned(pleat, anchor, sway), QColor(0, 0, 0, 0x55), 2);
    }
    gloss(painter, turned(oval({-8, -44}, 12, 7), anchor, sway), 0.9);
}

void ChefPainter::counter(QPainter &painter)
{
    QPainterPath front;
    front.moveTo(32, 242);
    front.lineTo(388, 242);
    front.lineTo(388, 280);
    front.quadTo(QPointF(388, 290), QPointF(378, 290));
    front.lineTo(42, 290);
    front.quadTo(QPointF(32, 290), QPointF(32, 280));
    front.closeSubpath();
    shape(painter, front, counterFront);
    // The slab comes after the front and overlaps its upper 4 units, which hides the front's top
    // outline.
    shape(painter, box(20, 228, 400, 246, 9), counterTop);
    gloss(painter, box(34, 231, 220, 236, 2.5), 0.45);
    for (double x : {110.0, 210.0, 310.0})
        shape(painter, box(x - 22, 260, x + 22, 268, 4), pairs::steel, 2.5);
}

void ChefPainter::confetti(QPainter &painter, double t)
{
    // One path per colour: every fill is a separate trip through the rasteriser.
    std::array<QPainterPath, 5> pieces;
    for (QPainterPath &path : pieces)
        path.setFillRule(Qt::WindingFill); // pieces that overlap must not cut holes in each other
    // The generator restarts from the same seed on every frame, so each piece gets its own three
    // numbers back. Adding, dropping or reordering a draw inside the loop shifts the numbers and
    // scatters the pieces differently.
    SeededRandom random(3);
    for (int i = 0; i < 26; ++i) {
        const double r1 = random.next();
        const double r2 = random.next();
        const double r3 = random.next();
        // A piece falls 60 to 120 units a second and returns to the top after 230, just past the
        // counter's upper edge. With r1 and r3 both 0.5, at t = 1 the height is 150 + 90 = 240,
        // which wraps to 10.
        const QPointF centre(40 + 340 * r2 + 10 * std::sin(3 * t + i), wrap(300 * r3 + (60 + 60 * r1) * t, 230));
        pieces[static_cast<std::size_t>(i % 5)].addPath(turned(box(-4, -2, 4, 2, 1), centre, i + 4 * t));
    }
    for (std::size_t colour = 0; colour < pieces.size(); ++colour)
        fill(painter, pieces[colour], confettiColours[colour]);
}

void ChefPainter::sweatDrop(QPainter &painter, double t, double bob)
{
    // The painter no longer carries the chef's shift here, so his offset is added by hand and x =
    // 244 is in scene units. With the sad offset of 2 the tip slides from 63 towards 81 in 1.6 s,
    // then starts again at the top.
    const double top = bob + 61 + 18 * wrap(t, 1.6) / 1.6;
    QPainterPath path;
    path.moveTo(244, top);
    path.quadTo(QPointF(251, top + 10), QPointF(244, top + 14));
    path.quadTo(QPointF(237, top + 10), QPointF(244, top));
    path.closeSubpath();
    shape(painter, path, drop, 2);
}

} // namespace zarvo
