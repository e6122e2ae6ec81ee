/*
 * Exercises the table definitions by writing change records to the fixture's database and
 * comparing the rows read back. An insert takes a companion, in which a column may be absent, and
 * a select returns a plain row struct with the defaults filled in; toCompanion turns such a row
 * back into something insertable. Reads that call selectSingle without a filter count on the table
 * holding just the row inserted before them, so an extra insert in such a test also needs a filter
 * on the read.
 */
#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "data/master_tables.h"
#include "data/sales_tables.h"
#include "store_fixture.h"

#include <SQLiteCpp/Exception.h>

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::StoreTest;
using TablesTest = StoreTest;

// The fields an insert of an empty change record reports as required but absent.
template <class C> QString requiredFields(AppDatabase &db)
{
    try {
        db.insert(C{});
        // Reached only when the insert was accepted, so a table with no required column gives this
        // marker rather than an empty list. Exceptions other than DataError are not caught and
        // fail the calling test.
        return QStringLiteral("(none)");
    } catch (const DataError &error) {
        QStringList fields;
        for (const auto &failure : error.failures())
            fields << failure.field;
        // The names keep the order in which the failures were reported, so the expected strings
        // depend on that order as well as on the set of columns.
        return fields.join(QLatin1Char(','));
    }
}

TEST_F(TablesTest, InsertsRequireExactlyTheColumnsWithoutDefaultOrNull)
{
    EXPECT_EQ(requiredFields<KeyValuesCompanion>(db()), "key,value");
    EXPECT_EQ(requiredFields<ServerProfilesCompanion>(db()), "baseUrl,login,userId,userName");
    // Here id is part of the required list, while tables such as the products one leave it out and
    // accept a record without it.
    EXPECT_EQ(requiredFields<MasterRecordsCompanion>(db()), "model,id,data");
    EXPECT_EQ(requiredFields<ModelMetasCompanion>(db()), "model,recordCount,fields,relations,loadedAt");
    EXPECT_EQ(requiredFields<PosCategoriesCompanion>(db()), "name");
    EXPECT_EQ(requiredFields<ProductsCompanion>(db()), "productTmplId,displayName,lstPrice");
    EXPECT_EQ(requiredFields<RestaurantFloorsCompanion>(db()), "name");
    EXPECT_EQ(requiredFields<RestaurantTablesCompanion>(db()), "floorId,tableNumber");
    EXPECT_EQ(requiredFields<TaxesCompanion>(db()), "name,amount,amountType");
    EXPECT_EQ(requiredFields<PaymentMethodsCompanion>(db()), "name");
    EXPECT_EQ(requiredFields<ImagesCompanion>(db()), "model,id,bytes");
    EXPECT_EQ(requiredFields<LocalPrintersCompanion>(db()), "name");
    EXPECT_EQ(requiredFields<EmployeesCompanion>(db()), "name");
    EXPECT_EQ(requiredFields<LocalSessionsCompanion>(db()), "uuid,configId,openedAt");
    EXPECT_EQ(requiredFields<LocalOrdersCompanion>(db()), "uuid,sessionUuid,name,sequenceNumber,createdAt");
    EXPECT_EQ(requiredFields<LocalOrderLinesCompanion>(db()),
              "uuid,orderUuid,position,productId,productName,qty,priceUnit");
    EXPECT_EQ(requiredFields<LocalPaymentsCompanion>(db()),
              "uuid,orderUuid,paymentMethodId,methodName,amount,createdAt");
    EXPECT_EQ(requiredFields<LocalCashMovesCompanion>(db()), "uuid,sessionUuid,type,amount,reason,createdAt");
    EXPECT_EQ(requiredFields<ReceiptTemplatesCompanion>(db()), "kind,content,updatedAt");
    EXPECT_EQ(requiredFields<KitchenSentCompanion>(db()), "orderUuid,lineKey,productId,productName,qty");
    EXPECT_EQ(requiredFields<KitchenVoidsCompanion>(db()),
              "uuid,sessionUuid,orderUuid,productId,productName,qty,voidedAt");
    EXPECT_EQ(requiredFields<ApprovalLogsCompanion>(db()), "uuid,action,createdAt");
    EXPECT_EQ(requiredFields<RemoteInboxCompanion>(db()), "remoteUuid,state,receivedAt");
    // A rejected insert must leave nothing behind; the key-value table, the first one tried above,
    // stands as the sample.
    EXPECT_TRUE(db().select<KeyValue>().empty());
}

TEST_F(TablesTest, OmittedColumnsTakeTheirDefaults)
{
    // The required values come first and the optional id last, so 42 is the id and 9 the
    // productTmplId.
    db().insert(ProductsCompanion::insert(9, QStringLiteral("Tea"), 2.5, 42));
    const Product product = db().selectSingle<Product>();
    EXPECT_EQ(product.id, 42);
    EXPECT_EQ(product.posCategIds, QStringLiteral("[]"));
    EXPECT_EQ(product.taxIds, QStringLiteral("[]"));
    EXPECT_FALSE(product.toWeight);
    EXPECT_FALSE(product.hasImage);
    EXPECT_EQ(product.barcode, std::nullopt);

    db().insert(RestaurantTablesCompanion::insert(1, 12, 5));
    // The row struct starts with the id, unlike the insert arguments: insert(1, 12, 5) reads back
    // as 5, 1, 12. Comparing the whole row also pins the default of each column not passed.
    EXPECT_EQ(db().selectSingle<RestaurantTable>(),
              (RestaurantTable{5, 1, 12, 0, QStringLiteral("square"), 0.0, 0.0, 0.0, 0.0, std::nullopt}));

    const DateTime now = DateTime::utc(1709291109250000);
    db().insert(ApprovalLogsCompanion::insert(QStringLiteral("u1"), QStringLiteral("refund"), now));
    EXPECT_EQ(db().selectSingle<ApprovalLog>(),
              (ApprovalLog{QStringLiteral("u1"), std::nullopt, QStringLiteral("refund"), QString(), std::nullopt,
                           QString(), QString(), std::nullopt, now, QStringLiteral("pending")}));

    db().insert(RemoteInboxCompanion::insert(QStringLiteral("r1"), QStringLiteral("rejected"), now));
    EXPECT_FALSE(db().selectSingle<RemoteInboxData>().acked);

    db().insert(LocalSessionsCompanion::insert(QStringLiteral("s1"), 3, now));
    const LocalSession session = db().selectSingle<LocalSession>();
    EXPECT_EQ(session.state, QStringLiteral("opened"));
    EXPECT_EQ(session.nextSequence, 1);
    EXPECT_EQ(session.syncState, QStringLiteral("pending_open"));
    // The time must survive storage unchanged, including its fraction of a second.
    EXPECT_EQ(session.openedAt, now);
}

TEST_F(TablesTest, PrinterIdsGrowAndAreNeverReused)
{
    const std::int64_t first = db().insert(LocalPrintersCompanion::insert(QStringLiteral("Bar")));
    const std::int64_t second = db().insert(LocalPrintersCompanion::insert(QStringLiteral("Kitchen")));
    EXPECT_GT(second, first);
    const LocalPrinter printer = db().selectSingle<LocalPrinter>(Query().eq(QStringLiteral("id"), first));
    EXPECT_EQ(printer, (LocalPrinter{first, QStringLiteral("Bar"), QStringLiteral("receipt"), QStringLiteral("network"),
                                     std::nullopt, 9100, std::nullopt, 80, QStringLiteral("raster"), false,
                                     QStringLiteral("[]"), true, true}));
    // Removing the row with the highest id is what gives the next check its force. SQLite's plain
    // rowid choice is the largest existing id plus one, so with ids 1 and 2 it would hand out 2
    // again; the new id must instead exceed the deleted one.
    EXPECT_EQ(db().remove<LocalPrinter>(Query().eq(QStringLiteral("id"), second)), 1);
    EXPECT_GT(db().insert(LocalPrintersCompanion::insert(QStringLiteral("Again"))), second);
}

TEST_F(TablesTest, KitchenSentIsKeyedByOrderAndLineKey)
{
    // The line key is the same for each order passed in, so two such rows differ only in their
    // order and can clash only through the pair.
    const auto sent = [](const char *order) {
        return KitchenSentCompanion::insert(QString::fromUtf8(order), QStringLiteral("7|"), 7, QStringLiteral("Tea"),
                                            2.0);
    };
    db().insert(sent("o1"));
    db().insert(sent("o2"));
    EXPECT_THROW(db().insert(sent("o1")), StoreException);

    // Written again from a remembered row, the null note stays a present null.
    const KitchenSentData row = db().selectSingle<KitchenSentData>(Query().eq(QStringLiteral("order_uuid"), "o1"));
    const KitchenSentCompanion again = row.toCompanion();
    EXPECT_TRUE(again.note.present());
    EXPECT_EQ(again.note.value(), std::nullopt);
    // The old row has to go first, since inserting the same order and line key again would throw
    // as it did above.
    db().remove<KitchenSentData>(Query().eq(QStringLiteral("order_uuid"), "o1"));
    db().insert(again);
    EXPECT_EQ(db().selectSingle<KitchenSentData>(Query().eq(QStringLiteral("order_uuid"), "o1")), row);
}

TEST_F(TablesTest, OrderLinesCopyIntoNewRows)
{
    const auto line = LocalOrderLinesCompanion::insert(QStringLiteral("l1"), QStringLiteral("o1"), 1, 7,
                                                       QStringLiteral("Tea"), 3.0, 2.5);
    // Arguments to copyWith are positional, and an empty one keeps the value already in the
    // record. The ninth is the note; its Value wrapper around an optional separates setting a
    // column, even to null, from leaving it alone.
    db().insert(line.copyWith({}, {}, {}, {}, {}, {}, {}, {}, Value<std::optional<QString>>(QStringLiteral("hot"))));
    const LocalOrderLine stored = db().selectSingle<LocalOrderLine>();
    EXPECT_EQ(stored.note, QStringLiteral("hot"));
    EXPECT_EQ(stored.taxIds, QStringLiteral("[]"));
    EXPECT_EQ(stored.refundedLineUuid, std::nullopt);

    // Starts from a stored row, so the copy carries all its columns, and only the line's uuid and
    // its order's uuid are replaced.
    const auto part =
        stored.toCompanion().copyWith(Value<QString>(QStringLiteral("l2")), Value<QString>(QStringLiteral("o2")));
    // Null in the stored row, yet present in the record: the copy writes an explicit null instead
    // of leaving the column out.
    EXPECT_TRUE(part.refundedLineUuid.present());
    db().insert(part);
    EXPECT_EQ(db().selectSingle<LocalOrderLine>(Query().eq(QStringLiteral("uuid"), "l2")).orderUuid,
              QStringLiteral("o2"));
}

TEST_F(TablesTest, RowsAreEqualOnlyWhenEveryFieldIs)
{
    const Employee a{
        1, QStringLiteral("Sam"), std::nullopt, QStringLiteral("ab"), std::nullopt, QStringLiteral("cashier")};
    Employee b = a;
    EXPECT_EQ(a, b);
    // Equal values must hash alike to work as keys in Qt's hash containers. Unequal hashes are not
    // asserted for differing rows, because collisions are allowed.
    EXPECT_EQ(qHash(a), qHash(b));
    b.userId = 4;
    EXPECT_NE(a, b);

    const auto record = EmployeesCompanion::insert(QStringLiteral("Sam"), 1);
    EXPECT_EQ(record, EmployeesCompanion::insert(QStringLiteral("Sam"), 1));
    EXPECT_EQ(qHash(record), qHash(EmployeesCompanion::insert(QStringLiteral("Sam"), 1)));
    // An absent id differs from an id set to 1, even though the names match.
    EXPECT_NE(record, EmployeesCompanion::insert(QStringLiteral("Sam")));

    // The explicit length keeps the literal's terminating zero out of the stored bytes.
    db().insert(ImagesCompanion::insert(QStringLiteral("product.product"), 3, QByteArray("\x89PNG", 4)));
    const StoredImage first = db().selectSingle<StoredImage>();
    // A second read builds its own row, so equality and hash have to follow the byte contents
    // rather than the identity of one buffer.
    const StoredImage second = db().selectSingle<StoredImage>();
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));
    // Bytes print as unsigned decimals: 0x89 gives 137, where a signed char would give -119, and
    // the letters P, N, G give 80, 78, 71.
    EXPECT_EQ(rowText(first), QStringLiteral("StoredImage(model: product.product, id: 3, bytes: [137, 80, 78, 71], "
                                             "writeDate: null)"));
}

} // namespace
} // namespace zarvo
