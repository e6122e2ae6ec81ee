/*
 * Turns one seed colour into the named colours of a light or dark scheme and converts sRGB to and
 * from hue, chroma and tone. The seed is measured with the CAM16 model, and its hue is handed to
 * palettes of fixed chroma. Each palette tone goes through Hct::toArgb, which solves for linear
 * sRGB by Newton's method and, when the screen cannot show the result, lowers the chroma by
 * bisection. The sole shared state is one set of viewing conditions, built on first use and
 * constant from then on.
 */
#include "look/tonal_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zarvo {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Each row sums to the matching part of the D65 white point, so linear white (100, 100, 100)
// becomes (95.047, 100, 108.883). The middle row alone gives Y, from which the tone is derived.
constexpr Mat3 kSrgbToXyz = {
    {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}}};
// The inverse of kSrgbToXyz. A change to one needs the same change to the other, or colours drift
// on a round trip.
constexpr Mat3 kXyzToSrgb = {{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
                              {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
                              {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
// The inverse of this matrix is written out as plain numbers where linearRgbByJ goes back to XYZ,
// so the two must stay in step.
constexpr Mat3 kXyzToCam16Rgb = {
    {{0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}}};
constexpr Vec3 kWhitePointD65 = {95.047, 100.0, 108.883};

Vec3 multiply(const Mat3 &m, const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}
double radians(double degrees)
{
    return degrees / 180.0 * std::numbers::pi;
}
double signum(double x)
{
    return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
}
// fmod keeps the sign of its argument, hence the second step: 420 gives 60, while -30 stays -30
// and becomes 330.
double sanitizeDegrees(double d)
{
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// sRGB component 0..255 → linear 0..100.
double linearized(int component)
{
    // Dark components take the straight part of the sRGB curve: 10 / 255 = 0.0392 is still on it,
    // 11 / 255 = 0.0431 is on the power part.
    const double n = component / 255.0;
    return (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
}

// Linear 0..100 → sRGB component 0..255.
int delinearized(double linear)
{
    const double n = linear / 100.0;
    // A negative input falls on the straight part, so pow is not given a negative base, which
    // would yield NaN. The clamp below then makes it 0, just as a value above 100 ends at 255.
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(std::lround(d * 255.0)), 0, 255);
}

// The result is fully opaque. The components are not masked, so each must already lie in 0..255 or
// it spills into its neighbour: 18, 52, 86 gives 0xFF123456.
std::uint32_t argbFromRgb(int r, int g, int b)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           static_cast<std::uint32_t>(b);
}

std::uint32_t argbFromXyz(const Vec3 &xyz)
{
    const Vec3 lin = multiply(kXyzToSrgb, xyz);
    return argbFromRgb(delinearized(lin[0]), delinearized(lin[1]), delinearized(lin[2]));
}

// The alpha byte is ignored.
Vec3 xyzFromArgb(std::uint32_t argb)
{
    return multiply(kSrgbToXyz,
                    {linearized(static_cast<int>((argb >> 16) & 0xFF)),
                     linearized(static_cast<int>((argb >> 8) & 0xFF)), linearized(static_cast<int>(argb & 0xFF))});
}

// With kKappa, this marks where the cube root of L* gives way to a straight line. Their product is
// 8, so the two parts meet at L* 8 without a step.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t)
{
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}
double labInvf(double ft)
{
    // The test is made on the cube because kEpsilon is a limit for t, not for its root. That makes
    // this the exact inverse of labF on both sides of the limit.
    const double ft3 = ft * ft * ft;
    return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}
// L* 50 gives (66 / 116) cubed, about 0.184, so Y is about 18.4: half the perceived lightness
// needs less than a fifth of the light.
double yFromLstar(double lstar)
{
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}
double lstarFromArgb(std::uint32_t argb)
{
    return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0;
}
// The grey of a tone, found without the appearance model. Tone 50 gives 119 in each channel.
std::uint32_t argbFromLstar(double lstar)
{
    const int c = delinearized(yFromLstar(lstar));
    return argbFromRgb(c, c, c);
}

struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    Vec3 rgbD;

    static const ViewingConditions &standard()
    {
        // Built once, on the first call; C++ guarantees this even when several threads arrive
        // together.
        static const ViewingConditions vc = make();
        return vc;
    }

    static ViewingConditions make()
    {
        const double adaptingLuminance = 200.0 / std::numbers::pi * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        const Vec3 rgbW = multiply(kXyzToCam16Rgb, kWhitePointD65);
        // A surround of 2 gives f = 1 and so c = 0.69. The same f also becomes nc in the result.
        const double f = 0.8 + surround / 10.0;
        const double c =
            f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        // Scales each channel partly towards a neutral white: d is about 0.845, which gives
        // factors near 1.021 for the first channel and 0.934 for the third.
        const Vec3 rgbD = {d * (100.0 / rgbW[0]) + 1.0 - d, d * (100.0 / rgbW[1]) + 1.0 - d,
                           d * (100.0 / rgbW[2]) + 1.0 - d};
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        // The adapting luminance is about 11.7, so k4 is tiny and fl comes almost wholly from the
        // cube root, at about 0.388.
        const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        const double n = yFromLstar(backgroundLstar) / kWhitePointD65[1];
        const double z = 1.48 + std::sqrt(n);
        const double nbb = 0.725 / std::pow(n, 0.2);
        Vec3 rgbA{};
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        // The response to white itself. Cam::fromArgb divides by it, which puts white at J = 100.
        const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        // The values are matched by position, so their order must follow the member declarations.
        // nbb stands twice because ncb has the same value.
        return ViewingConditions{n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD};
    }
};

// The full CAM16 state that the search below needs (the UCS coordinates for colour distances).
struct Cam {
    double hue, chroma, j, q, m, s, jstar, astar, bstar;

    static Cam fromJch(double j, double chroma, double hue)
    {
        const auto &vc = ViewingConditions::standard();
        const double q = 4.0 / vc.c * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.flRoot;
        const double m = chroma * vc.flRoot;
        const double alpha = chroma / std::sqrt(j / 100.0);
        const double s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
        return withUcs(hue, chroma, j, q, m, s);
    }

    static Cam withUcs(double hue, double chroma, double j, double q, double m, double s)
    {
        const double hueRad = radians(hue);
        const double jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
        const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * m);
        return Cam{hue, chroma, j, q, m, s, jstar, mstar * std::cos(hueRad), mstar * std::sin(hueRad)};
    }

    // Black passes through without a special case: the responses are 0, atan2(0, 0) is 0, and hue,
    // chroma and J all come out as 0.
    static Cam fromArgb(std::uint32_t argb)
    {
        const auto &vc = ViewingConditions::standard();
        const Vec3 rgbC = multiply(kXyzToCam16Rgb, xyzFromArgb(argb));
        Vec3 rgbA{};
        for (int i = 0; i < 3; ++i) {
            const double d = vc.rgbD[i] * rgbC[i];
            // The power is taken of the absolute value and the sign put back afterwards, since a
            // negative base with a fractional exponent gives NaN. The next line keeps the response
            // below 400 in size.
            const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
            rgbA[i] = signum(d) * 400.0 * af / (af + 27.13);
        }
        const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
        const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
        const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
        const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
        const double hue = sanitizeDegrees(degrees(std::atan2(b, a)));
        const double ac = p2 * vc.nbb;
        const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
        const double q = 4.0 / vc.c * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.flRoot;
        const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
        const double eHue = 0.25 * (std::cos(radians(huePrime) + 2.0) + 3.8);
        const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
        // The added 0.305 keeps the divisor above zero for black, where u is 0.
        const double t = p1 * std::hypot(a, b) / (u + 0.305);
        const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
        // linearRgbByJ undoes this step by dividing chroma by the same root, so the two formulas
        // must change together.
        const double chroma = alpha * std::sqrt(j / 100.0);
        const double m = chroma * vc.flRoot;
        const double s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
        return withUcs(hue, chroma, j, q, m, s);
    }

    double distance(const Cam &other) const
    {
        const double dj = jstar - other.jstar, da = astar - other.astar, db = bstar - other.bstar;
        return 1.41 * std::pow(std::sqrt(dj * dj + da * da + db * db), 0.63);
    }

    std::uint32_t toArgb() const
    {
        const auto &vc = ViewingConditions::standard();
        const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
        const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
        const double hRad = radians(hue);
        const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
        const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
        const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
        const double p2 = ac / vc.nbb;
        const double hSin = std::sin(hRad), hCos = std::cos(hRad);
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos, b = gamma * hSin;
        const Vec3 rgbA = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0, (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                           (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
        Vec3 rgbF{};
        for (int i = 0; i < 3; ++i) {
            const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
            rgbF[i] = signum(rgbA[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42) / vc.rgbD[i];
        }
        const Vec3 xyz = {1.86206786 * rgbF[0] - 1.01125463 * rgbF[1] + 0.14918677 * rgbF[2],
                          0.38752654 * rgbF[0] + 0.62144744 * rgbF[1] - 0.00897398 * rgbF[2],
                          -0.01584150 * rgbF[0] - 0.03412294 * rgbF[1] + 1.04996444 * rgbF[2]};
        return argbFromXyz(xyz);
    }
};

// Linear sRGB (0..100) of the colour with this hue, chroma and CIE Y: J is found by Newton's method on Y,
// which is monotonic in J at a fixed hue and chroma. The result may lie outside the gamut.
Vec3 linearRgbByJ(double hueRad, double chroma, double y)
{
    const auto &vc = ViewingConditions::standard();
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    // The same hue factor as in Cam::fromArgb. A cosine repeats after a full turn, so the hue
    // needs no shift by 360 here.
    const double eHue = 0.25 * (std::cos(hueRad + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRad), hCos = std::cos(hueRad);
    // A first guess that assumes Y grows with the square of J: Y = 25 starts at J = 55.
    double j = std::sqrt(y) * 11.0;
    Vec3 lin{};
    for (int round = 0; round < 8; ++round) {
        const double jNorm = j / 100.0;
        // At J = 0 the division by the root would be by zero, so the colour counts as having no
        // chroma.
        const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(jNorm);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNorm, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos, b = gamma * hSin;
        // Solves the sums for p2, a and b in Cam::fromArgb for the three responses. With a and b
        // at 0, p2 = 3.05 gives 1 in each channel, as 460 * 3.05 = 1403.
        const Vec3 rgbA = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0, (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                           (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
        Vec3 rgbF{};
        for (int i = 0; i < 3; ++i) {
            // Undoes the compression 400 * x / (x + 27.13): a response of 200 gives back 27.13. A
            // response beyond 400 turns the quotient negative, and the max makes it 0 before pow
            // can return NaN.
            const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
            rgbF[i] = signum(rgbA[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42) / vc.rgbD[i];
        }
        const Vec3 xyz = {1.86206786 * rgbF[0] - 1.01125463 * rgbF[1] + 0.14918677 * rgbF[2],
                          0.38752654 * rgbF[0] + 0.62144744 * rgbF[1] - 0.00897398 * rgbF[2],
                          -0.01584150 * rgbF[0] - 0.03412294 * rgbF[1] + 1.04996444 * rgbF[2]};
        lin = multiply(kXyzToSrgb, xyz);
        const double fnj = xyz[1];
        // Stops when Y is close enough, or when it is not positive and the step below could not
        // divide by it. The linear colour is set before this test, so the caller gets the one from
        // the last round in either case.
        if (fnj <= 0.0 || std::abs(fnj - y) < 1e-9)
            break;
        // The Newton step takes the slope of Y as 2 * Y / J. With a wanted Y of 25 and a computed
        // one of 100, J shrinks to 0.625 of its value, and further rounds close the rest.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return lin;
}

// The small margin keeps rounding from turning away colours right on the edge, such as a channel
// at exactly 100. NaN fails the comparisons and so counts as outside.
bool inGamut(const Vec3 &lin)
{
    return lin[0] >= -1e-9 && lin[1] >= -1e-9 && lin[2] >= -1e-9 && lin[0] <= 100.0 + 1e-9 && lin[1] <= 100.0 + 1e-9 &&
           lin[2] <= 100.0 + 1e-9;
}

std::uint32_t argbFromLinear(const Vec3 &lin)
{
    return argbFromRgb(delinearized(lin[0]), delinearized(lin[1]), delinearized(lin[2]));
}

QColor qcolor(std::uint32_t argb)
{
    return QColor::fromRgb(argb);
}

} // namespace

Cam16 Cam16::fromArgb(std::uint32_t argb)
{
    const Cam cam = Cam::fromArgb(argb);
    return Cam16{cam.hue, cam.chroma, cam.j, cam.q, cam.m, cam.s};
}

// The tone is L*, computed from Y alone, and not the J of CAM16. Hct::toArgb relies on this when
// it turns a tone straight into the Y to aim for.
Hct Hct::fromArgb(std::uint32_t argb)
{
    const Cam cam = Cam::fromArgb(argb);
    return Hct{cam.hue, cam.chroma, lstarFromArgb(argb)};
}

std::uint32_t Hct::toArgb(double hue, double chroma, double tone)
{
    // With almost no chroma, or at the black and white ends, hue makes no visible difference. The
    // grey is returned at once, and a tone below 0 or above 100 ends as black or white through the
    // clamp in delinearized.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    const double hueRad = radians(sanitizeDegrees(hue));
    const double y = yFromLstar(tone);
    const Vec3 exact = linearRgbByJ(hueRad, chroma, y);
    if (inGamut(exact))
        return argbFromLinear(exact);
    // Out of gamut: the most colourful colour of this hue and tone, on the gamut's edge. Along a hue at a fixed
    // tone the colours in gamut form one stretch from grey outwards, so bisection on chroma finds its end.
    double low = 0.0, high = chroma;
    // After each round high is still a chroma found to be outside, and low is the largest one
    // found inside, or the untested 0. Sixty halvings shrink a span of 84 to less than 1e-16. An
    // out-of-gamut colour therefore costs 62 calls of linearRgbByJ, which matters when many are
    // made.
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2.0;
        if (inGamut(linearRgbByJ(hueRad, mid, y)))
            low = mid;
        else
            high = mid;
    }
    // Computed again at low because the last chroma tried may have been outside. The clamp then
    // removes the margin that inGamut allows.
    Vec3 edge = linearRgbByJ(hueRad, low, y);
    for (double &c : edge)
        c = std::clamp(c, 0.0, 100.0);
    return argbFromLinear(edge);
}

ColorScheme ColorScheme::fromSeed(const QColor &seed, bool dark)
{
    // Only the hue of the seed is used below; its chroma, tone and alpha have no effect. A pale
    // and a strong seed of equal hue thus give the same scheme.
    const Hct source = Hct::fromArgb(seed.rgb());
    const TonalPalette primary(source.hue, 36.0);
    const TonalPalette secondary(source.hue, 16.0);
    // The sum can pass a full turn: a seed hue of 320 gives 380, which is brought back to 20.
    const TonalPalette tertiary(sanitizeDegrees(source.hue + 60.0), 24.0);
    const TonalPalette neutral(source.hue, 6.0);
    const TonalPalette neutralVariant(source.hue, 8.0);
    // Independent of the seed, so errors look alike in every scheme of the same brightness.
    const TonalPalette error(25.0, 84.0);
    // Tone for the light scheme, then for the dark one.
    const auto pick = [dark](const TonalPalette &p, double light, double darkTone) {
        return qcolor(p.tone(dark ? darkTone : light));
    };
    ColorScheme s;
    s.dark = dark;
    // A colour and its "on" partner lie at least 60 tones apart in each of these groups, for
    // example 40 with 100 in light and 80 with 20 in dark. Text stays readable through this gap,
    // so change both tones of a pair together.
    s.primary = pick(primary, 40, 80);
    s.onPrimary = pick(primary, 100, 20);
    s.primaryContainer = pick(primary, 90, 30);
    s.onPrimaryContainer = pick(primary, 10, 90);
    s.secondary = pick(secondary, 40, 80);
    s.onSecondary = pick(secondary, 100, 20);
    s.secondaryContainer = pick(secondary, 90, 30);
    s.onSecondaryContainer = pick(secondary, 10, 90);
    s.tertiary = pick(tertiary, 40, 80);
    s.onTertiary = pick(tertiary, 100, 20);
    s.tertiaryContainer = pick(tertiary, 90, 30);
    s.onTertiaryContainer = pick(tertiary, 10, 90);
    s.error = pick(error, 40, 80);
    s.onError = pick(error, 100, 20);
    s.errorContainer = pick(error, 90, 30);
    s.onErrorContainer = pick(error, 10, 90);
    s.surface = pick(neutral, 98, 6);
    s.onSurface = pick(neutral, 10, 90);
    s.surfaceVariant = pick(neutralVariant, 90, 30);
    s.onSurfaceVariant = pick(neutralVariant, 30, 80);
    // The three container steps move away from the surface tone in both schemes: darker in light
    // (96, 94, 92 from 98), lighter in dark (10, 12, 17 from 6).
    s.surfaceContainerLow = pick(neutral, 96, 10);
    s.surfaceContainer = pick(neutral, 94, 12);
    s.surfaceContainerHigh = pick(neutral, 92, 17);
    s.outline = pick(neutralVariant, 50, 60);
    s.outlineVariant = pick(neutralVariant, 80, 30);
    // Tone 0 takes the grey shortcut in Hct::toArgb, so shadow and scrim are pure black in both
    // schemes, whatever the seed.
    s.shadow = pick(neutral, 0, 0);
    s.scrim = pick(neutral, 0, 0);
    s.inverseSurface = pick(neutral, 20, 90);
    s.onInverseSurface = pick(neutral, 95, 20);
    // The tones of primary swapped, so the accent on an inverse surface is the primary colour of
    // the opposite scheme.
    s.inversePrimary = pick(primary, 80, 40);
    return s;
}

} // namespace zarvo
