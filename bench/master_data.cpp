/*
 * Times four database and catalogue operations on a generated shop: replacing the stored snapshot,
 * building the catalogue, looking up barcodes and listing products that need an image. The
 * generated JSON is saved through the repository into a database in a temporary folder, and the
 * catalogue is then read back from that database. Data generation and the first save happen before
 * the timed loop, so only the operation itself is measured. Two of the benchmarks also report the
 * peak memory of the process.
 */
#include "bench_main.h"
#include "bench_size.h"

#include "data/app_database.h"
#include "data/master_data_repository.h"
#include "sell/catalog.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

using zarvo::AppDatabase;
using zarvo::Catalog;
using zarvo::Json;
using zarvo::MasterDataRepository;

// Ids run from 1 up to these counts, and the links between records are made with modulo on them. A
// count of zero for products or categories would divide by zero.
const int kProducts = zarvo::benchsize::sized(20000);
constexpr int kCategories = 500;
constexpr int kTables = 300;
const int kPartners = zarvo::benchsize::sized(2000);
constexpr int kEmployees = 50;
// Product pictures stored after the snapshot in the second catalogue benchmark: a 128-pixel
// thumbnail is a few kilobytes.
constexpr int kPictureBytes = 4096;

// Gives 13 digits: a 5, then the number padded with zeros to 12 places, so 42 becomes
// 5000000000042. The lookup benchmark calls this again to get codes that exist in the stored
// products.
QString barcodeOf(int i)
{
    return QStringLiteral("5%1").arg(i, 12, 10, QLatin1Char('0'));
}

// The field list names only id and name whatever the records hold. The records are taken by value
// so that callers can move large arrays in.
Json model(Json records)
{
    return Json{{"data", std::move(records)}, {"fields", Json::array({"id", "name"})}, {"relations", Json::object()}};
}

// A restaurant's master data as the back office sends it.
Json generatedSnapshot()
{
    Json categories = Json::array();
    for (int i = 1; i <= kCategories; ++i) {
        // The first 20 categories have no parent and the others hang under one of those, so the
        // tree is two levels deep. Category 45 gets parent 45 % 20 + 1 = 6.
        categories.push_back({{"id", i},
                              {"name", "Category " + std::to_string(i)},
                              {"parent_id", i > 20 ? Json::array({i % 20 + 1, "Parent"}) : Json(false)},
                              {"sequence", i},
                              {"color", i % 11},
                              {"has_image", false}});
    }
    Json products = Json::array();
    for (int i = 1; i <= kProducts; ++i) {
        const std::string name = "Product " + std::to_string(i);
        // Values cycle with the id: product 100 costs 1.5 + 3 * 0.25 = 2.25 and goes into category
        // 101, while product 500 wraps round to category 1. Even ids carry an image string, and
        // each fiftieth product is sold by weight.
        products.push_back({{"id", i},
                            {"name", name},
                            {"display_name", QStringLiteral("[%1] Product %2").arg(100000 + i).arg(i).toStdString()},
                            {"product_tmpl_id", Json::array({i, name})},
                            {"lst_price", 1.5 + (i % 97) * 0.25},
                            {"barcode", barcodeOf(i).toStdString()},
                            {"default_code", std::to_string(100000 + i)},
                            {"pos_categ_ids", Json::array({i % kCategories + 1})},
                            {"taxes_id", Json::array({1})},
                            {"to_weight", i % 50 == 0},
                            {"image_128", i % 2 == 0 ? Json("iVBORw0KGgoAAAANSUhEUgAAAIAAAACA") : Json(false)},
                            {"write_date", "2024-03-01 10:00:00"},
                            {"available_in_pos", true}});
    }
    Json floors = Json::array();
    for (int i = 1; i <= 3; ++i)
        floors.push_back({{"id", i}, {"name", "Floor " + std::to_string(i)}, {"sequence", i}});
    Json tables = Json::array();
    for (int i = 1; i <= kTables; ++i) {
        tables.push_back({{"id", i},
                          {"floor_id", Json::array({i % 3 + 1, "Floor"})},
                          {"table_number", i},
                          {"seats", 4},
                          {"shape", i % 2 ? "round" : "square"},
                          {"position_h", 10.0 * i},
                          {"position_v", 20.0},
                          {"width", 80.0},
                          {"height", 80.0},
                          {"color", "#35D374"},
                          {"active", true}});
    }
    Json partners = Json::array();
    for (int i = 1; i <= kPartners; ++i) {
        partners.push_back({{"id", i},
                            {"name", "Customer " + std::to_string(i)},
                            {"phone", "+966 50 000 " + std::to_string(1000 + i)},
                            {"mobile", false},
                            {"email", "customer" + std::to_string(i) + "@example.com"},
                            {"credit_limit", 500.0}});
    }
    Json employees = Json::array();
    for (int i = 1; i <= kEmployees; ++i) {
        employees.push_back({{"id", i},
                             {"name", "Employee " + std::to_string(i)},
                             {"user_id", false},
                             {"_pin", "7110eda4d09e062aa5e4a390b0a572ac0d2c0220"},
                             {"_barcode", false},
                             {"_role", i == 1 ? "manager" : "cashier"}});
    }
    // The single tax, currency and company use id 1 because the records above and here refer to
    // that id. The arrays are moved, so they must not be read after this.
    return Json{
        {"res.currency", model(Json::array({{{"id", 1}, {"name", "SAR"}, {"symbol", "SR"}}}))},
        {"res.company", model(Json::array({{{"id", 1}, {"name", "Company"}, {"currency_id", {1, "SAR"}}}}))},
        {"account.tax",
         model(Json::array({{{"id", 1}, {"name", "VAT 15%"}, {"amount", 15.0}, {"amount_type", "percent"}}}))},
        {"pos.category", model(std::move(categories))},
        {"product.product", model(std::move(products))},
        {"restaurant.floor", model(std::move(floors))},
        {"restaurant.table", model(std::move(tables))},
        {"res.partner", model(std::move(partners))},
        {"hr.employee", model(std::move(employees))},
        {"pos.payment.method", model(Json::array({{{"id", 1}, {"name", "Cash"}, {"is_cash_count", true}},
                                                  {{"id", 2}, {"name", "Card"}, {"is_cash_count", false}}}))},
    };
}

// Reads the second number of statm, the resident size in pages: 25600 pages of 4096 bytes give 100
// MB. If the file can't be opened or parsed the result is 0.
double residentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark for the whole process and never
// falls, so setup counts too, as does any benchmark run earlier in the same process.
void reportPeakMemory(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// The folder must stay declared before the database: the database path is built from it, and
// members are destroyed in reverse order, so the database goes before its folder is deleted.
struct LoadedStore {
    QTemporaryDir dir;
    AppDatabase db{QDir(dir.path()).filePath(AppDatabase::fileName())};

    explicit LoadedStore(int pictureCount = 0)
    {
        MasterDataRepository(db).saveSnapshot(generatedSnapshot(), {});
        zarvo::ProductImages pictures;
        // Picture ids match product ids from 1 up. The fill byte repeats after 256, so pictures 1
        // and 257 have the same content.
        for (int i = 1; i <= pictureCount; ++i)
            pictures.emplace_back(i, QByteArray(kPictureBytes, char(i)));
        MasterDataRepository(db).saveImages(pictures, {});
    }
};

// The whole snapshot replacing the previous one, as every master-data load after the first does.
void saveSnapshot(benchmark::State &state)
{
    const Json snapshot = generatedSnapshot();
    QTemporaryDir dir;
    AppDatabase db(QDir(dir.path()).filePath(AppDatabase::fileName()));
    db.open();
    // What the process holds with the decoded snapshot in memory, before any save.
    state.counters["before_save_MB"] = residentMegabytes();
    MasterDataRepository repository(db);
    // An untimed first save, so that the first timed one already has a snapshot to replace.
    repository.saveSnapshot(snapshot, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(repository.saveSnapshot(snapshot, [](const QString &, int, int) {}));
    reportPeakMemory(state);
}
BENCHMARK(saveSnapshot)->Unit(benchmark::kMillisecond);

// The argument is the number of stored product pictures (read whole into the catalogue).
void buildCatalog(benchmark::State &state)
{
    // The store is filled once. The catalogue from each pass is a temporary, so freeing it is
    // timed along with loading it.
    LoadedStore store(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Catalog::load(store.db));
    reportPeakMemory(state);
}
// The run without pictures is the baseline that shows what the stored pictures add.
BENCHMARK(buildCatalog)->Arg(0)->Arg(zarvo::benchsize::sized(5000))->Unit(benchmark::kMillisecond);

// A scanner ends each code with a newline.
void barcodeLookup(benchmark::State &state)
{
    LoadedStore store;
    const Catalog catalog = Catalog::load(store.db);
    std::vector<QString> scans;
    // Steps through the products in strides instead of in order, and stays within 1 to kProducts
    // so each code exists. With 20000 products, i = 3 gives 23757 % 20000 + 1 = 3758.
    for (int i = 1; i <= 1000; ++i)
        scans.push_back(barcodeOf((i * 7919) % kProducts + 1) + QLatin1Char('\n'));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(catalog.byBarcode(scans[i]));
        // Goes back to the first scan after the last, as the loop may run far more than 1000
        // times.
        i = (i + 1) % scans.size();
    }
}
BENCHMARK(barcodeLookup)->Unit(benchmark::kNanosecond);

// No pictures have been saved in this store, while half of its products carry an image string.
void productsNeedingImage(benchmark::State &state)
{
    LoadedStore store;
    MasterDataRepository repository(store.db);
    for (auto _ : state)
        benchmark::DoNotOptimize(repository.productsNeedingImage());
}
BENCHMARK(productsNeedingImage)->Unit(benchmark::kMillisecond);

} // namespace

ZARVO_BENCHMARK_MAIN();
