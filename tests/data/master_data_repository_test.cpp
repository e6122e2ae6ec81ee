/*
 * Checks how master data reaches the store and is read back. A snapshot is a JSON object of
 * models; saving it replaces whole records, model summaries and typed rows in one transaction,
 * while images stay. Three routes must give the same rows: a direct save, a background save that
 * prepares rows apart and then moves them in, and a snapshot with its records held apart from the
 * decoded tree. masterData() compares the store before and after, and seenCatalogue() tells from
 * name tags whether a reader got rows of one snapshot. Later helpers pause the writer or limit the
 * thread pool.
 */
#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/master_data_repository.h"
#include "data/master_tables.h"
#include "data/row_cells.h"
#include "data/snapshot_move.h"
#include "store_fixture.h"
#include "support/run_task.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <semaphore>
#include <thread>
#include <tuple>

namespace zarvo {
namespace {

using test::EmitCounter;

// Gives the tests a repository over the fixture's store with a fixed clock. The fixed time makes
// the loadedAt of two saves equal, so that masterData() can be compared across them.
class MasterDataRepositoryTest : public test::StoreTest {
protected:
    // 2024-03-01 11:05:09.250 UTC, as a local time.
    static constexpr std::int64_t kLoadTime = 1709291109250000;
    MasterDataRepository repo{db(), [] { return DateTime::local(kLoadTime); }};

    // Saves with an empty progress callback, which the repository accepts.
    ModelCounts save(const Json &snapshot) { return repo.saveSnapshot(snapshot, {}); }

    // Every row of every table a load writes, in key order: equal before and after means untouched.
    QStringList masterData()
    {
        QStringList rows;
        auto add = [&rows](const auto &selected) {
            for (const auto &row : selected)
                rows << rowText(row);
        };
        // Whole records and images belong to a model, and ids repeat between models, so the model
        // comes first in the order. The typed tables below hold one model each and need the id
        // alone.
        add(db().select<MasterRecord>(Query().orderBy("model").orderBy("id")));
        add(db().select<ModelMeta>(Query().orderBy("model")));
        add(db().select<StoredImage>(Query().orderBy("model").orderBy("id")));
        add(db().select<PosCategory>(Query().orderBy("id")));
        add(db().select<Product>(Query().orderBy("id")));
        add(db().select<RestaurantFloor>(Query().orderBy("id")));
        add(db().select<RestaurantTable>(Query().orderBy("id")));
        add(db().select<Taxe>(Query().orderBy("id")));
        add(db().select<PaymentMethod>(Query().orderBy("id")));
        add(db().select<Employee>(Query().orderBy("id")));
        return rows;
    }

    template <class R> R single(std::int64_t id) { return db().selectSingle<R>(Query().eq("id", id)); }
    std::vector<MasterRecord> records(const QString &model)
    {
        return db().select<MasterRecord>(Query().eq("model", model).orderBy("id"));
    }
};

Json entry(Json records)
{
    // The records sit under "data"; an entry may also carry "fields", "relations" or "error",
    // which end up in the model's summary.
    return Json{{"data", std::move(records)}};
}

// One record of each typed model and a few untyped ones, with the values the mapping reads.
Json fullSnapshot()
{
    // The values cover the shapes the mapping has to read. False stands for a missing value, a
    // link to another record is an [id, name] pair or a bare id, and some members are absent so
    // that defaults show. Later tests change records by their index, so the order within each
    // array matters.
    return Json{
        {"res.partner", Json{{"data", Json::array({{{"id", 7}, {"name", "Amal"}}, {{"id", "x"}, {"name", "text id"}}})},
                             {"fields", Json::array({"id", "name"})},
                             {"relations", Json{{"parent_id", "res.partner"}}}}},
        {"pos.category", entry(Json::array({{{"id", 1}, {"name", "Drinks"}, {"parent_id", false}, {"sequence", 2.9}},
                                            {{"id", 2},
                                             {"name", "Tea"},
                                             {"parent_id", Json::array({1, "Drinks"})},
                                             {"color", 4},
                                             {"has_image", true}}}))},
        {"product.product", entry(Json::array({{{"id", 10},
                                                {"name", "Mint tea"},
                                                {"display_name", "[T1] Mint tea"},
                                                {"product_tmpl_id", Json::array({100, "Mint tea"})},
                                                {"lst_price", 5},
                                                {"barcode", "628100"},
                                                {"default_code", false},
                                                {"pos_categ_ids", Json::array({2, 1})},
                                                {"taxes_id", Json::array({3})},
                                                {"to_weight", true},
                                                {"image_128", "iVBORw0K"},
                                                {"write_date", "2024-03-01 10:00:00"}},
                                               {{"id", 11}, {"name", "Water"}, {"image_128", false}, {"to_weight", 1}},
                                               {{"id", 12}, {"pos_categ_ids", nullptr}}}))},
        {"restaurant.floor", entry(Json::array({{{"id", 1}, {"name", "Main"}, {"background_color", "#fff"}}}))},
        {"restaurant.table",
         entry(Json::array({{{"id", 5}, {"floor_id", Json::array({3, "Terrace"})}, {"table_number", 12}},
                            {{"id", 6}, {"floor_id", false}, {"shape", "round"}, {"width", 80}, {"active", true}},
                            {{"id", 7}, {"floor_id", 1}, {"active", false}}}))},
        {"account.tax", entry(Json::array({{{"id", 3}, {"name", "VAT"}, {"amount", 15}, {"price_include", true}}}))},
        {"pos.payment.method",
         entry(Json::array({{{"id", 1}, {"name", "Cash"}, {"is_cash_count", true}, {"type", "cash"}}}))},
        {"hr.employee", entry(Json::array({{{"id", 4},
                                            {"name", "Sara"},
                                            {"user_id", Json::array({9, "sara"})},
                                            {"_pin", "7110eda4d09e062aa5e4a390b0a572ac0d2c0220"},
                                            {"_barcode", false},
                                            {"_role", "manager"}}}))},
    };
}

TEST_F(MasterDataRepositoryTest, SnapshotStoresWholeRecordsSummariesAndTypedRows)
{
    std::vector<std::tuple<QString, int, int>> progress;
    const ModelCounts counts =
        repo.saveSnapshot(fullSnapshot(), [&progress](const QString &model, int done, int total) {
            progress.emplace_back(model, done, total);
        });

    // The counts are the lengths of the incoming arrays, not the rows stored: res.partner counts 2
    // although one of its records has a text id.
    const ModelCounts expected = {{"res.partner", 2},        {"pos.category", 2},     {"product.product", 3},
                                  {"restaurant.floor", 1},   {"restaurant.table", 3}, {"account.tax", 1},
                                  {"pos.payment.method", 1}, {"hr.employee", 1}};
    EXPECT_EQ(counts, expected);
    ASSERT_EQ(progress.size(), 8u);
    // Progress comes once per model in the snapshot's order, with the number done starting at 1.
    EXPECT_EQ(progress.front(), std::make_tuple(QString("res.partner"), 1, 8));
    EXPECT_EQ(progress.back(), std::make_tuple(QString("hr.employee"), 8, 8));

    // The record with a text id of an untyped model is left out but counted.
    const std::vector<MasterRecord> partners = records("res.partner");
    ASSERT_EQ(partners.size(), 1u);
    EXPECT_EQ(partners[0].data, R"({"id":7,"name":"Amal"})");
    const ModelMeta meta = db().selectSingle<ModelMeta>(Query().eq("model", "res.partner"));
    EXPECT_EQ(meta.recordCount, 2);
    EXPECT_EQ(meta.fields, R"(["id","name"])");
    EXPECT_EQ(meta.relations, R"({"parent_id":"res.partner"})");
    EXPECT_EQ(meta.error, std::nullopt);
    EXPECT_EQ(meta.loadedAt, DateTime::local(kLoadTime)); // the injected clock's, not the machine's
    // A model sent without fields or relations gets an empty list and an empty object as text, not
    // null.
    const ModelMeta plain = db().selectSingle<ModelMeta>(Query().eq("model", "pos.category"));
    EXPECT_EQ(plain.fields, "[]");
    EXPECT_EQ(plain.relations, "{}");
    EXPECT_EQ(plain.loadedAt, meta.loadedAt);

    // Member order and 5 versus 5.0 survive in the whole record.
    EXPECT_TRUE(
        records("product.product")[0].data.startsWith(R"({"id":10,"name":"Mint tea","display_name":"[T1] Mint tea",)"));
    EXPECT_TRUE(records("product.product")[0].data.contains(R"("lst_price":5,)"));

    // The sequence 2.9 is cut to 2, and the false parent becomes no value.
    EXPECT_EQ(single<PosCategory>(1), (PosCategory{1, "Drinks", std::nullopt, 2, std::nullopt, false}));
    // The pair [1, "Drinks"] is reduced to its id 1, and the absent sequence becomes 0 while an
    // absent color, as in the first category, stays null.
    EXPECT_EQ(single<PosCategory>(2), (PosCategory{2, "Tea", 1, 0, 4, true}));
    // The display name wins over the plain name, the false default code becomes null, and the id
    // lists are kept as JSON text in their given order, so [2,1] is not sorted.
    EXPECT_EQ(single<Product>(10), (Product{10, 100, "[T1] Mint tea", 5.0, "628100", std::nullopt, "[2,1]", "[3]", true,
                                            true, "2024-03-01 10:00:00"}));
    // Without a display name the plain name is used. The number 1 in to_weight does not count as
    // true, and a false image_128 means that the product has no image.
    EXPECT_EQ(single<Product>(11),
              (Product{11, 0, "Water", 0.0, std::nullopt, std::nullopt, "[]", "[]", false, false, std::nullopt}));
    // With neither name present the text is empty rather than null, and the null category list
    // does not make the load fail.
    EXPECT_EQ(single<Product>(12).displayName, "");
    EXPECT_EQ(single<RestaurantFloor>(1), (RestaurantFloor{1, "Main", 0, "#fff"}));
    // Floor 3 is not in the snapshot, yet the table is stored with it: a link to a record that was
    // not loaded does not fail the save. A table without an "active" member counts as active.
    EXPECT_EQ(single<RestaurantTable>(5), (RestaurantTable{5, 3, 12, 0, "square", 0.0, 0.0, 0.0, 0.0, std::nullopt}));
    EXPECT_EQ(single<RestaurantTable>(6).floorId, 0);
    EXPECT_EQ(single<RestaurantTable>(6).shape, "round");
    EXPECT_EQ(single<RestaurantTable>(6).width, 80.0);
    // An archived table keeps only its whole record.
    EXPECT_TRUE(db().select<RestaurantTable>(Query().eq("id", 7)).empty());
    EXPECT_EQ(records("restaurant.table").size(), 3u);
    // The snapshot gives no amount type or sequence for this tax, so "percent" and 0 are the
    // defaults.
    EXPECT_EQ(single<Taxe>(3), (Taxe{3, "VAT", 15.0, "percent", true, 0}));
    EXPECT_EQ(single<PaymentMethod>(1), (PaymentMethod{1, "Cash", true, "cash", 0}));
    EXPECT_EQ(single<Employee>(4),
              (Employee{4, "Sara", 9, "7110eda4d09e062aa5e4a390b0a572ac0d2c0220", std::nullopt, "manager"}));
}

// Past a thousand records the texts and typed values are made on several threads.
TEST_F(MasterDataRepositoryTest, LargeModelsKeepTheirRecordsInOrder)
{
    Json products = Json::array();
    Json partners = Json::array();
    for (int i = 1; i <= 3000; ++i) {
        products.push_back({{"id", i}, {"name", "P" + std::to_string(i)}, {"taxes_id", Json::array({i % 7})}});
        partners.push_back({{"id", i}, {"name", "C" + std::to_string(i)}});
    }
    // A partner without a usable id is counted but not stored, which gives 3001 in the counts and
    // 3000 rows below. The same id in a typed model would fail the save.
    partners.push_back({{"id", false}});
    EXPECT_EQ(save(Json{{"product.product", entry(products)}, {"res.partner", entry(partners)}}),
              (ModelCounts{{"product.product", 3000}, {"res.partner", 3001}}));

    const std::vector<Product> rows = db().select<Product>(Query().orderBy("id"));
    ASSERT_EQ(rows.size(), 3000u);
    // The indices lie on both sides of multiples of 1,024, where one slice of records ends and the
    // next begins. A slice put in the wrong place would show here: row 1025 must be P1025 with tax
    // [3], as 1025 % 7 is 3.
    for (const int i : {1, 1024, 1025, 2048, 3000}) {
        EXPECT_EQ(rows[size_t(i - 1)].displayName, QStringLiteral("P%1").arg(i));
        EXPECT_EQ(rows[size_t(i - 1)].taxIds, QStringLiteral("[%1]").arg(i % 7));
    }
    const std::vector<MasterRecord> whole = records("res.partner");
    ASSERT_EQ(whole.size(), 3000u);
    EXPECT_EQ(whole[2999].data, R"({"id":3000,"name":"C3000"})");
    // Ids start at 1, so index 1500 holds id 1501, and 1501 % 7 is 3.
    EXPECT_EQ(records("product.product")[1500].data, R"({"id":1501,"name":"P1501","taxes_id":[3]})");
}

TEST_F(MasterDataRepositoryTest, NextSnapshotReplacesEverythingButImages)
{
    save(fullSnapshot());
    repo.saveImages({{10, QByteArray("png")}}, {{10, "2024-03-01 10:00:00"}});

    // The first model failed at the sender and has an error instead of data. That is not a failed
    // save: it loses its old records, counts 0 and keeps the error in its summary. Models missing
    // from the snapshot lose their summaries as well, so two remain.
    const Json next{{"res.partner", Json{{"error", "Access denied"}}},
                    {"product.product", entry(Json::array({{{"id", 11}, {"name", "Water"}}}))}};
    EXPECT_EQ(save(next), (ModelCounts{{"res.partner", 0}, {"product.product", 1}}));

    EXPECT_TRUE(records("res.partner").empty());
    const ModelMeta failed = db().selectSingle<ModelMeta>(Query().eq("model", "res.partner"));
    EXPECT_EQ(failed.recordCount, 0);
    EXPECT_EQ(failed.fields, "[]");
    EXPECT_EQ(failed.relations, "{}");
    EXPECT_EQ(failed.error, "Access denied");
    EXPECT_EQ(db().select<ModelMeta>().size(), 2u);
    EXPECT_EQ(db().select<Product>().size(), 1u);
    EXPECT_TRUE(db().select<Employee>().empty());
    EXPECT_TRUE(db().select<RestaurantTable>().empty());
    EXPECT_TRUE(db().select<PosCategory>().empty());
    // The image of product 10 stays although the product itself is gone from this snapshot.
    EXPECT_EQ(db().select<StoredImage>().size(), 1u);

    std::vector<QString> calls;
    // An empty object is a valid snapshot that clears the master data; with no model to write
    // there is no progress call.
    EXPECT_TRUE(repo.saveSnapshot(Json::object(), [&calls](const QString &model, int, int) { calls.push_back(model); })
                    .empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(db().select<MasterRecord>().empty());
    EXPECT_TRUE(db().select<ModelMeta>().empty());
    EXPECT_TRUE(db().select<Product>().empty());
    EXPECT_EQ(db().select<StoredImage>().size(), 1u);
}

TEST_F(MasterDataRepositoryTest, FailingSnapshotLeavesThePreviousMasterDataAndNamesTheModel)
{
    save(fullSnapshot());
    repo.saveImages({{10, QByteArray("png")}}, {});
    const QStringList before = masterData();

    // Placed before the broken model in most cases, so that a partner has been written by the time
    // the failure comes and the rollback has something to undo.
    const Json goodPartners = entry(Json::array({{{"id", 1}, {"name", "New"}}}));
    // The cases are, in order: a repeated id, a text id and a missing id in typed models, a record
    // that is not an object, an entry that is not an object, "data" that is not an array, and a
    // snapshot that is not an object. The last has no model to name, so its model is empty.
    const std::vector<std::pair<const char *, Json>> cases = {
        {"product.product",
         Json{{"res.partner", goodPartners}, {"product.product", entry(Json::array({{{"id", 1}}, {{"id", 1}}}))}}},
        {"product.product",
         Json{{"res.partner", goodPartners}, {"product.product", entry(Json::array({{{"id", "1"}}}))}}},
        {"hr.employee",
         Json{{"res.partner", goodPartners}, {"hr.employee", entry(Json::array({{{"name", "No id"}}}))}}},
        {"res.partner", Json{{"res.partner", entry(Json::array({{{"id", 1}}, 42}))}}},
        {"res.company", Json{{"res.partner", goodPartners}, {"res.company", Json::array({1, 2})}}},
        {"res.company", Json{{"res.partner", goodPartners}, {"res.company", Json{{"data", Json{{"id", 1}}}}}}},
        {"", Json::array({goodPartners})},
    };
    for (const auto &[model, snapshot] : cases) {
        SCOPED_TRACE(snapshot.dump());
        try {
            save(snapshot);
            ADD_FAILURE() << "saved";
        } catch (const MasterDataError &error) {
            EXPECT_EQ(error.model(), model);
            // An empty name is contained in any text, so the check would prove nothing for the
            // last case.
            if (*model) {
                EXPECT_TRUE(QString::fromUtf8(error.what()).contains(model)) << error.what();
            }
        }
        // Summaries and images are part of the comparison too, so a rollback that covered just the
        // records would fail here.
        EXPECT_EQ(masterData(), before);
    }
}

// A product whose "available_in_pos" is false is kept whole but gets no typed row, from a load (in place or moved
// in from the worker) and from a save; switched on again, it comes back.
TEST_F(MasterDataRepositoryTest, ProductTakenOffSaleGetsNoTypedRow)
{
    const auto productIds = [this] {
        std::vector<std::int64_t> ids;
        for (const Product &product : db().select<Product>(Query().orderBy("id")))
            ids.push_back(product.id);
        return ids;
    };
    Json snapshot = fullSnapshot();
    // Index 1 is product 11 and index 2 is product 12. Product 10 has no such member and keeps its
    // typed row, so an absent flag counts as on sale.
    snapshot["product.product"]["data"][1]["available_in_pos"] = false;
    snapshot["product.product"]["data"][2]["available_in_pos"] = true;
    save(snapshot);
    EXPECT_EQ(productIds(), (std::vector<std::int64_t>{10, 12}));
    EXPECT_EQ(records("product.product").size(), 3u);
    // Brings product 11 back as a typed row first, so that the background move has a row to take
    // away instead of finding it already gone.
    save(fullSnapshot());
    test::runTask(repo.saveSnapshotInBackground(snapshot, {}));
    EXPECT_EQ(productIds(), (std::vector<std::int64_t>{10, 12}));

    auto products = db().watch<Product>();
    EmitCounter productChanges(*products);
    repo.upsertRecord("product.product", Json{{"id", 10}, {"name", "Mint tea"}, {"available_in_pos", false}});
    // Taking the typed row away counts as a change to the table, and its watcher hears of it once.
    EXPECT_EQ(productChanges.count, 1);
    EXPECT_EQ(productIds(), (std::vector<std::int64_t>{12}));
    EXPECT_EQ(db().selectSingle<MasterRecord>(Query().eq("model", "product.product").eq("id", 10)).data,
              R"({"id":10,"name":"Mint tea","available_in_pos":false})");
    repo.upsertRecord("product.product", Json{{"id", 10}, {"name", "Mint tea"}, {"available_in_pos", true}});
    EXPECT_EQ(productIds(), (std::vector<std::int64_t>{10, 12}));
}

TEST_F(MasterDataRepositoryTest, UpsertRewritesTheTypedRowAndTellsItsWatchers)
{
    save(fullSnapshot());
    auto tables = db().watch<RestaurantTable>();
    EmitCounter tableChanges(*tables);

    // Tables 5 and 6 have typed rows after the load. The inactive table 5 loses its row and leaves
    // one, while its whole record is rewritten with the new values.
    repo.upsertRecord("restaurant.table", Json{{"id", 5}, {"floor_id", 1}, {"table_number", 12}, {"active", false}});
    EXPECT_EQ(tableChanges.count, 1);
    EXPECT_EQ(tables->value().size(), 1u);
    EXPECT_EQ(db().selectSingle<MasterRecord>(Query().eq("model", "restaurant.table").eq("id", 5)).data,
              R"({"id":5,"floor_id":1,"table_number":12,"active":false})");

    repo.upsertRecord("restaurant.table", Json{{"id", 5}, {"floor_id", 1}, {"table_number", 14}, {"active", true}});
    EXPECT_EQ(single<RestaurantTable>(5).tableNumber, 14);

    // The record replaces the stored one and is not merged with it: the user, pin and barcode it
    // does not mention become null, and the role falls back to "cashier" although "manager" was
    // stored before.
    repo.upsertRecord("hr.employee", Json{{"id", 4}, {"name", "Sara K"}});
    EXPECT_EQ(single<Employee>(4), (Employee{4, "Sara K", std::nullopt, std::nullopt, std::nullopt, "cashier"}));

    // rowText() puts the type's name before the bracket, so the filters pick the typed rows out of
    // the full list.
    const QStringList typedBefore = masterData().filter("Employee(") + masterData().filter("Product(");
    // res.users has no typed table here, so the record is stored whole and the rows of other
    // models stay as they were, in spite of its "role" member.
    repo.upsertRecord("res.users", Json{{"id", 9}, {"role", "manager"}});
    EXPECT_EQ(records("res.users").size(), 1u);
    EXPECT_EQ(masterData().filter("Employee(") + masterData().filter("Product("), typedBefore);

    const QStringList before = masterData();
    // A typed model needs a numeric id, and a record has to be an object even for an untyped
    // model. Both calls fail without leaving a partial write.
    EXPECT_THROW(repo.upsertRecord("hr.employee", Json{{"id", "4"}, {"name", "Text id"}}), MasterDataError);
    EXPECT_THROW(repo.upsertRecord("res.partner", Json::array({1})), MasterDataError);
    EXPECT_EQ(masterData(), before);
}

TEST_F(MasterDataRepositoryTest, RemovedEmployeeLeavesItsWatchersAtOnce)
{
    save(fullSnapshot());
    auto employees = db().watch<Employee>();
    // This local hides the fixture's records() method, which is why the calls below go through
    // this->.
    auto records = db().watch<MasterRecord>(Query().eq("model", "hr.employee"));
    ASSERT_EQ(employees->value().size(), 1u);

    repo.removeRecord("hr.employee", 4);
    EXPECT_TRUE(employees->value().empty());
    EXPECT_TRUE(records->value().empty());
    EXPECT_EQ(this->records("res.partner").size(), 1u);

    // Removing a record that is already gone, or that was not there at all, does nothing and does
    // not throw.
    EXPECT_NO_THROW(repo.removeRecord("hr.employee", 4));
    EXPECT_NO_THROW(repo.removeRecord("res.partner", 999));
    repo.removeRecord("res.partner", 7);
    EXPECT_TRUE(this->records("res.partner").empty());
}

TEST_F(MasterDataRepositoryTest, ImagesAreFetchedOncePerProductWriteDate)
{
    const auto product = [](int id, Json image, Json writeDate) {
        return Json{{"id", id}, {"name", "P"}, {"image_128", std::move(image)}, {"write_date", std::move(writeDate)}};
    };
    // Product 1 has an image and a write date, product 2 an image without a date, and product 3 no
    // image.
    save(Json{
        {"product.product", entry(Json::array({product(1, "img", "2024-01-01 00:00:00"), product(2, "img", nullptr),
                                               product(3, false, "2024-01-01 00:00:00")}))}});
    // Product 3 has no image in the catalogue, so it is not asked for even though its stored
    // picture has no write date to match.
    repo.saveImages({{3, QByteArray("stale")}}, {});

    ImageWriteDates needed = repo.productsNeedingImage();
    std::sort(needed.begin(), needed.end());
    EXPECT_EQ(needed, (ImageWriteDates{{1, "2024-01-01 00:00:00"}, {2, std::nullopt}}));

    // Passing the needed list back stores the dates that were asked for, and an image counts as
    // current while its stored date equals the product's. For product 2 null matches null, so it
    // is not fetched over and over.
    repo.saveImages({{1, QByteArray("one")}, {2, QByteArray("two")}}, needed);
    EXPECT_TRUE(repo.productsNeedingImage().empty());
    EXPECT_EQ(db().selectSingle<StoredImage>(Query().eq("id", 1)).writeDate, "2024-01-01 00:00:00");

    // A new write date in the next load asks for the image again; the stored one stays meanwhile.
    save(Json{
        {"product.product", entry(Json::array({product(1, "img", "2024-02-01 00:00:00"), product(2, "img", nullptr),
                                               product(3, false, "2024-01-01 00:00:00")}))}});
    // Product 1 was stored with the January date and now has a February one. Product 2 still
    // matches with null on both sides.
    EXPECT_EQ(repo.productsNeedingImage(), (ImageWriteDates{{1, "2024-02-01 00:00:00"}}));

    // A large catalogue is looked through a range of products at a time: each product comes once, in id order.
    Json many = Json::array();
    ImageWriteDates expected;
    // The ids run from 1000 to 27997 in steps of three, so a range of ids and a number of products
    // are not the same thing. A product skipped or repeated where two ranges meet would break the
    // equality.
    for (int i = 0; i < 9000; ++i) {
        many.push_back(product(1000 + 3 * i, "img", nullptr));
        expected.emplace_back(1000 + 3 * i, std::nullopt);
    }
    save(Json{{"product.product", entry(std::move(many))}});
    EXPECT_EQ(repo.productsNeedingImage(), expected);

    reopen();
    // Images 1, 2 and 3 outlive the loads that dropped their products, and they are read back here
    // from the reopened store.
    EXPECT_EQ(db().select<StoredImage>().size(), 3u);
    EXPECT_EQ(db().selectSingle<StoredImage>(Query().eq("id", 2)).bytes, QByteArray("two"));
}

// A catalogue whose every name carries its tag, so that a reader can tell which snapshot a row came from.
Json taggedCatalogue(const std::string &tag, int products)
{
    // The tag has to be a single word, because seenCatalogue() takes the part of a name before the
    // first space.
    Json records = Json::array();
    for (int i = 1; i <= products; ++i)
        records.push_back({{"id", i}, {"name", tag + " " + std::to_string(i)}, {"lst_price", 2.5}});
    Json partners = Json::array();
    for (int i = 1; i <= 20; ++i)
        partners.push_back({{"id", i}, {"name", tag + " customer"}});
    return Json{{"product.product", entry(std::move(records))},
                {"res.partner", entry(std::move(partners))},
                {"hr.employee", entry(Json::array({{{"id", 1}, {"name", tag + " cashier"}}}))}};
}

// What a reader sees of the catalogue: "<tag> <products>" when every row comes from one snapshot, else "mixed".
QString seenCatalogue(AppDatabase &db)
{
    // Products and employees are read from their typed tables, and the whole records cover models
    // without one, such as res.partner. A typed row and a whole record that come from different
    // snapshots therefore also give "mixed".
    QSet<QString> tags;
    const auto tagOf = [](const QString &name) { return name.section(QLatin1Char(' '), 0, 0); };
    for (const Product &product : db.select<Product>())
        tags.insert(tagOf(product.displayName));
    for (const Employee &employee : db.select<Employee>())
        tags.insert(tagOf(employee.name));
    for (const MasterRecord &record : db.select<MasterRecord>())
        tags.insert(tagOf(QString::fromStdString(Json::parse(record.data.toStdString())["name"].get<std::string>())));
    // A store without any rows has no tag and also reads as "mixed".
    if (tags.size() != 1)
        return QStringLiteral("mixed");
    return *tags.begin() + QLatin1Char(' ') + QString::number(db.select<Product>().size());
}

// The snapshot written on another thread through a connection of its own, as the loader writes it; the writer
// stops after each model until the reader has looked.
class SnapshotOnAnotherThread {
public:
    // The writer opens its connection inside the thread. After each model the callback signals
    // m_paused and then blocks on m_resume, which holds the transaction open while the test looks.
    // A failure is kept as text, since an exception leaving the thread's function would end the
    // program.
    SnapshotOnAnotherThread(const QString &path, Json snapshot)
        : m_thread([this, path, snapshot = std::move(snapshot)]() mutable {
              try {
                  AppDatabase writer(path);
                  MasterDataRepository(writer).saveSnapshot(std::move(snapshot), [this](const QString &, int, int) {
                      m_paused.release();
                      m_resume.acquire();
                  });
              } catch (const std::exception &failure) {
                  m_failure = failure.what();
              }
              // Set before the last release, so that a test woken in nextModel() sees the end and
              // does not take it for one more model.
              m_finished = true;
              m_paused.release();
          })
    {
    }
    // Waits for the writer to end. The test must have answered each pause with resume() until
    // nextModel() returned false, or the writer would stay blocked and the join would not return.
    ~SnapshotOnAnotherThread() { m_thread.join(); }

    // Waits until the writer has written one more model (inside its transaction), or has ended; false then.
    bool nextModel()
    {
        m_paused.acquire();
        return !m_finished;
    }
    void resume() { m_resume.release(); }
    // Read it after nextModel() has returned false: the text is written before that last signal,
    // which makes it visible to this thread.
    const std::string &failure() const { return m_failure; }

private:
    // The two sides take turns, so neither semaphore is released twice without an acquire in
    // between, which a binary semaphore does not allow.
    std::binary_semaphore m_paused{0};
    std::binary_semaphore m_resume{0};
    std::atomic<bool> m_finished{false};
    std::string m_failure;
    // Declared last because the thread starts as soon as it is constructed and uses the
    // semaphores, the flag and the failure text, which must exist by then.
    std::thread m_thread;
};

TEST_F(MasterDataRepositoryTest, ReadersSeeTheOldSnapshotWholeUntilTheWriterCommitsThenTheNewOne)
{
    struct Case {
        const char *name;
        Json snapshot;
        const char *after;
    };
    Json failing = taggedCatalogue("new", 200);
    // Added after the other three models, so the repeated id stops the writer when their rows are
    // already written in its transaction.
    failing["pos.category"] = entry(Json::array({{{"id", 1}}, {{"id", 1}}}));
    const std::vector<Case> cases = {
        {"replaced", taggedCatalogue("new", 200), "new 200"},
        {"failing in its last model", failing, "old 300"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the old catalogue, as the previous one may have replaced it.
        save(taggedCatalogue("old", 300));
        ASSERT_EQ(seenCatalogue(db()), "old 300");
        SnapshotOnAnotherThread writer(filePath(), c.snapshot);
        int models = 0;
        while (writer.nextModel()) {
            ++models;
            // Inside the writer's open transaction.
            EXPECT_EQ(seenCatalogue(db()), "old 300") << "after model " << models;
            writer.resume();
        }
        // A model is reported once it is written, so the one that fails is missing: the failing
        // snapshot has four models and gives three pauses.
        EXPECT_EQ(models, int(c.snapshot.size()) - (c.after == std::string("old 300") ? 1 : 0));
        EXPECT_EQ(seenCatalogue(db()), c.after);
        // The failed save must have left a message, and the good one none.
        EXPECT_EQ(writer.failure().empty(), c.after == std::string("new 200")) << writer.failure();
    }
}

TEST_F(MasterDataRepositoryTest, ATapWhileTheWriterHoldsTheFileWaitsForItAndIsStored)
{
    save(taggedCatalogue("old", 50));
    // A key outside the master data, so the snapshot does not touch it and the count shows just
    // what the tap did.
    db().setValue("taps", "0");
    SnapshotOnAnotherThread writer(filePath(), taggedCatalogue("new", 60));
    ASSERT_TRUE(writer.nextModel());
    // The writer holds the file's write lock from its first statement until its commit, which comes only after
    // the tap has started.
    std::binary_semaphore tapping{0};
    // This thread will be blocked inside the tap's transaction, so another one has to let the
    // writer go on. Its loop runs until nextModel() returns false, which also leaves the writer
    // finished for its destructor.
    std::thread release([&writer, &tapping] {
        tapping.acquire();
        writer.resume();
        while (writer.nextModel())
            writer.resume();
    });
    // A tap reads and then writes in one transaction; it waits for the writer instead of failing as busy.
    tapping.release();
    EXPECT_NO_THROW(db().transaction([this] {
        const int taps = db().getValue("taps")->toInt();
        db().setValue("taps", QString::number(taps + 1));
    }));
    // Joined before the checks, so that the writer has committed and its failure text can be read.
    release.join();
    EXPECT_EQ(db().getValue("taps"), "1");
    EXPECT_TRUE(writer.failure().empty()) << writer.failure();
    EXPECT_EQ(seenCatalogue(db()), "new 60");
}

TEST_F(MasterDataRepositoryTest, ASnapshotWrittenInTheBackgroundReportsHereAndTellsWatchersAfterItsCommit)
{
    save(taggedCatalogue("old", 30));
    auto products = db().watch<Product>();
    EmitCounter productChanges(*products);
    const auto here = std::this_thread::get_id();

    std::vector<std::tuple<QString, int, int>> reports;
    bool elsewhere = false;
    const auto onProgress = [&](const QString &model, int done, int total) {
        // Once a report has come from another thread the flag stays set, even if later ones come
        // from the right one.
        elsewhere = elsewhere || std::this_thread::get_id() != here;
        // Each report comes while the write goes on: the new rows are not seen yet.
        EXPECT_EQ(products->value().size(), 30u);
        reports.emplace_back(model, done, total);
    };
    // Runs the task to its end on this thread, which is also where the progress reports have to
    // arrive.
    const ModelCounts counts = test::runTask(repo.saveSnapshotInBackground(taggedCatalogue("new", 40), onProgress));
    EXPECT_EQ(counts, (ModelCounts{{"product.product", 40}, {"res.partner", 20}, {"hr.employee", 1}}));
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(reports, (std::vector<std::tuple<QString, int, int>>{
                           {"product.product", 1, 3}, {"res.partner", 2, 3}, {"hr.employee", 3, 3}}));
    EXPECT_EQ(productChanges.count, 1);
    EXPECT_EQ(products->value().size(), 40u);
    EXPECT_EQ(seenCatalogue(db()), "new 40");
    // The prepared rows take their load time from this repository's clock, not from one of their
    // own.
    EXPECT_EQ(db().select<ModelMeta>().front().loadedAt, DateTime::local(kLoadTime));

    Json failing = taggedCatalogue("bad", 10);
    // The tenth product gets a text id, which a typed model refuses. The failure reaches the
    // caller as the same error type that a direct save throws.
    failing["product.product"]["data"][9]["id"] = "ten";
    EXPECT_THROW(test::runTask(repo.saveSnapshotInBackground(failing, {})), MasterDataError);
    // A load that failed changed nothing, so the watchers are not told again.
    EXPECT_EQ(productChanges.count, 1);
    EXPECT_EQ(seenCatalogue(db()), "new 40");

    ImageWriteDates needed = test::runTask(repo.productsNeedingImageInBackground());
    // Both routes must name the same products in the same order.
    EXPECT_EQ(needed, repo.productsNeedingImage());

    // Pictures are written the same way: stored whole once the task ends, and their watchers told.
    auto images = db().watch<StoredImage>();
    EmitCounter imageChanges(*images);
    test::runTask(repo.saveImagesInBackground({{3, QByteArray("png-3")}, {4, QByteArray("png-4")}},
                                              {{3, QStringLiteral("2024-03-01 10:00:00")}, {4, std::nullopt}}));
    // Two images written in one task give one notice, because it comes after the commit.
    EXPECT_EQ(imageChanges.count, 1);
    ASSERT_EQ(images->value().size(), 2u);
    EXPECT_EQ(images->value()[0].bytes, QByteArray("png-3"));
    EXPECT_EQ(images->value()[0].writeDate, QStringLiteral("2024-03-01 10:00:00"));
}

TEST_F(MasterDataRepositoryTest, ABackgroundSnapshotMakesItsRowsWithoutTheStoreAndMovesThemInOneTransaction)
{
    save(taggedCatalogue("old", 30));
    // Another connection holds the store's write lock, as a tap does, while the snapshot's rows are made: every
    // model is made and reported without waiting for it, and only the move into the store waits.
    AppDatabase tap(filePath());
    // In SQLite this takes the write lock at once, without any write, while other connections can
    // still read.
    tap.rawStatement("BEGIN IMMEDIATE;");
    int reports = 0;
    QCoro::Task<ModelCounts> saving =
        repo.saveSnapshotInBackground(taggedCatalogue("new", 40), [&](const QString &, int, int) { ++reports; });
    // Three models are reported while the lock is still held, which shows that making the rows
    // needs no write to this store. The catalogue seen is still the old one.
    ASSERT_TRUE(test::waitUntil([&] { return reports == 3; }));
    EXPECT_EQ(seenCatalogue(db()), "old 30");
    tap.rawStatement("COMMIT;");
    test::runTask(std::move(saving));
    EXPECT_EQ(seenCatalogue(db()), "new 40");

    // Over a catalogue, a move writes only what went, changed or is new; the store ends with the rows a whole
    // replacement gives.
    Json changed = fullSnapshot();
    // The edits cover the kinds of difference a move can meet: a value turned null, a number
    // changed, product 12 gone and 13 new, a table archived so that its typed row goes while its
    // whole record stays, a changed parent, a change in an untyped model, and a whole model
    // missing.
    changed["product.product"]["data"][0]["barcode"] = nullptr;
    changed["product.product"]["data"][1]["lst_price"] = 6.5;
    changed["product.product"]["data"][2] = {{"id", 13}, {"name", "Juice"}, {"barcode", "628200"}};
    changed["restaurant.table"]["data"][1]["active"] = false;
    changed["pos.category"]["data"][0]["parent_id"] = Json::array({2, "Tea"});
    changed["res.partner"]["data"][0]["name"] = "Amal B.";
    changed.erase("hr.employee");
    // The direct save gives the expected rows. The store is then put back to the full snapshot, so
    // that the move starts from real differences and not from its own result. The empty snapshot
    // checks that a move can clear everything too.
    for (const Json &next : {changed, Json::object()}) {
        SCOPED_TRACE(next.dump());
        const ModelCounts counts = save(next);
        const QStringList replaced = masterData();
        save(fullSnapshot());
        EXPECT_EQ(test::runTask(repo.saveSnapshotInBackground(next, {})), counts);
        EXPECT_EQ(masterData(), replaced);
    }
    save(taggedCatalogue("new", 40));

    // A move that fails in its last table leaves every table as it was, and the store free for the next one.
    for (const char *write : {"INSERT", "UPDATE"}) {
        db().rawStatement(QStringLiteral("CREATE TRIGGER refused_%1 BEFORE %1 ON employees BEGIN SELECT "
                                         "RAISE(ABORT, 'refused'); END;")
                              .arg(QLatin1String(write)));
    }
    // The records themselves are fine and the store refuses the write, so the error is a
    // StoreException and not a MasterDataError.
    EXPECT_THROW(test::runTask(repo.saveSnapshotInBackground(taggedCatalogue("failed", 50), {})), StoreException);
    EXPECT_EQ(seenCatalogue(db()), "new 40");
    // Both triggers have to go before the next load, which writes the employee again.
    db().rawStatement("DROP TRIGGER refused_INSERT;");
    db().rawStatement("DROP TRIGGER refused_UPDATE;");
    test::runTask(repo.saveSnapshotInBackground(taggedCatalogue("next", 20), {}));
    EXPECT_EQ(seenCatalogue(db()), "next 20");
}

TEST_F(MasterDataRepositoryTest, AMovePlannedBeforeTheLockWritesWhatAPlainSaveWritesUnlessMasterDataWasWrittenMeanwhile)
{
    // More products than one read of the plan takes, ids far apart and below zero; one in seven repriced, one gone,
    // one new.
    const auto catalogue = [](bool reload) {
        Json snapshot = taggedCatalogue("cat", 5000);
        Json &products = snapshot["product.product"]["data"];
        for (size_t i = 0; i < products.size(); ++i) {
            // Ids run from -2000000 for the first product to 4997014997 for the last, beyond 32
            // bits. A plan that reads by id must neither start at zero nor assume close ids.
            products[i]["id"] = std::int64_t(i) * 1000003 - 2000000;
            if (reload && i % 7 == 0)
                products[i]["lst_price"] = 3.5;
        }
        if (reload) {
            // Removed after the loop, so that repricing still goes by the original positions. The
            // product at index 10 is not among the repriced ones, as 10 is not a multiple of 7.
            products.erase(products.begin() + 10);
            products.push_back({{"id", 9000000000}, {"name", "cat new"}});
        }
        return snapshot;
    };
    const Json before = catalogue(false);
    const Json after = catalogue(true);
    // Saved directly once, to get the rows that a move must end with in each case below.
    save(after);
    const QStringList replaced = masterData();
    // Index 1 is not repriced and comes before the removed product, so this product is the same in
    // both catalogues and a plan has nothing to write for it. If it is edited or removed after the
    // plan, following the old plan would leave that change in place.
    const std::int64_t untouched = after["product.product"]["data"][1]["id"];

    struct Case {
        const char *name;
        bool planned;
        std::function<void()> meanwhile;
    };
    // The plan is optional: commit() without it must give the same rows. In the last two cases
    // commit() must not rely on a plan made before the other write.
    const std::vector<Case> cases = {
        {"planned", true, [] {}},
        {"not planned", false, [] {}},
        {"a record written after the plan", true,
         [&] {
             repo.upsertRecord("product.product", {{"id", untouched}, {"name", "cat edited"}});
         }},
        {"a record removed after the plan", true, [&] { repo.removeRecord("product.product", untouched); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        save(before);
        AppDatabase prepared{QString()};
        // Fills a separate store with the new snapshot, using the fixture's clock so that the load
        // times match the expected rows. The move then carries these rows into the main store.
        MasterDataRepository(prepared, [] { return DateTime::local(kLoadTime); }).saveSnapshot(after, {});
        SnapshotMove move(prepared, filePath(), MasterDataRepository::replacedTables());
        if (c.planned)
            move.plan();
        // Runs between the plan and the commit, the gap in which another write could slip in.
        c.meanwhile();
        move.commit();
        EXPECT_EQ(masterData(), replaced);
    }
}

// The snapshot as the till receives it: decoded from the answer's text with its records held apart. A spaced-out
// text, its non-ASCII characters escaped, is stored as the compact one.
MasterSnapshot received(const Json &snapshot, bool spaced = false)
{
    HeldRecords held;
    // The snapshot is wrapped in an outer "data" member, as an answer carries it, and unwrapped
    // again below.
    const Json answerValue = Json{{"data", snapshot}};
    std::optional<Json> answer = parseLoadAnswer(
        spaced ? QByteArray::fromStdString(answerValue.dump(2, ' ', true)) : toJsonBytes(answerValue), held);
    // The decoded part no longer contains the records, so both halves have to travel together in
    // the MasterSnapshot.
    return MasterSnapshot{std::move((*answer)["data"]), std::move(held)};
}

TEST_F(MasterDataRepositoryTest, ASnapshotWithItsRecordsHeldApartIsStoredAsTheDecodedOne)
{
    Json large = taggedCatalogue("large", 9000); // more than one part of a model
    // Counted but not stored, as in a decoded save; the counts compared below include it.
    large["res.partner"]["data"].push_back({{"id", false}, {"name", "no id"}});
    // The name holds accented and Arabic letters, which the spaced form sends as escapes. The
    // stored text must come out the same as from the compact form.
    large["res.partner"]["data"].push_back(
        {{"id", 99999}, {"name", "Caf\u00e9 \u0642\u0647\u0648\u0629"}, {"limit", 2.50}});
    for (const Json &snapshot : {fullSnapshot(), large}) {
        save(snapshot);
        const QStringList decoded = masterData();
        for (const bool spaced : {false, true}) {
            // Clears the store first, so that the rows compared next can come from this save alone
            // and not from the decoded one.
            save(Json::object());
            const ModelCounts counts = repo.saveSnapshot(received(snapshot, spaced), {});
            EXPECT_EQ(masterData(), decoded);
            EXPECT_EQ(counts, save(snapshot));
        }
    }

    const QStringList before = masterData();
    const Json goodPartners = entry(Json::array({{{"id", 1}, {"name", "New"}}}));
    // The records are a repeated id, a text id after a good one, a record that is no object, and
    // "data" that is no array. They are broken in ways that must be noticed without the decoded
    // tree as well.
    for (const Json &failing : {
             Json{{"res.partner", goodPartners}, {"product.product", entry(Json::array({{{"id", 1}}, {{"id", 1}}}))}},
             Json{{"res.partner", goodPartners}, {"product.product", entry(Json::array({{{"id", 1}}, {{"id", "2"}}}))}},
             Json{{"res.partner", entry(Json::array({{{"id", 1}}, 42}))}},
             Json{{"res.partner", goodPartners}, {"res.company", Json{{"data", Json{{"id", 1}}}}}},
         }) {
        SCOPED_TRACE(failing.dump());
        std::string expected;
        try {
            save(failing);
        } catch (const MasterDataError &error) {
            expected = error.what();
        }
        // Had the decoded save gone through, there would be no message to compare with, so the
        // test stops here.
        ASSERT_FALSE(expected.empty());
        try {
            repo.saveSnapshot(received(failing), {});
            ADD_FAILURE() << "saved";
        } catch (const MasterDataError &error) {
            // The message has to be the same word for word, so a user sees no difference between
            // the two routes.
            EXPECT_EQ(error.what(), expected);
        }
        EXPECT_EQ(masterData(), before);
    }
}

// A catalogue of several kinds with more than 1,024 records in each large model, so that each is made in slices.
Json slicedCatalogue(const std::string &tag, int products)
{
    // Extends the tagged catalogue, whose 20 partners and one employee alone would not be sliced.
    // The caller has to ask for more than 1,024 products to have those sliced too. Categories are
    // added last and their names begin with the tag, as seenCatalogue() reads them from the whole
    // records.
    Json snapshot = taggedCatalogue(tag, products);
    Json categories = Json::array();
    for (int i = 1; i <= 1100; ++i)
        categories.push_back({{"id", i}, {"name", tag + " category"}, {"sequence", i}});
    snapshot["pos.category"] = entry(std::move(categories));
    Json &partners = snapshot["res.partner"]["data"];
    for (int i = 21; i <= 1100; ++i)
        partners.push_back({{"id", i}, {"name", tag + " customer"}});
    return snapshot;
}

// The shared thread pool limited to a number of threads, as a till of one or two cores has it, for as long as it
// lives.
class SharedPoolLimit {
public:
    // The limit applies to the whole process, so the former value is remembered and put back when
    // the object goes.
    explicit SharedPoolLimit(int threads) : m_before(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    }
    ~SharedPoolLimit() { lift(); }
    // May be called early and again by the destructor, as it sets the same value both times.
    void lift() { QThreadPool::globalInstance()->setMaxThreadCount(m_before); }

private:
    int m_before;
};

// The outcome of one load: counts on success, a message on failure. done is set in both cases, so
// it tells that the load ended and not that it worked.
struct LoadEnd {
    bool done = false;
    std::optional<ModelCounts> counts;
    std::string failure;
};

// Takes its parameters by value, so the coroutine keeps the task and the shared outcome alive
// while it is suspended. Exceptions are stored instead of thrown, so one failing load does not
// keep the others from being awaited.
QCoro::Task<> untilEnd(QCoro::Task<ModelCounts> load, std::shared_ptr<LoadEnd> end)
{
    try {
        end->counts = co_await std::move(load);
    } catch (const std::exception &failure) {
        end->failure = failure.what();
    }
    // Set last, because the waiting side looks at this flag alone before it reads the rest.
    end->done = true;
}

// Runs loads started together to their ends. One that has not ended within a minute (a thread waiting for work
// queued behind it) fails the test; the pool then gets its threads back, so that it can end before the store goes.
std::vector<LoadEnd> runTogether(SharedPoolLimit &limit, std::vector<QCoro::Task<ModelCounts>> loads)
{
    // Shared between this function and the drivers, so that an outcome stays valid for a load that
    // ends late.
    std::vector<std::shared_ptr<LoadEnd>> ends;
    std::vector<QCoro::Task<>> drivers;
    for (QCoro::Task<ModelCounts> &load : loads) {
        ends.push_back(std::make_shared<LoadEnd>());
        drivers.push_back(untilEnd(std::move(load), ends.back()));
    }
    const auto allDone = [&ends] {
        return std::all_of(ends.begin(), ends.end(), [](const auto &end) { return end->done; });
    };
    if (!test::waitUntil(allDone, std::chrono::seconds(60))) {
        ADD_FAILURE() << "the loads did not end on the limited pool";
        // With its threads back the pool can run the queued work that a stuck load waits for. The
        // second wait then lets the loads finish, because they still use the store.
        limit.lift();
        EXPECT_TRUE(test::waitUntil(allDone, std::chrono::seconds(60)));
    }
    std::vector<LoadEnd> result;
    for (const auto &end : ends)
        result.push_back(*end);
    return result;
}

TEST_F(MasterDataRepositoryTest, ALargeLoadEndsWithTheSharedPoolOnOneThread)
{
    save(taggedCatalogue("old", 30));
    const ModelCounts expected = {
        {"product.product", 3000}, {"res.partner", 1100}, {"hr.employee", 1}, {"pos.category", 1100}};
    // One thread is the hardest case: a load that occupied it while waiting for its own slices in
    // the same pool would not end.
    SharedPoolLimit limit(1);
    // Decoded whole, then as received with the records held apart, as the loader has them; then one that fails in
    // its last model and leaves the last catalogue.
    Json failing = slicedCatalogue("failed", 3000);
    // The last category takes id 1, which the first one already has, so the load fails late, in
    // the model that comes last.
    failing["pos.category"]["data"][1099]["id"] = 1;
    std::vector<QCoro::Task<ModelCounts>> loads;
    loads.push_back(repo.saveSnapshotInBackground(slicedCatalogue("whole", 3000), {}));
    std::vector<LoadEnd> ends = runTogether(limit, std::move(loads));
    EXPECT_EQ(ends.at(0).counts, expected) << ends.at(0).failure;
    EXPECT_EQ(seenCatalogue(db()), "whole 3000");

    // The vector was moved from, and clear() gives it a known empty state before it is used again.
    loads.clear();
    loads.push_back(repo.saveSnapshotInBackground(received(slicedCatalogue("held", 3000)), {}));
    ends = runTogether(limit, std::move(loads));
    EXPECT_EQ(ends.at(0).counts, expected) << ends.at(0).failure;
    EXPECT_EQ(seenCatalogue(db()), "held 3000");

    loads.clear();
    loads.push_back(repo.saveSnapshotInBackground(received(failing), {}));
    ends = runTogether(limit, std::move(loads));
    EXPECT_FALSE(ends.at(0).counts);
    // The message must name the failing model, also when the failure comes from a slice made on a
    // pool thread.
    EXPECT_NE(ends.at(0).failure.find("pos.category"), std::string::npos) << ends.at(0).failure;
    EXPECT_EQ(seenCatalogue(db()), "held 3000");
}

TEST_F(MasterDataRepositoryTest, TwoLoadsStartedTogetherEndWithTheSharedPoolOnTwoThreadsAndLeaveOneWholeCatalogue)
{
    save(taggedCatalogue("old", 30));
    SharedPoolLimit limit(2);
    // As the loader screen's load and a reload the back office orders meanwhile start them, the second one over
    // a repository of its own.
    MasterDataRepository reloads(db(), [] { return DateTime::local(kLoadTime); });
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        // The round's number is part of the tag, so a catalogue left over from an earlier round
        // cannot pass for this one's. The sizes 2000 and 1500 differ as well.
        const std::string first = "first" + std::to_string(round);
        const std::string second = "second" + std::to_string(round);
        std::vector<QCoro::Task<ModelCounts>> loads;
        loads.push_back(repo.saveSnapshotInBackground(received(slicedCatalogue(first, 2000)), {}));
        loads.push_back(reloads.saveSnapshotInBackground(received(slicedCatalogue(second, 1500)), {}));
        const std::vector<LoadEnd> ends = runTogether(limit, std::move(loads));
        for (const LoadEnd &end : ends)
            EXPECT_TRUE(end.counts) << end.failure;
        const QString seen = seenCatalogue(db());
        // Either load may be the last to commit, so both results are right. Rows of both together
        // would read as "mixed" and fail.
        EXPECT_TRUE(seen == QString::fromStdString(first + " 2000") || seen == QString::fromStdString(second + " 1500"))
            << seen.toStdString();
        // Stops after a failed round, since each further one might wait out the time limits in
        // runTogether() again.
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST(RowCells, AValuePastTheLastColumnIsRefusedAndTheNextRowKeepsItsCell)
{
    // Two rows of two columns, filled with -1 so that an unwanted write shows.
    std::vector<Cell> cells(4, Cell(std::int64_t(-1)));
    RowCells first(&cells[0], 2);
    // An empty optional fills its column with null, so the row is complete with two values and has
    // no cells left.
    first.add(std::int64_t(1)).add(std::optional<double>());
    EXPECT_EQ(first.left(), 0u);
    EXPECT_THROW(first.add(std::string_view("extra")), std::logic_error);
    EXPECT_EQ(cells[1], Cell(std::monostate{}));
    EXPECT_EQ(cells[2], Cell(std::int64_t(-1))); // the next row's first cell is untouched
}

} // namespace
} // namespace zarvo
