#pragma once

#include "admin/dashboard_stats.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <array>
#include <vector>

namespace zarvo {

// The seven days' takings as bars, oldest first from the left in both languages, with the weekday under each
// bar and the amount above each bar whose total is above zero. 180 pixels high.
class SalesTrendChart : public QWidget {
public:
    static constexpr int kHeight = 180;

    SalesTrendChart(std::vector<DayTotal> days, QString symbol, QWidget *parent = nullptr);

    // The bars of `values` in a chart of `size`: each (W − 8 × (n + 1)) / n wide, 8 apart, standing on the
    // baseline (a negative total hangs below it).
    static std::vector<QRectF> barRects(const std::vector<double> &values, const QSizeF &size);
    // The largest total, never below 0; 0 becomes 1.
    static double maximumOf(const std::vector<double> &values);
    // The texts under the bars: the short weekday names of the active language.
    QStringList weekdayLabels() const;

    QSize sizeHint() const override { return {480, kHeight}; }
    QSize minimumSizeHint() const override { return {160, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<DayTotal> m_days;
    QString m_symbol;
};

// The share of each payment method: a donut in the start corner and a legend beside it. 170 pixels high.
class PaymentMixChart : public QWidget {
public:
    static constexpr int kHeight = 170;
    static const std::array<QColor, 7> &palette();
    // "<n>%": the method's share of the total, rounded half away from zero; 0 when the total is 0.
    static QString share(double amount, double total);

    PaymentMixChart(std::vector<NamedTotal> methods, QString symbol, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {360, kHeight}; }
    QSize minimumSizeHint() const override { return {260, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<NamedTotal> m_methods;
    QString m_symbol;
};

// The best-selling products as horizontal bars: the name, the bar (its share of the largest total) and the
// amount, one row of 32 pixels each (90 pixels at least).
class TopProductsChart : public QWidget {
public:
    TopProductsChart(std::vector<NamedTotal> products, QString symbol, QWidget *parent = nullptr);

    // The filled part of each track, 0 to 1.
    static std::vector<double> fractions(const std::vector<NamedTotal> &products);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<NamedTotal> m_products;
    QString m_symbol;
};

} // namespace zarvo
