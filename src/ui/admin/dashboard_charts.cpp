/*
 * Draws the dashboard's charts with QPainter from totals handed over at construction, which no
 * method changes afterwards, so new figures need a new widget. The geometry and the percentages
 * come from static functions that need no widget, and the paint events turn them into shapes and
 * text. Theme colours are read anew in each paint. The donut and the product bars are placed
 * through fromStart and so mirror in a right-to-left layout, while the sales bars keep their
 * left-to-right order.
 */
#include "ui/admin/dashboard_charts.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "look/app_theme.h"
#include "ui/widgets/app_style.h"

#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace zarvo {

namespace {

// Starts from the widget's own font so the family is kept, and changes only the size and weight.
// The size is in pixels because the boxes it is drawn in are too.
QFont fontOf(const QWidget *widget, int pixelSize, QFont::Weight weight)
{
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Amounts and other left-to-right texts read left to right in Arabic too.
void drawLeftToRight(QPainter &painter, const QRectF &box, const QString &text, Qt::Alignment alignment)
{
    // With the direction fixed, left and right in the alignment are physical sides, so a caller
    // that wants the end side must choose it itself. Without wrapping, a text wider than its box
    // runs over the edge; callers with tight boxes elide it first.
    QTextOption option(alignment);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(box, text, option);
}

// A box at `x` from the start side: mirrored in a right-to-left layout.
QRectF fromStart(const QWidget *widget, double x, double y, double w, double h)
{
    // In a widget 400 wide, a box 100 wide at 10 moves to 400 - 10 - 100 = 290. Only x is
    // mirrored.
    if (widget->layoutDirection() == Qt::RightToLeft)
        x = widget->width() - x - w;
    return {x, y, w, h};
}

// The start side of a box as an absolute alignment (right in a right-to-left layout).
Qt::Alignment startAlignment(const QWidget *widget)
{
    // AlignAbsolute stops Qt from swapping left and right again for a right-to-left painter, which
    // would undo the choice made here.
    return Qt::AlignAbsolute | (widget->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

// The surface colour the tracks and the donut's ring are drawn in.
QColor trackColor()
{
    const ColorScheme &colors = appThemeInForce().colors;
    return colors.surfaceContainerHigh.isValid() ? colors.surfaceContainerHigh : colors.surface;
}

QColor withAlpha(QColor color, double alpha)
{
    // Replaces the colour's own alpha and does not multiply it. The value must lie between 0 and
    // 1.
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// ---- Sales trend -------------------------------------------------------------------------------------------

SalesTrendChart::SalesTrendChart(std::vector<DayTotal> days, QString symbol, QWidget *parent)
    : QWidget(parent), m_days(std::move(days)), m_symbol(std::move(symbol))
{
    setObjectName(QStringLiteral("dashboard.salesChart"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double SalesTrendChart::maximumOf(const std::vector<double> &values)
{
    // Starting from 0 leaves negative totals out, and turning 0 into 1 lets barRects divide by the
    // result: {-5, -2} and an empty list both give 1.
    double maximum = 0;
    for (const double value : values)
        maximum = std::max(maximum, value);
    return maximum == 0 ? 1 : maximum;
}

std::vector<QRectF> SalesTrendChart::barRects(const std::vector<double> &values, const QSizeF &size)
{
    std::vector<QRectF> bars;
    const std::size_t n = values.size();
    if (n == 0)
        return bars;
    // Of the 42 pixels taken off, 18 stay above the plot for the amounts and 24 below it for the
    // weekdays. At 480 by 180 with seven days the plot is 138 high, the baseline lies at 156 and
    // each bar is (480 - 64) / 7, about 59.4, wide. A day with half the largest total is 69 high
    // and starts at 87.
    const double plot = size.height() - 42;
    const double baseline = 18 + plot;
    const double width = (size.width() - 8.0 * double(n + 1)) / double(n);
    const double maximum = maximumOf(values);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 8 + double(i) * (width + 8);
        const double height = values[i] / maximum * plot;
        // Both branches give a height of zero or more, so top, bottom and the height test in
        // paintEvent also hold for a negative total.
        bars.push_back(height >= 0 ? QRectF(x, baseline - height, width, height) : QRectF(x, baseline, width, -height));
    }
    return bars;
}

QStringList SalesTrendChart::weekdayLabels() const
{
    // The language comes from the app's setting and not from the system locale. Labels keep the
    // order of m_days, so label i belongs to bar i.
    const QLocale locale(AppLocalizations::of(this).isEnglish() ? QLocale::English : QLocale::Arabic);
    QStringList labels;
    for (const DayTotal &day : m_days)
        labels << locale.dayName(day.day.dayOfWeek(), QLocale::ShortFormat);
    return labels;
}

void SalesTrendChart::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = appThemeInForce().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setLayoutDirection(Qt::LeftToRight);
    const double w = width();
    const double h = height();
    const double plot = h - 42;

    // At a height of 180 the lines fall at 18, 64, 110 and 156, the last one being the bars'
    // baseline. Rounding puts each on whole pixels, as antialiasing would otherwise smear a
    // one-pixel line over two rows.
    for (int k = 0; k <= 3; ++k)
        painter.fillRect(QRectF(0, std::round(18 + k * plot / 3), w, 1), colors.outlineVariant);

    std::vector<double> values;
    for (const DayTotal &day : m_days)
        values.push_back(day.amount);
    const std::vector<QRectF> bars = barRects(values, size());
    const QStringList labels = weekdayLabels();
    const QColor primary = colors.primary;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const QRectF &bar = bars[i];
        if (bar.height() > 0) {
            // The radius may not exceed half the width or the full height, or the curves would
            // cross each other or pass the base: a bar 2 pixels high gets a radius of 2.
            const double radius = std::min({6.0, bar.width() / 2, bar.height()});
            QPainterPath path;
            path.moveTo(bar.left(), bar.bottom());
            path.lineTo(bar.left(), bar.top() + radius);
            path.quadTo(bar.left(), bar.top(), bar.left() + radius, bar.top());
            path.lineTo(bar.right() - radius, bar.top());
            path.quadTo(bar.right(), bar.top(), bar.right(), bar.top() + radius);
            path.lineTo(bar.right(), bar.bottom());
            path.closeSubpath();
            QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
            fill.setColorAt(0, primary);
            fill.setColorAt(1, withAlpha(primary, 0.55));
            painter.fillPath(path, fill);
        }
        // Outside the height test, so a day without sales still shows its weekday.
        const double centre = bar.center().x();
        painter.setPen(colors.onSurface);
        painter.setFont(fontOf(this, 11, QFont::Medium));
        painter.drawText(QRectF(centre - 40, h - 18, 80, 16), Qt::AlignHCenter | Qt::AlignTop, labels.value(int(i)));
        if (values[i] > 0) {
            painter.setFont(fontOf(this, 10, QFont::Bold));
            // The tallest bar starts at 18, so its amount sits at 4 to 17 and still fits inside
            // the widget. The box is 120 wide around the bar's centre, which lets an amount be
            // wider than its bar.
            drawLeftToRight(painter, QRectF(centre - 60, bar.top() - 14, 120, 13), money(values[i], m_symbol),
                            Qt::AlignHCenter | Qt::AlignTop);
        }
    }
}

// ---- Payment mix -------------------------------------------------------------------------------------------

const std::array<QColor, 7> &PaymentMixChart::palette()
{
    static const std::array<QColor, 7> colors{QColor(0xFFB300), QColor(0x0288D1), QColor(0x00A36C), QColor(0xD81B60),
                                              QColor(0x7B3FF2), QColor(0xF4511E), QColor(0x26A69A)};
    return colors;
}

QString PaymentMixChart::share(double amount, double total)
{
    // The zero test avoids a division by zero. Each share is rounded by itself, so the shares need
    // not add up to 100: three equal methods show 33% each.
    const double percent = total == 0 ? 0 : std::round(amount / total * 100);
    return QStringLiteral("%1%").arg(qint64(percent));
}

PaymentMixChart::PaymentMixChart(std::vector<NamedTotal> methods, QString symbol, QWidget *parent)
    : QWidget(parent), m_methods(std::move(methods)), m_symbol(std::move(symbol))
{
    setObjectName(QStringLiteral("dashboard.paymentChart"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaymentMixChart::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = appThemeInForce().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double total = 0;
    for (const NamedTotal &method : m_methods)
        total += method.amount;

    // The donut.
    const QRectF square = fromStart(this, 0, 0, kHeight, kHeight);
    // The radius is 75 and the 22-pixel pen lies half on each side of that circle, which leaves a
    // hole 128 pixels across.
    const double radius = kHeight / 2.0 - 10;
    const QRectF circle(square.center().x() - radius, square.center().y() - radius, 2 * radius, 2 * radius);
    painter.setBrush(Qt::NoBrush);
    // The full ring is painted first and remains visible as an empty donut when the total is not
    // above zero.
    painter.setPen(QPen(trackColor(), 22, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(circle);
    if (total > 0) {
        // Qt counts angles anticlockwise from three o'clock in sixteenths of a degree.
        double start = 90;
        for (std::size_t i = 0; i < m_methods.size(); ++i) {
            // The angle starts at twelve o'clock and runs clockwise, hence the negative span: a
            // quarter of the total sweeps 90 degrees and is drawn from 1440 with a span of -1440.
            // The running start stays unrounded, so rounding errors do not add up from slice to
            // slice.
            const double sweep = m_methods[i].amount / total * 360;
            // The modulo repeats the colours from the eighth method on. The legend uses the same
            // index, so a swatch matches its slice. Flat caps keep a slice from spilling over its
            // neighbour.
            painter.setPen(QPen(palette()[i % palette().size()], 22, Qt::SolidLine, Qt::FlatCap));
            painter.drawArc(circle, int(std::lround(start * 16)), -int(std::lround(sweep * 16)));
            start -= sweep;
        }
    }
    painter.setPen(colors.onSurface);
    painter.setFont(fontOf(this, 15, QFont::Bold));
    // The limit is 150 - 22 - 8 = 120 pixels, the hole less a small margin. The font must already
    // be set, because fontMetrics measures with the painter's current font.
    const QString totalText =
        painter.fontMetrics().elidedText(money(total, m_symbol), Qt::ElideRight, int(2 * radius - 22 - 8));
    drawLeftToRight(painter, circle, totalText, Qt::AlignCenter);

    // The legend.
    const double legendX = kHeight + 16;
    const double legendWidth = width() - legendX;
    // The legend begins at 186, so a widget up to 226 pixels wide shows the donut alone.
    if (legendWidth <= 40)
        return;
    const double rowHeight = 26;
    // Centres the rows beside the donut: three methods take 78 pixels and start at 46. Seven would
    // need 182, more than the height, so the start is held at 0.
    double y = std::max(0.0, (height() - rowHeight * double(m_methods.size())) / 2);
    const QFont nameFont = fontOf(this, 13, QFont::Medium);
    const QFont shareFont = fontOf(this, 13, QFont::Bold);
    for (std::size_t i = 0; i < m_methods.size(); ++i, y += rowHeight) {
        QPainterPath swatch;
        swatch.addRoundedRect(fromStart(this, legendX, y + (rowHeight - 12) / 2, 12, 12), 3, 3);
        painter.fillPath(swatch, palette()[i % palette().size()]);
        const QString shareText = share(m_methods[i].amount, total);
        painter.setFont(shareFont);
        const double shareWidth = painter.fontMetrics().horizontalAdvance(shareText) + 2;
        const QRectF shareBox = fromStart(this, width() - shareWidth, y, shareWidth, rowHeight);
        drawLeftToRight(painter, shareBox, shareText, Qt::AlignVCenter | Qt::AlignHCenter);
        painter.setFont(nameFont);
        // What remains after the 12-pixel swatch, the gap of 8 behind it, a gap of 12 before the
        // share and the share itself. It can fall below zero in a narrow widget, so both uses
        // below clamp it.
        const double nameWidth = legendWidth - 12 - 8 - 12 - shareWidth;
        const QString name =
            painter.fontMetrics().elidedText(m_methods[i].name, Qt::ElideRight, int(std::max(0.0, nameWidth)));
        painter.drawText(fromStart(this, legendX + 20, y, std::max(0.0, nameWidth), rowHeight),
                         Qt::AlignVCenter | startAlignment(this), name);
    }
}

// ---- Top products ------------------------------------------------------------------------------------------

TopProductsChart::TopProductsChart(std::vector<NamedTotal> products, QString symbol, QWidget *parent)
    : QWidget(parent), m_products(std::move(products)), m_symbol(std::move(symbol))
{
    setObjectName(QStringLiteral("dashboard.productsChart"));
    // The height can be fixed once because the product list is already set and does not change.
    // The call resolves to this class's sizeHint, even if a subclass overrides it.
    setFixedHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TopProductsChart::sizeHint() const
{
    // Five products need 160 pixels; up to two are given 90.
    return {480, std::max(90, int(m_products.size()) * 32)};
}

QSize TopProductsChart::minimumSizeHint() const
{
    return {300, sizeHint().height()};
}

std::vector<double> TopProductsChart::fractions(const std::vector<NamedTotal> &products)
{
    double maximum = 0;
    for (const NamedTotal &product : products)
        maximum = std::max(maximum, product.amount);
    std::vector<double> result;
    // Amounts of 200, 50 and -10 give 1, 0.25 and 0. The clamp turns a negative amount into an
    // empty track, and the zero test covers a list without any amount above zero.
    for (const NamedTotal &product : products)
        result.push_back(maximum == 0 ? 0 : std::clamp(product.amount / maximum, 0.0, 1.0));
    return result;
}

void TopProductsChart::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = appThemeInForce().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const std::vector<double> filled = fractions(m_products);
    const double nameWidth = 140;
    const double amountWidth = 90;
    const double gap = 12;
    const double trackX = nameWidth + gap;
    // The name and amount columns have fixed widths and the track takes the rest: 226 pixels at a
    // width of 480, and 46 at the minimum of 300.
    const double trackWidth = std::max(0.0, width() - nameWidth - amountWidth - 2 * gap);
    const QFont nameFont = fontOf(this, 13, QFont::Medium);
    const QFont amountFont = fontOf(this, 13, QFont::DemiBold);
    for (std::size_t i = 0; i < m_products.size(); ++i) {
        const double y = double(i) * 32;
        painter.setPen(colors.onSurface);
        painter.setFont(nameFont);
        const QString name = painter.fontMetrics().elidedText(m_products[i].name, Qt::ElideRight, int(nameWidth));
        painter.drawText(fromStart(this, 0, y, nameWidth, 32), Qt::AlignVCenter | startAlignment(this), name);

        const QRectF track = fromStart(this, trackX, y + 7, trackWidth, 18);
        QPainterPath trackPath;
        trackPath.addRoundedRect(track, 9, 9);
        painter.fillPath(trackPath, withAlpha(trackColor(), 0.5));
        if (filled[i] > 0) {
            const double fillWidth = trackWidth * filled[i];
            // The bar shares the track's x and goes through fromStart with its own width, so in a
            // right-to-left layout it grows from the right end of the track.
            const QRectF bar = fromStart(this, trackX, y + 7, fillWidth, 18);
            QPainterPath barPath;
            // A bar narrower than 18 pixels gets a smaller horizontal radius: one 6 wide uses 3.
            barPath.addRoundedRect(bar, std::min(9.0, fillWidth / 2), 9);
            QLinearGradient fill(rtl ? bar.topRight() : bar.topLeft(), rtl ? bar.topLeft() : bar.topRight());
            fill.setColorAt(0, colors.primary);
            fill.setColorAt(1, withAlpha(colors.primary, 0.6));
            painter.fillPath(barPath, fill);
        }

        painter.setPen(colors.onSurface);
        painter.setFont(amountFont);
        const QString amount =
            painter.fontMetrics().elidedText(money(m_products[i].amount, m_symbol), Qt::ElideRight, int(amountWidth));
        // drawLeftToRight takes physical sides, so the outer edge is chosen by hand: right
        // normally, left in a right-to-left layout.
        drawLeftToRight(painter, fromStart(this, width() - amountWidth, y, amountWidth, 32), amount,
                        Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight));
    }
}

} // namespace zarvo
