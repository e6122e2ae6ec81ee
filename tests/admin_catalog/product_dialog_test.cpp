#include "admin_catalog/catalog_fixture.h"

#include "sell/catalog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>

#include <iostream>

namespace zarvo::test {
namespace {

using ProductDialogTest = CatalogFixture;

TEST_F(ProductDialogTest, PricesStartAsTheShortestTextThatReadsBack)
{
    EXPECT_EQ(ProductDialog::priceText(12.0), QStringLiteral("12.0"));
    EXPECT_EQ(ProductDialog::priceText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(ProductDialog::priceText(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    EXPECT_EQ(ProductDialog::priceText(0.0), QStringLiteral("0.0"));
}

// What Save sends for what was typed, for a new product; a missing name or a price that is no number sends nothing.
TEST_F(ProductDialogTest, TypedValuesBecomeTheValuesSent)
{
    const struct Case {
        const char *name;
        QString typedName;
        QString price;
        QString barcode;
        std::optional<std::string> sent;
    } cases[] = {
        {"decimal comma", QStringLiteral("Lemon tart"), QStringLiteral("12,5"), QStringLiteral(" 4006381333931 "),
         R"({"name":"Lemon tart","lst_price":12.5,"barcode":"4006381333931","pos_categ_ids":[],"taxes_id":[1],)"
         R"("available_in_pos":true})"},
        {"blank barcode", QStringLiteral("  Lemon tart "), QStringLiteral("7"), QString(),
         R"({"name":"Lemon tart","lst_price":7.0,"barcode":false,"pos_categ_ids":[],"taxes_id":[1],)"
         R"("available_in_pos":true})"},
        {"price not a number", QStringLiteral("Lemon tart"), QStringLiteral("abc"), QString(), std::nullopt},
        {"empty price", QStringLiteral("Lemon tart"), QString(), QString(), std::nullopt},
        {"blank name", QStringLiteral("   "), QStringLiteral("7"), QString(), std::nullopt},
    };
    openPanel(AdminSection::products);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backOffice().clearRequests();
        openProduct(std::nullopt);
        setText(QStringLiteral("product.name"), c.typedName);
        setText(QStringLiteral("product.price"), c.price);
        setText(QStringLiteral("product.barcode"), c.barcode);
        saveProduct();
        if (c.sent) {
            ASSERT_EQ(saves().size(), 1u);
            EXPECT_EQ(saves().back().json().value("op", ""), "create");
            EXPECT_FALSE(saves().back().json().contains("base_write_date"));
            EXPECT_EQ(lastValues().dump(), *c.sent);
            EXPECT_FALSE(shown(QStringLiteral("product")));
        } else {
            EXPECT_TRUE(saves().empty());
            EXPECT_EQ(errorLine(QStringLiteral("product.error")), QStringLiteral("Required"));
            click(QStringLiteral("product.cancel"));
        }
    }
}

// A code scanned into the price (a scanner without a suffix) is no price: the field shows it as sent and says why
// under it, without moving any of the dialog's controls; Save then sends nothing until the price is typed again.
TEST_F(ProductDialogTest, AScanIntoThePriceIsNoPrice)
{
    openPanel(AdminSection::products);
    openProduct(kEspressoId);
    const QString price = find<QLineEdit>(QStringLiteral("product.price"))->text();
    click(QStringLiteral("product.price"));
    const auto places = [this] {
        std::vector<QRect> rects;
        for (const QString &key : {u"product.name"_qs, u"product.price"_qs, u"product.barcode"_qs, u"product.cancel"_qs,
                                   u"product.save"_qs}) {
            QWidget *control = find(key);
            rects.push_back(control ? QRect(control->mapToGlobal(QPoint(0, 0)), control->size()) : QRect());
        }
        return rects;
    };
    const std::vector<QRect> before = places();
    clock().advance(std::chrono::seconds(1));
    strokes(scannerKeys(u"5901234123457"_qs, std::chrono::milliseconds(10), -1, std::chrono::milliseconds(0), {}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("product.price"))->text().contains(u"5901234123457"_qs));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("product.price"))->text().size(), price.size() + 13);
    EXPECT_EQ(noteOf(u"product.price"_qs), heldSentence());
    EXPECT_TRUE(places() == before) << "a control moved while the sentence shows";

    clock().advance(std::chrono::seconds(1));
    click(QStringLiteral("product.save"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(saves().empty());
    EXPECT_TRUE(shown(QStringLiteral("product")));
    EXPECT_EQ(noteOf(u"product.price"_qs), heldSentence());

    setText(QStringLiteral("product.price"), QStringLiteral("4.5"));
    EXPECT_TRUE(places() == before) << "a control moved when the sentence went";
    saveProduct();
    ASSERT_EQ(saves().size(), 1u);
    EXPECT_EQ(lastValues().at("lst_price"), Json(4.5));
}

// Every money edit into a product's price: Save never sends a code, each refusal says why under the price, and the
// person's 150.75 is sent once they have emptied the field and typed it. People's prices with the "00" or "000" key
// rolled over the digit before are never held, and Save sends them as typed.
TEST_F(ProductDialogTest, NoMoneyEditEverSendsACodeAsAPrice)
{
    openPanel(AdminSection::products);
    const MoneyForm form = countedMoneyForm(
        u"product.price"_qs, [this] { return saves().size(); },
        [this] {
            openProduct(kEspressoId);
            click(u"product.price"_qs);
        },
        [this] { saveProduct(); }, [this] { return lastValues().at("lst_price").get<double>(); });
    const auto actions = runMoneyEdits(form);
    for (const auto &[edit, count] : actions)
        std::cout << "product price, " << edit << ": " << count << " actions to the price sent\n";
    runPersonsAmounts(form, zerosKeyAmounts());
}

// Codes whose keys' times cannot tell them from a person's, as a product's price: Save sends one only on the
// person's tap on the large-amount question; a person's 99,999.99 is sent by Save.
TEST_F(ProductDialogTest, LargeCodesAreSentOnlyOnThePersonsTap)
{
    openPanel(AdminSection::products);
    const MoneyForm form = countedMoneyForm(
        u"product.price"_qs, [this] { return saves().size(); },
        [this] {
            openProduct(kEspressoId);
            click(u"product.price"_qs);
        },
        [this] { saveProduct(); }, [this] { return lastValues().at("lst_price").get<double>(); });
    EXPECT_EQ(runLargeCodes(form), int(largeCodes().size()));
}

// "32", a look, then "0.75" 45 ms a key into the price: Save sends 320.75, as typed.
TEST_F(ProductDialogTest, AnUnevenlyTypedPriceIsSentAsTyped)
{
    openPanel(AdminSection::products);
    openProduct(kEspressoId);
    setText(QStringLiteral("product.price"), QString());
    click(QStringLiteral("product.price"));
    clock().advance(std::chrono::seconds(1));
    strokes(personKeys(u"320.75"_qs, {0, 150, 500, 45, 45, 45}));
    clock().advance(std::chrono::seconds(1));
    saveProduct();
    ASSERT_EQ(saves().size(), 1u);
    EXPECT_EQ(lastValues().at("lst_price"), Json(320.75));
}

// A scan finds the first product of a barcode, so a second product with it would never be sold: the save is
// refused, naming the product that has it, and nothing is sent.
TEST_F(ProductDialogTest, ABarcodeOfAnotherProductIsRefusedNamingIt)
{
    const QString espressoCode = QStringLiteral("6291000000001");
    const auto errorShown = [this] {
        return errorLine(QStringLiteral("product.error"))
            .remove(QChar(0x2066))
            .remove(QChar(0x2068))
            .remove(QChar(0x2069));
    };
    openPanel(AdminSection::products);
    openProduct(std::nullopt);
    setText(QStringLiteral("product.name"), QStringLiteral("Lemon tart"));
    setText(QStringLiteral("product.price"), QStringLiteral("6"));
    setText(QStringLiteral("product.barcode"), u" "_qs + espressoCode + u" "_qs);
    saveProduct();
    EXPECT_TRUE(saves().empty());
    EXPECT_TRUE(shown(QStringLiteral("product")));
    EXPECT_EQ(errorShown(), u"The barcode 6291000000001 already belongs to Espresso."_qs);
    setLanguage(QStringLiteral("ar"));
    saveProduct();
    EXPECT_EQ(errorShown(), u"الباركود 6291000000001 مستخدم من قبل للمنتج Espresso."_qs);
    setLanguage(QStringLiteral("en"));
    EXPECT_TRUE(saves().empty());
    click(QStringLiteral("product.cancel"));

    // Editing another product to that barcode is refused too; the espresso keeps its own.
    openProduct(2);
    setText(QStringLiteral("product.barcode"), espressoCode);
    saveProduct();
    EXPECT_TRUE(saves().empty());
    EXPECT_EQ(errorShown(), u"The barcode 6291000000001 already belongs to Espresso."_qs);
    click(QStringLiteral("product.cancel"));
    openProduct(kEspressoId);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("product.barcode"))->text(), espressoCode);
    saveProduct();
    ASSERT_EQ(saves().size(), 1u);
    EXPECT_EQ(lastValues().at("barcode"), Json(espressoCode));
    EXPECT_FALSE(shown(QStringLiteral("product")));
}

TEST_F(ProductDialogTest, ANewProductAlwaysCarriesTheFirstTax)
{
    openPanel(AdminSection::products);
    ProductDialog *dialog = openProduct(std::nullopt);
    EXPECT_EQ(dialog->taxes(), (std::vector<std::int64_t>{kVatId}));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("product.tax.1"))->isChecked());
    click(QStringLiteral("product.tax.2"));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->taxes(), (std::vector<std::int64_t>{kVatId, kIncludedTaxId}));
    click(QStringLiteral("product.tax.1"));
    QCoreApplication::processEvents();
    click(QStringLiteral("product.tax.2"));
    QCoreApplication::processEvents();
    // Unselecting every tax selects the first again.
    EXPECT_EQ(dialog->taxes(), (std::vector<std::int64_t>{kVatId}));

    // An edited product keeps the taxes it has, none included.
    click(QStringLiteral("product.cancel"));
    dialog = openProduct(kEspressoId);
    EXPECT_TRUE(dialog->taxes().empty());
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("product.tax.1"))->isChecked());
}

// Editing keeps the product in every category but the first, which the drop-down changes.
TEST_F(ProductDialogTest, EditingTheCategoryChangesOnlyTheFirstOne)
{
    storeRecord(QStringLiteral("product.product"), Json{{"id", kEspressoId},
                                                        {"display_name", "Espresso"},
                                                        {"lst_price", 2.5},
                                                        {"pos_categ_ids", {1, 3, 42}},
                                                        {"taxes_id", Json::array()}});
    const struct Case {
        const char *name;
        std::optional<QString> choose;
        std::string sent;
    } cases[] = {
        {"left as it was", std::nullopt, "[1,3,42]"},
        {"another category", QStringLiteral("Mains"), "[2,3,42]"},
        {"one it is in already", QStringLiteral("Desserts"), "[3,42]"},
        {"none", QStringLiteral("—"), "[3,42]"},
    };
    openPanel(AdminSection::products);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProductDialog *dialog = openProduct(kEspressoId);
        EXPECT_EQ(dialog->category(), std::optional<std::int64_t>(1));
        if (c.choose) {
            auto *box = find<QComboBox>(QStringLiteral("product.category"));
            const int index = box->findText(*c.choose);
            ASSERT_GE(index, 0);
            box->setCurrentIndex(index);
            Q_EMIT box->activated(index);
        }
        EXPECT_EQ(dialog->values()->at("pos_categ_ids").dump(), c.sent);
        click(QStringLiteral("product.cancel"));
    }
    // A first category the till does not hold stays the product's.
    storeRecord(QStringLiteral("product.product"), Json{{"id", kEspressoId},
                                                        {"display_name", "Espresso"},
                                                        {"lst_price", 2.5},
                                                        {"pos_categ_ids", {42}},
                                                        {"taxes_id", Json::array()}});
    ProductDialog *dialog = openProduct(kEspressoId);
    EXPECT_EQ(dialog->category(), std::optional<std::int64_t>(42));
    saveProduct();
    EXPECT_EQ(lastValues().at("pos_categ_ids").dump(), "[42]");
    // A new product is in the chosen category alone.
    dialog = openProduct(std::nullopt);
    auto *box = find<QComboBox>(QStringLiteral("product.category"));
    box->setCurrentIndex(box->findText(QStringLiteral("Desserts")));
    Q_EMIT box->activated(box->currentIndex());
    EXPECT_EQ(dialog->values(), std::nullopt);
    setText(QStringLiteral("product.name"), QStringLiteral("Lemon tart"));
    setText(QStringLiteral("product.price"), QStringLiteral("6"));
    EXPECT_EQ(dialog->values()->at("pos_categ_ids").dump(), "[3]");
}

// The switch starts where the back office left the product. A product taken off sale is not on the page at all: like
// the till, the page lists only what is on sale.
TEST_F(ProductDialogTest, AvailabilityStartsFromTheStoredRecord)
{
    const struct Case {
        const char *name;
        Json stored;
        bool startsOn;
    } cases[] = {
        {"on", Json(true), true},
        {"absent", Json(), true},
        {"not a flag", Json("yes"), true},
    };
    openPanel(AdminSection::products);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json record = {{"id", kEspressoId}, {"display_name", "Espresso"}, {"lst_price", 2.5}};
        if (!c.stored.is_null())
            record["available_in_pos"] = c.stored;
        storeRecord(QStringLiteral("product.product"), record);
        openProduct(kEspressoId);
        EXPECT_EQ(find<QCheckBox>(QStringLiteral("product.available"))->isChecked(), c.startsOn);
        saveProduct();
        EXPECT_EQ(lastValues().at("available_in_pos"), Json(c.startsOn));
    }
    // Turning it off sends false, and the product leaves the page.
    openProduct(kEspressoId);
    click(QStringLiteral("product.available"));
    saveProduct();
    EXPECT_EQ(lastValues().at("available_in_pos"), Json(false));
    EXPECT_TRUE(waitUntil([this] { return !shown(QStringLiteral("admin.product.%1").arg(kEspressoId)); }));
    EXPECT_TRUE(shown(QStringLiteral("admin.product.2")));
}

TEST_F(ProductDialogTest, AChosenPictureIsSentAt1024AndKeptAt256)
{
    openPanel(AdminSection::products);
    openProduct(kEspressoId);
    pickPicture(QStringLiteral("photo.jpg"), picture(4000, 3000), "JPEG");
    click(QStringLiteral("product.image"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("product.imagePreview")); }));
    EXPECT_EQ(platform().dialogs.openCaption, QStringLiteral("Image"));
    EXPECT_EQ(platform().dialogs.openExtensions, (QStringList{QStringLiteral("png"), QStringLiteral("jpg"),
                                                              QStringLiteral("jpeg"), QStringLiteral("webp")}));
    saveProduct();
    ASSERT_FALSE(shown(QStringLiteral("product")));

    const QByteArray sent = QByteArray::fromBase64(lastValues().at("image_1920").get<QString>().toLatin1());
    const QImage upload = QImage::fromData(sent, "PNG");
    EXPECT_EQ(upload.size(), QSize(1024, 768));
    const std::optional<QByteArray> kept = storedPicture(kEspressoId);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(QImage::fromData(*kept, "PNG").size(), QSize(256, 192));
    // The grid and the till's catalogue show it.
    EXPECT_TRUE(card(kEspressoId)->hasPicture());
    EXPECT_EQ(scope().catalog()->value().images().value(kEspressoId), *kept);
}

TEST_F(ProductDialogTest, PicturesAreReadFromEveryOfferedFormatAndOnlyFromPictures)
{
    openPanel(AdminSection::products);
    openProduct(std::nullopt);
    pickNext(writeFile(QStringLiteral("notes.png"), "This is not a picture, only text.\n"));
    click(QStringLiteral("product.image"));
    ASSERT_TRUE(waitUntil([&] { return !errorLine(QStringLiteral("product.error")).isEmpty(); }));
    EXPECT_EQ(errorLine(QStringLiteral("product.error")), QStringLiteral("This file is not a picture."));
    EXPECT_FALSE(shown(QStringLiteral("product.imagePreview")));

    pickPicture(QStringLiteral("cake.webp"), picture(600, 1200), "WEBP");
    click(QStringLiteral("product.image"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("product.imagePreview")); }));
    EXPECT_EQ(errorLine(QStringLiteral("product.error")), QString());
    // A picture that fails next leaves the chosen one in place.
    pickNext(writeFile(QStringLiteral("empty.jpg"), QByteArray()));
    click(QStringLiteral("product.image"));
    ASSERT_TRUE(waitUntil([&] { return !errorLine(QStringLiteral("product.error")).isEmpty(); }));
    EXPECT_TRUE(shown(QStringLiteral("product.imagePreview")));
    // Cancelling the picker changes nothing.
    pickNext(std::nullopt);
    click(QStringLiteral("product.image"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(QStringLiteral("product.imagePreview")));

    setText(QStringLiteral("product.name"), QStringLiteral("Lemon tart"));
    setText(QStringLiteral("product.price"), QStringLiteral("6"));
    saveProduct();
    const QImage upload =
        QImage::fromData(QByteArray::fromBase64(lastValues().at("image_1920").get<QString>().toLatin1()), "PNG");
    EXPECT_EQ(upload.size(), QSize(512, 1024));
    const std::optional<Product> stored = storedProduct(QStringLiteral("Lemon tart"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(QImage::fromData(*storedPicture(stored->id)).size(), QSize(128, 256));
}

// The back office accepts a new product but its picture cannot be stored here: the dialog stays open with the
// failure, and the second Save edits the product the back office made instead of creating another one.
TEST_F(ProductDialogTest, ASecondSaveAfterAFailedPictureEditsTheNewProduct)
{
    openPanel(AdminSection::products);
    openProduct(std::nullopt);
    pickPicture(QStringLiteral("tart.png"), picture(300, 300), "PNG");
    click(QStringLiteral("product.image"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("product.imagePreview")); }));
    setText(QStringLiteral("product.name"), QStringLiteral("Lemon tart"));
    setText(QStringLiteral("product.price"), QStringLiteral("18.5"));
    db().rawStatement(QStringLiteral("CREATE TRIGGER no_pictures BEFORE INSERT ON images "
                                     "BEGIN SELECT RAISE(FAIL, 'disk I/O error'); END"));
    saveProduct();
    ASSERT_TRUE(shown(QStringLiteral("product"))) << "the failure keeps the dialog open";
    EXPECT_FALSE(errorLine(QStringLiteral("product.error")).isEmpty());
    ASSERT_EQ(saves().size(), 1u);
    EXPECT_EQ(saves().front().json().value("op", ""), "create");
    const std::optional<Product> created = storedProduct(QStringLiteral("Lemon tart"));
    ASSERT_TRUE(created.has_value()) << "the record the back office returned is stored";

    db().rawStatement(QStringLiteral("DROP TRIGGER no_pictures"));
    saveProduct();
    EXPECT_FALSE(shown(QStringLiteral("product")));
    ASSERT_EQ(saves().size(), 2u);
    EXPECT_NE(saves().back().json().value("op", ""), "create");
    EXPECT_EQ(saves().back().json().value("id", Json()), Json(created->id));
    EXPECT_EQ(db().select<Product>(Query().eq(QStringLiteral("display_name"), QStringLiteral("Lemon tart"))).size(),
              1u);
    EXPECT_TRUE(storedPicture(created->id).has_value());
}

// Escape asks about a picture chosen or removed as it does about typed text; what the form fills in by itself after
// it opened (the taxes and pictures a later load brings) is no change of the person's, until the person changed
// something.
TEST_F(ProductDialogTest, EscapeAsksAboutPicturesButNotAboutWhatTheFormFilledInLater)
{
    storePicture(kEspressoId, picture(200, 200));
    openPanel(AdminSection::products);
    // Escape, and "Discard" when it asks; whether it asked. Either way the form ends closed.
    const auto escapeAsks = [this] {
        pressEscape();
        QCoreApplication::processEvents();
        bool asked = false;
        for (QWidget *window : QApplication::topLevelWidgets())
            asked = asked || (window->isVisible() && window->objectName() == u"product"_qs);
        if (asked) {
            EXPECT_NE(waitForDialog(QStringLiteral("unsaved")), nullptr);
            click(QStringLiteral("unsaved.discard"));
            EXPECT_TRUE(waitForDialogGone(QStringLiteral("unsaved")));
        }
        EXPECT_TRUE(waitForDialogGone(QStringLiteral("product")));
        return asked;
    };

    openProduct(kEspressoId);
    click(QStringLiteral("product.imageRemove"));
    EXPECT_TRUE(escapeAsks()) << "a stored picture removed";
    openProduct(2);
    pickPicture(QStringLiteral("photo.png"), picture(300, 200), "PNG");
    click(QStringLiteral("product.image"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("product.imagePreview")); }));
    EXPECT_TRUE(escapeAsks()) << "a picture chosen";
    // Chosen and dropped again on a product without a picture: nothing is left to lose.
    openProduct(2);
    pickPicture(QStringLiteral("photo.png"), picture(300, 200), "PNG");
    click(QStringLiteral("product.image"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("product.imagePreview")); }));
    click(QStringLiteral("product.imageRemove"));
    EXPECT_FALSE(escapeAsks()) << "a picture chosen and removed";
    EXPECT_TRUE(saves().empty());

    // A new product opened before the taxes came: the load that brings them puts the first tax on it, and a picture
    // fetched meanwhile shows on another product's form; neither is the person's change.
    const QString taxes = Taxe::table().name();
    db().rawStatement(u"CREATE TEMP TABLE kept_taxes AS SELECT * FROM %1"_qs.arg(taxes));
    db().rawStatement(u"DELETE FROM %1"_qs.arg(taxes));
    const auto taxesCome = [&] {
        db().rawStatement(u"INSERT INTO %1 SELECT * FROM kept_taxes"_qs.arg(taxes));
        scope().catalogVersion().bump();
        QCoreApplication::processEvents();
    };
    ProductDialog *dialog = openProduct(std::nullopt);
    EXPECT_TRUE(dialog->taxes().empty());
    taxesCome();
    EXPECT_EQ(dialog->taxes(), (std::vector<std::int64_t>{kVatId}));
    EXPECT_FALSE(escapeAsks()) << "taxes filled in by the form";
    openProduct(3);
    storePicture(3, picture(120, 120));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("product.imageRemove")); }));
    EXPECT_FALSE(escapeAsks()) << "a stored picture that came in later";

    // Once the person has typed, the form's own fill leaves the start as it was: Escape still asks.
    db().rawStatement(u"DELETE FROM %1"_qs.arg(taxes));
    openProduct(std::nullopt);
    setText(QStringLiteral("product.name"), QStringLiteral("Lemon tart"));
    taxesCome();
    EXPECT_TRUE(escapeAsks()) << "a typed name";
    EXPECT_TRUE(saves().empty());
}

TEST_F(ProductDialogTest, RemovingAPictureSendsFalseOnlyWhenOneWasStored)
{
    storePicture(kEspressoId, picture(200, 200));
    openPanel(AdminSection::products);

    // A stored picture removed: false, and the local picture goes.
    openProduct(kEspressoId);
    ASSERT_TRUE(shown(QStringLiteral("product.imageRemove")));
    click(QStringLiteral("product.imageRemove"));
    EXPECT_FALSE(shown(QStringLiteral("product.imageRemove")));
    saveProduct();
    EXPECT_EQ(lastValues().at("image_1920"), Json(false));
    EXPECT_FALSE(storedPicture(kEspressoId).has_value());
    EXPECT_FALSE(card(kEspressoId)->hasPicture());

    // Chosen, then removed, on a product without a picture: nothing about pictures is sent.
    openProduct(kEspressoId);
    pickPicture(QStringLiteral("photo.png"), picture(300, 200), "PNG");
    click(QStringLiteral("product.image"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("product.imagePreview")); }));
    click(QStringLiteral("product.imageRemove"));
    saveProduct();
    EXPECT_FALSE(lastValues().contains("image_1920"));
    EXPECT_FALSE(storedPicture(kEspressoId).has_value());

    // No picture chosen nor removed: the stored one stays as it is.
    storePicture(kEspressoId, picture(200, 200));
    const std::optional<QByteArray> before = storedPicture(kEspressoId);
    openProduct(kEspressoId);
    saveProduct();
    EXPECT_FALSE(lastValues().contains("image_1920"));
    EXPECT_EQ(storedPicture(kEspressoId), before);
}

} // namespace
} // namespace zarvo::test
