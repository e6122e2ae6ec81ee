/*
 * Times the price computation of one order line in two ways, over the same four taxes and the same
 * numbers. One run converts discount, price and quantity to decimals before the timed loop; the
 * other converts them inside it and turns two of the amounts back into doubles, so the gap between
 * the runs is the cost of the conversions.
 */
#include "bench_main.h"

#include "domain/pricing.h"

#include <vector>

namespace {

using zarvo::Decimal;
using zarvo::Pricing;
using zarvo::TaxRule;

std::vector<TaxRule> twoIncludedTwoExcluded()
{
    return {
        {Pricing::dec(15), QStringLiteral("percent"), true},
        {Pricing::dec(0.25), QStringLiteral("fixed"), true},
        {Pricing::dec(5), QStringLiteral("percent"), false},
        {Pricing::dec(0.1), QStringLiteral("fixed"), false},
    };
}

// One line as the sales engine recomputes it, from exact inputs.
void pricingLine(benchmark::State &state)
{
    const Pricing pricing(2);
    const std::vector<TaxRule> taxes = twoIncludedTwoExcluded();
    const Decimal discount = Pricing::dec(12.5);
    const Decimal priceUnit = Pricing::dec(17.99);
    const Decimal qty = Pricing::dec(3);
    for (auto _ : state)
        benchmark::DoNotOptimize(pricing.line(discount, priceUnit, qty, taxes));
}
BENCHMARK(pricingLine);

// The same line from the stored doubles, conversions and result doubles included.
void pricingLineFromStoredNumbers(benchmark::State &state)
{
    const Pricing pricing(2);
    const std::vector<TaxRule> taxes = twoIncludedTwoExcluded();
    double discount = 12.5;
    double priceUnit = 17.99;
    double qty = 3;
    for (auto _ : state) {
        // Makes the compiler treat the three doubles as changed in each round; otherwise it could
        // convert them once and leave that work out of the timing.
        benchmark::DoNotOptimize(discount);
        benchmark::DoNotOptimize(priceUnit);
        benchmark::DoNotOptimize(qty);
        const auto amounts = pricing.line(Pricing::dec(discount), Pricing::dec(priceUnit), Pricing::dec(qty), taxes);
        benchmark::DoNotOptimize(amounts.subtotal.toDouble());
        benchmark::DoNotOptimize(amounts.subtotalIncl.toDouble());
    }
}
BENCHMARK(pricingLineFromStoredNumbers);

} // namespace

ZARVO_BENCHMARK_MAIN()
