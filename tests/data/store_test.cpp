/*
 * Exercises the table layer and the store file on a real SQLite database. Gadget and Tally are
 * declared here and created with their own createSql(), so the SQL, row mapping, record checks,
 * queries and transactions can be tried on known columns. The watcher tests then follow a write
 * through its commit, the recomputation of the values it concerns and their change signals,
 * counting runs and signals on the way. The last tests open store files directly and provoke
 * failures such as missing folders, locks and full disks, to check which StoreException comes out
 * and what is left stored.
 */
#include "data/app_database.h"
#include "store_fixture.h"
#include "support/small_disk.h"
#include "support/store_history.h"

#include "data/sales_tables.h"
#include "data/schema.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"

#include <sqlite3.h>

#include <SQLiteCpp/Database.h>

#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace zarvo {
namespace {

using test::EmitCounter;
using test::StoreTest;

// A table of every column type, declared only here, to exercise the machinery.
struct GadgetsCompanion;
// The row as it is read: plain members for NOT NULL columns, std::optional for the columns that
// may be null.
struct Gadget {
    QString code;
    std::int64_t bin = 0;
    bool active = true;
    double price = 0;
    std::optional<DateTime> seenAt;
    std::optional<QByteArray> picture;

    static const Table<Gadget, GadgetsCompanion> &table();
    bool operator==(const Gadget &) const = default;
};
// The record as it is written. An absent Value keeps its column out of the write, while a present
// Value holding nullopt writes a null, so the nullable columns need both layers.
struct GadgetsCompanion {
    using Row = Gadget;
    Value<QString> code;
    Value<std::int64_t> bin;
    Value<bool> active;
    Value<double> price;
    Value<std::optional<DateTime>> seenAt;
    Value<std::optional<QByteArray>> picture;
    // Not in the column list of Gadget::table(), yet found by hasRowidField() and printed by
    // companionText().
    Value<std::int64_t> rowid;
    bool operator==(const GadgetsCompanion &) const = default;
};

const Table<Gadget, GadgetsCompanion> &Gadget::table()
{
    using C = GadgetsCompanion;
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The order of this list is the order of the columns in createSql(), of the texts and of
    // reported failures. The key is the pair of code and bin, so two gadgets may share a code if
    // their bins differ.
    static const Table<Gadget, C> table(QStringLiteral("gadgets"), QStringLiteral("Gadget"),
                                        QStringLiteral("GadgetsCompanion"),
                                        {
                                            column("code", &Gadget::code, &C::code),
                                            column("bin", &Gadget::bin, &C::bin),
                                            column("active", &Gadget::active, &C::active, withDefault(true)),
                                            column("price", &Gadget::price, &C::price, withDefault(0.0)),
                                            column("seen_at", &Gadget::seenAt, &C::seenAt),
                                            column("picture", &Gadget::picture, &C::picture),
                                        },
                                        {QStringLiteral("code"), QStringLiteral("bin")});
    return table;
}

// Tables whose every column has a default, so a record with no fields present is a whole row.
template <int N> struct TalliesCompanion;
// N picks the table: 1 gives tallies_a and any other number tallies_b. Both instantiations carry
// the same row and record names, so those names alone cannot tell the two tables apart.
template <int N> struct Tally {
    std::int64_t id = 0;
    std::int64_t count = 0;

    static const Table<Tally, TalliesCompanion<N>> &table()
    {
        using C = TalliesCompanion<N>;
        // The static lives inside a template, so each N gets a Table object of its own.
        static const Table<Tally, C> table(N == 1 ? QStringLiteral("tallies_a") : QStringLiteral("tallies_b"),
                                           QStringLiteral("Tally"), QStringLiteral("TalliesCompanion"),
                                           {
                                               column("id", &Tally::id, &C::id),
                                               column("count", &Tally::count, &C::count, withDefault(0)),
                                           },
                                           {QStringLiteral("id")});
        return table;
    }
    bool operator==(const Tally &) const = default;
};
template <int N> struct TalliesCompanion {
    using Row = Tally<N>;
    // May stay absent although it has no declared default: SQLite numbers a lone INTEGER primary
    // key by itself.
    Value<std::int64_t> id;
    Value<std::int64_t> count;
    bool operator==(const TalliesCompanion &) const = default;
};

// Creates the gadgets table in the fresh store before each test; key_values is already there from
// the store itself.
class TableMachinery : public StoreTest {
protected:
    void SetUp() override { db().rawStatement(Gadget::table().createSql()); }
};

TEST_F(TableMachinery, CreateStatementsFollowTheDeclaration)
{
    EXPECT_EQ(KeyValue::table().createSql(),
              QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "key_values" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, )"
                             R"(PRIMARY KEY ("key"));)"));
    // A bool becomes an INTEGER limited to 0 and 1 by a CHECK, a DateTime becomes TEXT, and only
    // the std::optional members give columns that accept NULL.
    EXPECT_EQ(Gadget::table().createSql(),
              QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "gadgets" ("code" TEXT NOT NULL, "bin" INTEGER NOT NULL, )"
                             R"("active" INTEGER NOT NULL DEFAULT 1 CHECK ("active" IN (0, 1)), )"
                             R"("price" REAL NOT NULL DEFAULT 0.0, "seen_at" TEXT NULL, "picture" BLOB NULL, )"
                             R"(PRIMARY KEY ("code", "bin"));)"));
    EXPECT_EQ(ServerProfile::table().addColumnSql(QStringLiteral("device_id")),
              QStringLiteral(R"(ALTER TABLE "server_profiles" ADD COLUMN "device_id" INTEGER NULL;)"));
    // A quote inside a text default has to be doubled in SQL, or it would end the literal early.
    EXPECT_EQ(withDefault("it's").defaultSql, QStringLiteral("'it''s'"));
    EXPECT_TRUE(Gadget::table().hasRowidField());
    EXPECT_FALSE(ServerProfile::table().hasRowidField());
}

TEST_F(TableMachinery, RowsRoundTripEveryTypeAndCompareByValue)
{
    // Each field differs from its member's default, so a column lost on the way would show. The
    // bytes 0x01 and 0xff are not valid UTF-8, so the picture would not survive being handled as
    // text.
    GadgetsCompanion record{.code = QStringLiteral("a"),
                            .bin = 7,
                            .active = false,
                            .price = 2.5,
                            .seenAt = std::optional(DateTime::utc(1709291109250000)),
                            .picture = std::optional(QByteArray("\x01\xff", 2))};
    db().insert(record);
    const Gadget read = db().selectSingle<Gadget>();
    const Gadget again = db().selectSingle<Gadget>();
    EXPECT_EQ(read, again);
    // Equal rows must hash alike, and the next check shows that the two pictures lie in separate
    // buffers: equality comes from the contents, not from a shared pointer.
    EXPECT_EQ(qHash(read), qHash(again));
    EXPECT_EQ(read.picture->constData() == again.picture->constData(), false) << "distinct byte arrays";
    EXPECT_FALSE(read.active);
    // The time counts microseconds since 1970: 1709291109250000 is 11:05:09.250 on 1 March 2024 in
    // UTC, marked by the Z. The byte 0xff prints as 255, so bytes are shown unsigned.
    EXPECT_EQ(rowText(read), QStringLiteral("Gadget(code: a, bin: 7, active: false, price: 2.5, "
                                            "seenAt: 2024-03-01 11:05:09.250Z, picture: [1, 255])"));
    // The text of a record tells present values from absent ones, which a row has no need of.
    EXPECT_EQ(companionText(GadgetsCompanion{.code = QStringLiteral("a")}),
              QStringLiteral("GadgetsCompanion(code: Value(a), bin: Value.absent(), active: Value.absent(), "
                             "price: Value.absent(), seenAt: Value.absent(), picture: Value.absent(), "
                             "rowid: Value.absent())"));
    EXPECT_EQ(rowText(KeyValue{QStringLiteral("pos.mode"), QStringLiteral("retail")}),
              QStringLiteral("KeyValue(key: pos.mode, value: retail)"));
}

TEST_F(TableMachinery, BooleansAreCheckedAndReadAsNonZero)
{
    // Raw SQL goes past the C++ bool, so it is the CHECK in the table that refuses the 2.
    EXPECT_THROW(db().rawStatement(QStringLiteral("INSERT INTO gadgets (code, bin, active) VALUES ('x', 1, 2)")),
                 StoreException);
    db().rawStatement(QStringLiteral("INSERT INTO gadgets (code, bin, active) VALUES ('x', 1, 1), ('y', 1, 0)"));
    const auto rows = db().select<Gadget>(Query().orderBy(QStringLiteral("code")));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].active);
    EXPECT_FALSE(rows[1].active);
    // The statement left price out, so this 0.0 is the column's default from the CREATE statement.
    EXPECT_EQ(rows[0].price, 0.0);
}

TEST_F(TableMachinery, ARowMissingANonNullColumnFailsTheMapping)
{
    // The row is made up by the SELECT itself, because the table would not store a NULL in bin.
    // Mapping it throws instead of passing off the NULL as 0.
    const auto rows = db().rawSelect(QStringLiteral("SELECT 'x' AS code, NULL AS bin, 1 AS active, 0.0 AS price, "
                                                    "NULL AS seen_at, NULL AS picture"));
    EXPECT_THROW(Gadget::table().map(rows.at(0)), DataError);
    // With the prefix g the mapping looks for g.bin instead of bin, so a join can carry the
    // columns of several tables in one row without their names clashing.
    const auto joined =
        db().rawSelect(QStringLiteral("SELECT 'x' AS \"g.code\", 4 AS \"g.bin\", 1 AS \"g.active\", "
                                      "1.5 AS \"g.price\", NULL AS \"g.seen_at\", NULL AS \"g.picture\""));
    EXPECT_EQ(Gadget::table().map(joined.at(0), QStringLiteral("g")).bin, 4);
}

TEST_F(TableMachinery, IntegrityFailuresNameEachFieldAndWriteNothing)
{
    try {
        // Only code and bin are missing for good: active is present, price has a default and the
        // other two may be null. The failures come in the order of the columns.
        db().insert(GadgetsCompanion{.active = true});
        FAIL() << "no error";
    } catch (const DataError &error) {
        const std::vector<DataError::Failure> expected = {
            {QStringLiteral("code"), DataError::Reason::RequiredButAbsent},
            {QStringLiteral("bin"), DataError::Reason::RequiredButAbsent}};
        EXPECT_EQ(error.failures(), expected);
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("GadgetsCompanion(")));
    }
    try {
        // This complete row is the one that the counts below must find; the insert after it has no
        // value and must add nothing.
        db().setValue(QStringLiteral("k"), QStringLiteral("v"));
        db().insert(KeyValuesCompanion{.key = QStringLiteral("pos.mode")});
        FAIL() << "no error";
    } catch (const DataError &error) {
        ASSERT_EQ(error.failures().size(), 1u);
        EXPECT_EQ(error.failures()[0].field, QStringLiteral("value"));
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("value: required but not present")));
    }
    EXPECT_EQ(db().select<KeyValue>().size(), 1u);

    // In a batch, one bad record keeps the good ones out too.
    EXPECT_THROW(db().batch([](Batch &batch) {
        batch.insert(KeyValuesCompanion::insert(QStringLiteral("a"), QStringLiteral("1")));
        batch.insert(KeyValuesCompanion{.key = QStringLiteral("b")});
    }),
                 DataError);
    EXPECT_EQ(db().select<KeyValue>().size(), 1u);
}

TEST_F(TableMachinery, UpdatesAndUpsertsWriteOnlyPresentColumns)
{
    db().insert(GadgetsCompanion{.code = QStringLiteral("a"), .bin = 1, .price = 3.0});
    db().insert(GadgetsCompanion{.code = QStringLiteral("b"), .bin = 1, .price = 4.0});

    EXPECT_EQ(db().update(GadgetsCompanion{.active = false}, Query().eq(QStringLiteral("code"), "a")), 1);
    // The empty query matches both gadgets, but the record has nothing to set, so no row is
    // counted as changed.
    EXPECT_EQ(db().update(GadgetsCompanion{}, Query()), 0);
    // The row b in bin 1 exists, so only seen_at is written and the price of 4.0 stays. Without a
    // conflict the upsert would have inserted a row with the default price.
    db().upsert(GadgetsCompanion{.code = QStringLiteral("b"), .bin = 1, .seenAt = std::optional(DateTime::utc(0))});

    const auto rows = db().select<Gadget>(Query().orderBy(QStringLiteral("code")));
    EXPECT_FALSE(rows[0].active);
    EXPECT_EQ(rows[0].price, 3.0);
    EXPECT_TRUE(rows[1].active);
    EXPECT_EQ(rows[1].price, 4.0);
    EXPECT_EQ(rows[1].seenAt, DateTime::utc(0));

    // Insert-or-replace puts a whole new row in place; a plain insert of the same key fails.
    db().insertOrReplace(GadgetsCompanion{.code = QStringLiteral("b"), .bin = 1});
    // The replacement left seenAt absent, so the time set by the upsert is gone: unlike an upsert,
    // a replace keeps nothing of the old row.
    EXPECT_EQ(db().selectSingle<Gadget>(Query().eq(QStringLiteral("code"), "b")).seenAt, std::nullopt);
    EXPECT_THROW(db().insert(GadgetsCompanion{.code = QStringLiteral("b"), .bin = 1}), StoreException);
}

TEST_F(TableMachinery, FiltersOrderingAndLimit)
{
    // Gives g1 to g5 in bins 1 to 5. The odd ones are seen at 1, 3 and 5 seconds after the epoch;
    // g2 and g4 have a null there.
    for (int bin = 1; bin <= 5; ++bin) {
        db().insert(GadgetsCompanion{.code = QStringLiteral("g%1").arg(bin),
                                     .bin = bin,
                                     .seenAt = bin % 2 ? std::optional(DateTime::utc(bin * 1000000LL))
                                                       : std::optional<DateTime>()});
    }
    // Joins the codes in the order the rows came, so one comparison covers both which rows matched
    // and how they were sorted.
    auto codes = [this](const Query &query) {
        QStringList result;
        for (const Gadget &row : db().select<Gadget>(query))
            result << row.code;
        return result.join(QLatin1Char(','));
    };
    // The second argument of orderBy asks for descending order. Bin 9 matches no row and does no
    // harm in the list.
    EXPECT_EQ(codes(Query().in(QStringLiteral("bin"), std::vector<int>{2, 4, 9}).orderBy(QStringLiteral("bin"), true)),
              QStringLiteral("g4,g2"));
    // Conditions are joined with AND: notIn leaves g3, g4 and g5, and of these only g4 was never
    // seen.
    EXPECT_EQ(codes(Query().notIn(QStringLiteral("bin"), std::vector<int>{1, 2}).isNull(QStringLiteral("seen_at"))),
              QStringLiteral("g4"));
    // The bound itself is included, so g3 at exactly 3 seconds is found. g4 drops out because a
    // comparison with NULL is not true in SQL.
    EXPECT_EQ(codes(Query().ge(QStringLiteral("seen_at"), DateTime::utc(3000000)).orderBy(QStringLiteral("bin"))),
              QStringLiteral("g3,g5"));
    // The limit applies after filtering and sorting: g1, g3 and g5 qualify and the first two are
    // kept.
    EXPECT_EQ(codes(Query().isNotNull(QStringLiteral("seen_at")).orderBy(QStringLiteral("bin")).limit(2)),
              QStringLiteral("g1,g3"));
    // An empty list matches no row; it neither drops the condition nor fails.
    EXPECT_EQ(codes(Query().in(QStringLiteral("bin"), std::vector<int>{})), QString());
    // Takes g1 and g2 away and leaves three rows, which is too many for selectSingle and
    // selectOptional alike. Zero rows, as for bin 1 further down, is a normal result for
    // selectOptional.
    EXPECT_EQ(db().remove<Gadget>(Query().lt(QStringLiteral("bin"), 3)), 2);
    EXPECT_THROW(db().selectSingle<Gadget>(), std::runtime_error);
    EXPECT_THROW(db().selectOptional<Gadget>(), std::runtime_error);
    EXPECT_EQ(db().selectOptional<Gadget>(Query().eq(QStringLiteral("bin"), 1)), std::nullopt);
}

TEST_F(TableMachinery, NamesComeOnlyFromDeclarationsAndValuesAreBound)
{
    // The quote would end an SQL literal if this text were pasted into a statement. Bound as key
    // and as value, it comes back unchanged.
    const QString hostile = QStringLiteral("x'); DROP TABLE key_values; --");
    db().setValue(hostile, hostile);
    EXPECT_EQ(db().getValue(hostile), hostile);
    // A column name cannot be bound like a value, so a name that key_values does not declare is
    // refused.
    EXPECT_THROW(db().select<KeyValue>(Query().eq(QStringLiteral("key\" OR 1=1 --"), 1)), std::invalid_argument);
    // One placeholder and no value: SQLite itself would quietly read the unbound parameter as
    // NULL, so the mismatch is raised as an error.
    EXPECT_THROW(db().rawSelect(QStringLiteral("SELECT ?"), {}), std::invalid_argument);
    EXPECT_EQ(
        db().rawSelect(QStringLiteral("SELECT ? AS v"), {SqlValue(hostile)}).at(0).read<QString>(QStringLiteral("v")),
        hostile);
}

TEST_F(TableMachinery, WatchersHearOfWritesThatChangedRows)
{
    auto live = db().watch<KeyValue>();
    EmitCounter emits(*live);
    EXPECT_TRUE(live->value().empty());

    db().setValue(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_EQ(emits.count, 1);
    EXPECT_EQ(live->value().size(), 1u);
    db().setValue(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_EQ(emits.count, 1) << "an unchanged result is not emitted again";

    // No row has the key zz, so this update and the remove below change nothing and cause no
    // signal.
    EXPECT_EQ(db().update(KeyValuesCompanion{.value = QStringLiteral("2")}, Query().eq(QStringLiteral("key"), "zz")),
              0);
    EXPECT_EQ(db().update(KeyValuesCompanion{}, Query()), 0);
    EXPECT_EQ(db().remove<KeyValue>(Query().eq(QStringLiteral("key"), "zz")), 0);
    // A raw statement does not wake the watchers, even though it changes their table; the new row
    // shows up only with the next recomputation.
    db().rawStatement(QStringLiteral("INSERT INTO key_values VALUES ('raw', 'x')"));
    db().insert(GadgetsCompanion{.code = QStringLiteral("other table"), .bin = 1});
    EXPECT_EQ(emits.count, 1);

    // Both writes belong to one commit, so together they cause one signal, sent once the
    // transaction is over.
    db().transaction([this, &emits] {
        db().setValue(QStringLiteral("b"), QStringLiteral("1"));
        db().setValue(QStringLiteral("c"), QStringLiteral("1"));
        EXPECT_EQ(emits.count, 1) << "not before the commit";
    });
    EXPECT_EQ(emits.count, 2);
    // The rows are a, raw, b and c: the recomputation reads the whole table again and so picks up
    // the row of the raw statement as well.
    EXPECT_EQ(live->value().size(), 4u);

    // Without a query, remove deletes all the rows of the table and returns how many there were.
    EXPECT_EQ(db().remove<KeyValue>(), 4);
    EXPECT_EQ(emits.count, 3);
}

TEST_F(TableMachinery, AFailedTransactionRollsBackAndTellsNobody)
{
    auto live = db().watch<KeyValue>();
    EmitCounter emits(*live);
    // The exception of the work itself comes out of transaction() unchanged, after its write has
    // been undone.
    EXPECT_THROW(db().transaction([this] {
        db().setValue(QStringLiteral("a"), QStringLiteral("1"));
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    EXPECT_EQ(emits.count, 0);
    EXPECT_EQ(db().getValue(QStringLiteral("a")), std::nullopt);

    // A nested failure caught inside keeps the outer writes and drops only its own.
    db().transaction([this] {
        db().setValue(QStringLiteral("outer"), QStringLiteral("1"));
        try {
            // A transaction inside another can be undone by itself. Its exception is caught within
            // the outer work, so the outer transaction never sees a failure and goes on to commit.
            db().transaction([this] {
                db().setValue(QStringLiteral("inner"), QStringLiteral("1"));
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error &) {
        }
        // A batch may run inside an open transaction and becomes part of it, so its row is
        // announced by the same single signal as outer.
        db().batch([](Batch &batch) {
            batch.insert(KeyValuesCompanion::insert(QStringLiteral("batch"), QStringLiteral("1")));
        });
    });
    EXPECT_EQ(emits.count, 1);
    EXPECT_TRUE(db().getValue(QStringLiteral("outer")));
    EXPECT_TRUE(db().getValue(QStringLiteral("batch")));
    EXPECT_FALSE(db().getValue(QStringLiteral("inner")));
    // The inner failure must not leave the store believing that a transaction is still open, or
    // later writes would wait for a commit that never comes.
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(TableMachinery, AWatcherThatFailsAfterTheCommitNeverFailsTheWrite)
{
    // A plain listener of the store's signal, a watched value whose computation fails on the write, and a
    // listener of a watched value: none of their failures reaches the writer, whose write is stored.
    const QMetaObject::Connection failing =
        QObject::connect(&db(), &AppDatabase::tablesChanged, &db(), [] { throw std::runtime_error("watcher"); });
    // Off while the values are set up, so the computation first succeeds and fails only when a
    // write makes it run again.
    bool fail = false;
    auto computed = db().watchComputed<int>({QStringLiteral("key_values")}, [&fail] {
        if (fail)
            throw std::runtime_error("computation");
        return 1;
    });
    auto watched = db().watch<KeyValue>();
    QObject::connect(watched.get(), &LiveBase::changed, watched.get(), [] { throw std::runtime_error("listener"); });
    // Created after the failing listeners, so that it would miss the writes if one of their
    // exceptions ended the round.
    auto after = db().watch<KeyValue>();
    EmitCounter afterEmits(*after);

    fail = true;
    // Both ways of writing are tried, an explicit transaction here and a single write next; the
    // failing watchers must stay hidden from either.
    EXPECT_NO_THROW(db().transaction([this] { db().setValue(QStringLiteral("a"), QStringLiteral("1")); }));
    EXPECT_NO_THROW(db().setValue(QStringLiteral("b"), QStringLiteral("2")));
    QObject::disconnect(failing);
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(db().select<KeyValue>().size(), 2u);
    // The text of the exception is kept on the watched value, where its owner can ask for it.
    EXPECT_EQ(computed->errorText(), QStringLiteral("computation"));
    EXPECT_EQ(watched->errorText(), QStringLiteral("listener"));
    EXPECT_EQ(afterEmits.count, 2); // the failures before it kept no other watcher from hearing of the writes
    EXPECT_EQ(after->value().size(), 2u);

    // A computation that works again clears its failure.
    fail = false;
    // The result is 1 as before the failure, so this also shows that the error goes away when the
    // value itself has not changed.
    db().setValue(QStringLiteral("c"), QStringLiteral("3"));
    EXPECT_FALSE(computed->hasError());
    EXPECT_EQ(computed->value(), 1);
}

TEST_F(TableMachinery, ListenersHearOfAWriteOnceEveryValueItConcernsIsRecomputed)
{
    // The values a write concerns are recomputed together before any listener hears of them: a listener of
    // the first sees the second already current. It may write itself (in a transaction of its own); that write
    // is stored and heard, and each change of the second value is heard of once, with its newest value.
    auto rows = db().watch<KeyValue>();
    auto count =
        db().watchRawSelect(QStringLiteral("SELECT COUNT(*) AS n FROM key_values"), {}, {QStringLiteral("key_values")});
    // Reads the value that count already holds and runs no query, so a listener of rows can tell
    // whether count was recomputed before it was called.
    const auto counted = [&count] { return count->value().at(0).read<std::int64_t>(QStringLiteral("n")); };
    std::vector<std::int64_t> countsSeen;
    std::function<void()> listenerWrite;
    QObject::connect(rows.get(), &LiveBase::changed, rows.get(), [&] {
        countsSeen.push_back(counted());
        // The pending write is taken out before it runs, so the signal that this very write causes
        // finds nothing left to do and the listener does not write again.
        if (const std::function<void()> write = std::exchange(listenerWrite, nullptr))
            db().transaction(write);
    });
    std::vector<std::int64_t> countsHeard;
    QObject::connect(count.get(), &LiveBase::changed, count.get(), [&] { countsHeard.push_back(counted()); });

    // The listener rewrites the row as it is: nothing changes, and the count's change is still heard of.
    listenerWrite = [this] { db().setValue(QStringLiteral("a"), QStringLiteral("1")); };
    // The count goes from 0 to 1. The listener of rows sees 1 at once, writes the same row again
    // without effect, and the listener of count still hears of its 1.
    db().setValue(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_EQ(countsSeen, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(countsHeard, (std::vector<std::int64_t>{1}));

    // The listener adds a row before the count's turn came: the count is heard of once, with its newest value.
    listenerWrite = [this] { db().setValue(QStringLiteral("log"), QStringLiteral("heard")); };
    db().setValue(QStringLiteral("b"), QStringLiteral("1"));
    // After b the listener of rows sees 2 and adds log, whose signal lets it see 3. The listener
    // of count has its turn only then, so it goes from 1 to 3 and never hears of 2.
    EXPECT_EQ(countsSeen, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(countsHeard, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(db().getValue(QStringLiteral("log")), QStringLiteral("heard"));
    EXPECT_FALSE(rows->hasError());
    EXPECT_FALSE(count->hasError());
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(TableMachinery, WatchedValuesSignalOnlyWhenTheirValueChanges)
{
    db().setValue(QStringLiteral("a"), QStringLiteral("1"));
    // Present from the start with the value 1, so what follows tests changes of the row and not
    // its first appearance.
    auto a = db().watchOptional<KeyValue>(Query().eq(QStringLiteral("key"), "a"));
    auto count =
        db().watchRawSelect(QStringLiteral("SELECT COUNT(*) AS n FROM key_values"), {}, {QStringLiteral("key_values")});
    // The lambda holds a by shared pointer, which keeps the source alive for as long as upper may
    // compute from it.
    auto upper = std::make_shared<Live<QString>>([a] { return a->value() ? a->value()->value.toUpper() : QString(); });
    // Reading a inside the lambda makes no connection by itself; this call is what has upper
    // recomputed when a changes.
    upper->refreshOnChangeOf(*a);
    EmitCounter aEmits(*a);
    EmitCounter countEmits(*count);
    EmitCounter upperEmits(*upper);

    db().setValue(QStringLiteral("b"), QStringLiteral("1")); // another row: a is unchanged
    EXPECT_EQ(aEmits.count, 0);
    // The new row takes the count from 1 to 2, so the same write is news to count and none to a.
    EXPECT_EQ(countEmits.count, 1);
    db().setValue(QStringLiteral("b"), QStringLiteral("2")); // same count
    EXPECT_EQ(countEmits.count, 1);
    db().setValue(QStringLiteral("a"), QStringLiteral("2"));
    EXPECT_EQ(aEmits.count, 1);
    EXPECT_EQ(upperEmits.count, 1);
    db().setValue(QStringLiteral("a"), QStringLiteral("2")); // rewritten with the same value
    EXPECT_EQ(aEmits.count, 1);
    EXPECT_EQ(upperEmits.count, 1);
}

TEST_F(TableMachinery, KeyedValuesRecomputeOnlyForWritesThatMayTouchTheirRows)
{
    // Counts the computations since the value was made. The first step expects 1, which is the
    // initial run: its own write concerns another bin and adds none.
    int runs = 0;
    // The key at the end narrows the watch to gadgets in bin 1. It has to agree with the query in
    // the computation: with another bin in the key, writes to bin 1 could go unnoticed and the
    // value would grow stale.
    auto binOne = db().watchComputed<std::vector<Gadget>>(
        {QStringLiteral("gadgets")},
        [this, &runs] {
            ++runs;
            return db().select<Gadget>(Query().eq(QStringLiteral("bin"), 1).orderBy(QStringLiteral("code")));
        },
        {WatchKey{QStringLiteral("gadgets"), QStringLiteral("bin"), std::int64_t(1)}});
    const auto codes = [&binOne] {
        QStringList found;
        for (const Gadget &gadget : binOne->value())
            found << gadget.code;
        return found.join(QLatin1Char(','));
    };
    const auto byCode = [](const char *code) { return Query().eq(QStringLiteral("code"), QString::fromUtf8(code)); };
    // One write with the total of runs and the codes expected after it. The totals and the rows
    // carry over from step to step, so a step added or moved changes the numbers of those after
    // it.
    struct Step {
        const char *what;
        std::function<void()> write;
        int runsAfter;
        const char *codesAfter;
    };
    // An update concerns the value if the row was in bin 1 before it or is there after it. That is
    // why b causes a run when it moves in from bin 2 (4) and again when it moves out to bin 5 (5).
    // The update with ne matches a, b and c in bins 1, 5 and 2, and one row of bin 1 among them is
    // enough for the sixth run.
    const Step steps[] = {
        {"a row of another bin", [&] { db().insert(GadgetsCompanion{.code = QStringLiteral("b"), .bin = 2}); }, 1, ""},
        {"a row of the bin", [&] { db().insert(GadgetsCompanion{.code = QStringLiteral("a"), .bin = 1}); }, 2, "a"},
        {"another bin's row updated", [&] { db().update(GadgetsCompanion{.price = 3.0}, byCode("b")); }, 2, "a"},
        {"the bin's row updated", [&] { db().update(GadgetsCompanion{.price = 3.0}, byCode("a")); }, 3, "a"},
        {"a row moved into the bin", [&] { db().update(GadgetsCompanion{.bin = 1}, byCode("b")); }, 4, "a,b"},
        {"a row moved out of the bin", [&] { db().update(GadgetsCompanion{.bin = 5}, byCode("b")); }, 5, "a"},
        {"rows of other bins in one transaction",
         [&] {
             // c is in bin 2 and b by now in bin 5, so the commit has nothing for bin 1 and the
             // total stays at 5.
             db().transaction([&] {
                 db().insert(GadgetsCompanion{.code = QStringLiteral("c"), .bin = 2});
                 db().update(GadgetsCompanion{.price = 4.0}, byCode("b"));
             });
         },
         5, "a"},
        {"a rolled-back savepoint that touched the bin",
         [&] {
             // The change to c commits while the one to a is undone with the inner transaction.
             // What the inner work touched must be forgotten with it, so no run is added.
             db().transaction([&] {
                 db().update(GadgetsCompanion{.price = 5.0}, byCode("c"));
                 try {
                     db().transaction([&] {
                         db().update(GadgetsCompanion{.price = 5.0}, byCode("a"));
                         throw std::runtime_error("inner");
                     });
                 } catch (const std::runtime_error &) {
                 }
             });
         },
         5, "a"},
        {"one statement over rows of several bins",
         [&] { db().update(GadgetsCompanion{.price = 6.0}, Query().ne(QStringLiteral("code"), "zz")); }, 6, "a"},
        // Deleted rows are gone before anyone can read their key: every delete concerns the value.
        {"a row of another bin deleted", [&] { db().remove<Gadget>(byCode("c")); }, 7, "a"},
    };
    // Runs are compared before the codes, and each message names the step, since several steps
    // expect the same numbers.
    for (const Step &step : steps) {
        step.write();
        EXPECT_EQ(runs, step.runsAfter) << step.what;
        EXPECT_EQ(codes(), QString::fromUtf8(step.codesAfter)) << step.what;
    }

    // Watched selects take their first equality as their key.
    auto a = db().watchOptional<KeyValue>(Query().eq(QStringLiteral("key"), "a"));
    // The store's own counter already includes the runs of the steps above, so only the difference
    // from here on means anything.
    const std::int64_t before = db().recomputationCount();
    db().setValue(QStringLiteral("b"), QStringLiteral("1"));
    EXPECT_EQ(db().recomputationCount(), before);
    db().setValue(QStringLiteral("a"), QStringLiteral("1"));
    // One more run and not two: binOne watches gadgets and is not concerned by a write to
    // key_values.
    EXPECT_EQ(db().recomputationCount(), before + 1);
    EXPECT_EQ(a->value()->value, QStringLiteral("1"));
}

TEST_F(TableMachinery, RawSelectsAreWatchedOnTheTablesTheyRead)
{
    // The tables to listen to are given beside the SQL, and the bound a% limits the count to keys
    // that begin with a. The write of ab below takes it from 0 to 1.
    auto count = db().watchRawSelect(QStringLiteral("SELECT COUNT(*) AS n FROM key_values WHERE key LIKE ?"),
                                     {SqlValue(QStringLiteral("a%"))}, {QStringLiteral("key_values")});
    EmitCounter emits(*count);
    EXPECT_EQ(count->value().at(0).read<std::int64_t>(QStringLiteral("n")), 0);
    db().setValue(QStringLiteral("ab"), QStringLiteral("1"));
    EXPECT_EQ(emits.count, 1);
    EXPECT_EQ(count->value().at(0).read<std::int64_t>(QStringLiteral("n")), 1);

    // A failing query is held as the value's error, not thrown at the writer.
    auto broken =
        db().watchRawSelect(QStringLiteral("SELECT * FROM missing_table"), {}, {QStringLiteral("key_values")});
    // The first computation has already failed by now, yet watchRawSelect returned a value object
    // instead of throwing; the stored exception comes out when value() is asked for.
    EXPECT_TRUE(broken->hasError());
    EXPECT_THROW(broken->value(), StoreException);
    // The watch is on key_values, not on the table the query wants, so this write runs the broken
    // query again. It fails once more, and the write goes through all the same.
    db().setValue(QStringLiteral("ac"), QStringLiteral("1"));
    EXPECT_TRUE(broken->hasError());
}

TEST_F(TableMachinery, DerivedValuesFollowTheirInputs)
{
    auto value = db().watchOptional<KeyValue>(Query().eq(QStringLiteral("key"), "mode"));
    // A row that does not exist is a normal input here and gives NONE, so the first write to mode
    // moves the result from the fallback to RETAIL.
    auto upper = std::make_shared<Live<QString>>(
        [value] { return value->value() ? value->value()->value.toUpper() : QStringLiteral("NONE"); });
    upper->refreshOnChangeOf(*value);
    EXPECT_EQ(upper->value(), QStringLiteral("NONE"));
    db().setValue(QStringLiteral("mode"), QStringLiteral("retail"));
    EXPECT_EQ(upper->value(), QStringLiteral("RETAIL"));
}

TEST(StoredValues, RealsBeyondTheIntegerRangeReadAsTheNearestInteger)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Fractions are cut towards zero, so -2.9 gives -2 and not -3. Values beyond the range stop at
    // its ends and NaN becomes 0; a plain C++ cast is undefined for all of these but the first.
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {-2.9, -2},
        {1e300, kMax},
        {std::numeric_limits<double>::infinity(), kMax},
        {-1e300, kMin},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto &[real, integer] : cases)
        EXPECT_EQ(ColumnTraits<std::int64_t>::fromSql(SqlValue(real)), integer) << real;
}

TEST_F(StoreTest, ARowOfDefaultsGoesToItsOwnTable)
{
    db().rawStatement(Tally<1>::table().createSql());
    db().rawStatement(Tally<2>::table().createSql());
    // No column is present, so the insert has none to name and the row is made of defaults. The
    // two record types share their printed name, and one row in each table shows that the second
    // insert did not reuse the first one's statement.
    db().insert(TalliesCompanion<1>{});
    db().insert(TalliesCompanion<2>{});
    EXPECT_EQ(db().select<Tally<1>>().size(), 1u);
    EXPECT_EQ(db().select<Tally<2>>().size(), 1u);
}

TEST(StoreFile, AFileThatCannotBeOpenedIsTriedAgain)
{
    QTemporaryDir dir;
    // Only named here, not created. SQLite can create a missing file but not a missing folder, so
    // the first opening has to fail.
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("later"));
    AppDatabase db(QDir(folder).filePath(AppDatabase::fileName()));
    // The constructor above did not throw: the file is opened on first use, and that is where the
    // failure appears.
    EXPECT_THROW(db.getValue(QStringLiteral("k")), StoreException);
    QDir().mkpath(folder);
    // The same object succeeds once the folder exists, so a failed opening is not remembered and
    // the program need not be restarted.
    EXPECT_EQ(db.getValue(QStringLiteral("k")), std::nullopt);
    EXPECT_TRUE(QFile::exists(db.path()));
}

// The store holds customers, sales and PIN digests: a new file is its user's alone from the start, and an older one
// made readable by others is narrowed, with its journal, when the store opens it.
TEST(StoreFile, TheFileIsItsUsersAlone)
{
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Qt also reports flags for the current user, which repeat one of the other groups, so the
    // result is masked to owner, group and others. The owner's execute bit stays in the mask, so
    // it would fail the comparison if it were set.
    const auto rights = [&](const QString &path) {
        return QFile::permissions(path) & (ownerOnly | QFile::ExeOwner | others);
    };
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(AppDatabase::fileName());
    {
        AppDatabase db(path);
        db.setValue(QStringLiteral("k"), QStringLiteral("v"));
        EXPECT_EQ(rights(path), ownerOnly);
    }
    // SQLite's write-ahead journal lies beside the database under the same name with -wal added,
    // and holds the same data, so its permissions matter as much.
    const QString journal = path + QStringLiteral("-wal");
    // Creates the journal by hand, empty, so that there is one to narrow even if the closed store
    // left none behind.
    ASSERT_TRUE(QFile(journal).open(QIODevice::WriteOnly));
    for (const QString &file : {path, journal})
        ASSERT_TRUE(QFile::setPermissions(file, ownerOnly | QFile::ReadGroup | QFile::ReadOther));
    AppDatabase db(path);
    // The read makes sure that the store has opened the file before its permissions are looked at.
    EXPECT_EQ(db.getValue(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(rights(path), ownerOnly);
    EXPECT_EQ(rights(journal), ownerOnly);
}

// Each failure reaches the caller as one exception type that says what kind it is, with SQLite's message.
TEST_F(StoreTest, StoreFailuresCarryTheirKindAndSqlitesMessage)
{
    db().setValue(QStringLiteral("k"), QStringLiteral("1"));
    // Turns a thrown StoreException into a value to compare. An exception of another type passes
    // through and fails the test, and nullopt means that the work did not fail at all.
    const auto failureOf = [](const std::function<void()> &work) -> std::optional<StoreException> {
        try {
            work();
        } catch (const StoreException &failure) {
            return failure;
        }
        return std::nullopt;
    };
    struct Case {
        const char *name;
        std::function<void()> work;
        StoreFailure kind;
        QString message;
    };
    // The order matters, because the cases share one store and leave their settings on it: the
    // zero timeout, the page limit and query_only all stay. The cases after the read-only one
    // therefore use another file or only read.
    const std::vector<Case> cases = {
        {"constraint", [this] { db().insert(KeyValuesCompanion::insert(QStringLiteral("k"), QStringLiteral("2"))); },
         StoreFailure::Constraint, QStringLiteral("UNIQUE constraint failed: key_values.key")},
        {"busy",
         [this] {
             // A second connection to the same file holds the lock. It is a local object, so the
             // exception thrown below closes it, which releases the lock for the cases that
             // follow.
             SQLite::Database other(filePath().toStdString(), SQLite::OPEN_READWRITE);
             other.exec("BEGIN EXCLUSIVE;");
             // Held for good: no need to wait for it.
             db().setBusyTimeout(0);
             db().setValue(QStringLiteral("k"), QStringLiteral("2"));
         },
         StoreFailure::Busy, QStringLiteral("database is locked")},
        {"full",
         [this] {
             // Limits the file to the pages it already has. The 100000 characters need new ones,
             // so SQLite reports a full database without the disk being full.
             const auto pages = db().rawSelect(QStringLiteral("PRAGMA page_count"))
                                    .at(0)
                                    .read<std::int64_t>(QStringLiteral("page_count"));
             db().rawStatement(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
             db().setValue(QStringLiteral("big"), QString(100000, QLatin1Char('x')));
         },
         StoreFailure::Full, QStringLiteral("database or disk is full")},
        {"read-only",
         [this] {
             // Makes SQLite refuse writes on this connection only; the file and its permissions
             // stay as they are.
             db().rawStatement(QStringLiteral("PRAGMA query_only = 1"));
             db().setValue(QStringLiteral("k"), QStringLiteral("2"));
         },
         StoreFailure::ReadOnly, QStringLiteral("attempt to write a readonly database")},
        {"damaged",
         [this] {
             const QString path = QDir(m_dir.path()).filePath(QStringLiteral("garbage.sqlite"));
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // A SQLite file begins with a fixed header text, and 4096 times x is not that, so the
             // file is refused when it is opened.
             file.write(QByteArray(4096, 'x'));
             file.close();
             AppDatabase(path).open();
         },
         StoreFailure::Damaged, QStringLiteral("file is not a database")},
        {"other", [this] { db().rawSelect(QStringLiteral("SELECT * FROM missing_table")); }, StoreFailure::Other,
         QStringLiteral("no such table: missing_table")},
    };
    for (const Case &item : cases) {
        const std::optional<StoreException> failure = failureOf(item.work);
        // An assertion and not an expectation, because the lines below read from the optional.
        ASSERT_TRUE(failure) << item.name;
        EXPECT_EQ(failure->kind(), item.kind) << item.name;
        EXPECT_EQ(failure->message(), item.message) << item.name;
        EXPECT_NE(failure->sqliteCode(), 0) << item.name;
    }
    // The store refusing by itself is a store failure too.
    EXPECT_THROW(db().selectSingle<KeyValue>(Query().eq(QStringLiteral("key"), "missing")), StoreException);
}

// A nested write that meets a full disk: SQLite rolls the whole transaction back by itself, taking the savepoint
// with it. The caller gets the failure, nothing is written, and the log says what happened rather than that the
// rollback failed.
TEST(StoreOnFullDisk, ANestedWriteThatFailsIsLoggedAsWhatHappened)
{
    // Room for 4 MiB, small enough to fill in a test. Where such a disk cannot be set up, the test
    // is skipped with the reason and does not fail.
    test::SmallDisk disk(4 << 20);
    if (!disk.ready())
        GTEST_SKIP() << disk.reason().toStdString();
    AppDatabase db(QDir(disk.path()).filePath(AppDatabase::fileName()));
    // Done while there is room, so the file and its tables exist and only the large write further
    // down can meet the full disk.
    db.setValue(QStringLiteral("kept"), QStringLiteral("1"));
    disk.fill();

    // A message handler is a plain function pointer, so its lambda cannot capture the list and
    // reaches it through this static pointer. The pointer is good only while lines exists.
    static QStringList *logged = nullptr;
    QStringList lines;
    logged = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { logged->push_back(message); });
    std::optional<StoreException> failure;
    try {
        // The inner transaction puts the write inside a savepoint, which is gone by the time the
        // store tries to undo it.
        db.transaction(
            [&] { db.transaction([&] { db.setValue(QStringLiteral("new"), QString(20000, QLatin1Char('x'))); }); });
    } catch (const StoreException &e) {
        failure = e;
    }
    // Put back before the assertions: a failed ASSERT returns at once and would leave the handler
    // writing to a list that no longer exists.
    qInstallMessageHandler(previous);

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), StoreFailure::Full);
    // The comparison takes in the whole log, so one extra line about a failed rollback would fail
    // it.
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(),
              "Store: the transaction was rolled back by SQLite after a failure: database or disk is full");
    disk.free();
    EXPECT_EQ(db.getValue(QStringLiteral("new")), std::nullopt);
    // The same key can be written once there is room, so the failed transaction did not leave the
    // store stuck.
    db.setValue(QStringLiteral("new"), QStringLiteral("2"));
    EXPECT_EQ(db.getValue(QStringLiteral("kept")), QStringLiteral("1"));
}

// A file of the current version written before the indexes, on a disk with no room left: it opens without them, and
// sells once a little room is back, less than they need; an opening with room adds them.
TEST(StoreOnFullDisk, IndexesThatDoNotFitLeaveTheStoreUsable)
{
    test::SmallDisk disk(32 << 20);
    if (!disk.ready())
        GTEST_SKIP() << disk.reason().toStdString();
    const QString path = QDir(disk.path()).filePath(AppDatabase::fileName());
    test::StoreHistory::write(path, Schema::kVersion, 1000);
    // Counts over a connection of its own, so it sees what is in the file. Indexes that SQLite
    // makes for keys have no SQL text and are left out, which leaves those created by a statement.
    const auto indexCount = [&path] {
        SQLite::Database file(path.toStdString(), SQLite::OPEN_READONLY);
        return file.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL").getInt();
    };
    disk.fill();
    {
        AppDatabase db(path);
        EXPECT_NO_THROW(db.open());
        EXPECT_EQ(indexCount(), 0);
        // Gives back 64 KiB, enough for one more order line while the indexes still do not fit.
        disk.makeRoom(64 << 10);
        // Copies a line that is already stored and changes only its uuid, so the sale has valid
        // contents without the test spelling out the columns.
        LocalOrderLine line = db.select<LocalOrderLine>(Query().limit(1)).at(0);
        line.uuid = QStringLiteral("sold-after-the-disk-filled");
        db.insert(line.toCompanion());
        EXPECT_EQ(db.select<LocalOrderLine>(Query().eq(QStringLiteral("uuid"), line.uuid)).size(), 1u);
    }
    // The store did not add the indexes by itself when room came back during its run; that is left
    // to the next opening.
    EXPECT_EQ(indexCount(), 0);
    disk.free();
    AppDatabase(path).open();
    EXPECT_EQ(indexCount(), int(Schema::allIndexes().size()));
}

// A temporary database that cannot grow (a reload prepares its rows in one) names SQLite's temporary folder as the
// full one, not the store's disk, which has room.
TEST(StoreOnFullDisk, AFullTemporaryFolderIsNamed)
{
    test::SmallDisk disk(1 << 20);
    if (!disk.ready())
        GTEST_SKIP() << disk.reason().toStdString();
    AppDatabase db(QDir(disk.path()).filePath(AppDatabase::fileName()));
    // Opened before the disk fills, so that its file and tables are there for the write at the end
    // of the test.
    db.open();
    disk.fill();
    // This is a global of the SQLite library and affects every connection in the process, so the
    // old pointer is kept to be put back.
    char *const before = sqlite3_temp_directory;
    // SQLite expects this text in memory from its own allocator, which is why it is built with
    // sqlite3_mprintf and not taken from a QByteArray.
    sqlite3_temp_directory = sqlite3_mprintf("%s", disk.path().toUtf8().constData());
    std::optional<StoreException> failure;
    {
        // An empty path makes SQLite use a private temporary database, whose file goes to the
        // temporary folder set above.
        AppDatabase prepared{QString()};
        // A cache of two pages: the rows go to the temporary file at once.
        prepared.rawStatement(QStringLiteral("PRAGMA cache_size = 2;"));
        try {
            // The 200 rows of 4000 characters come to about 800000 bytes, far more than the small
            // cache can hold back from the full disk.
            prepared.transaction([&] {
                for (int row = 0; row < 200; ++row)
                    prepared.setValue(QString::number(row), QString(4000, QLatin1Char('x')));
            });
        } catch (const StoreException &e) {
            failure = e;
        }
    }
    // The inner block has closed the temporary database by now, so nothing uses the folder any
    // more. The text goes back to SQLite's allocator, and the old setting keeps later tests off
    // the small disk.
    sqlite3_free(sqlite3_temp_directory);
    sqlite3_temp_directory = before;

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), StoreFailure::Full);
    EXPECT_EQ(failure->fullFolder(), disk.path());
    // The folder reaches the message shown to the user, since freeing space on the store's own
    // disk might not help.
    EXPECT_EQ(errorText(AppLocalizationsEn(), *failure),
              QStringLiteral("The temporary folder %1 is full, so the till cannot prepare the data. Free some space "
                             "there and try again.")
                  .arg(disk.path()));

    // The store's own disk full names no folder.
    try {
        // The store lies on the same full disk, but this time its own file cannot grow. The kind
        // is Full again, and the empty folder is what leads to the other message.
        db.setValue(QStringLiteral("k"), QString(20000, QLatin1Char('x')));
        ADD_FAILURE() << "the full disk took the write";
    } catch (const StoreException &e) {
        EXPECT_EQ(e.kind(), StoreFailure::Full);
        EXPECT_EQ(e.fullFolder(), QString());
        EXPECT_TRUE(errorText(AppLocalizationsEn(), e).startsWith(QStringLiteral("The computer's disk is full")));
    }
}

} // namespace
} // namespace zarvo
