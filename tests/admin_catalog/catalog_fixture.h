/*
 * Drives one product or category save from both ends: it hands a file to the picker, opens a
 * dialog by its key, types, presses Save, then reads the requests the back office got and the rows
 * the database now holds. Helpers that write to the database directly invalidate the admin data
 * and bump the catalogue version after the write, so a reload they cause reads the new row.
 * goOffline() and comeBack() work as a pair through the saved port.
 */
#pragma once

#include "admin/admin_fixture.h"
#include "support/temp_platform.h"

#include "admin/admin_data.h"
#include "data/master_data_repository.h"
#include "data/master_tables.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/lazy_grid.h"
#include "ui/admin/product_dialog.h"
#include "ui/admin/products_page.h"

#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>

namespace zarvo::test {

// The admin panel over the screen fixture's restaurant, with pictures the file picker hands out and the requests
// the back office received for saves.
class CatalogFixture : public AdminFixture {
protected:
    static inline const QString kProductPath = QStringLiteral("/master/product.product");

    // The cast is to a reference, so a scope with another kind of platform throws std::bad_cast
    // here instead of giving null.
    TempPlatform &platform() { return dynamic_cast<TempPlatform &>(scope().platform()); }

    // The file picker gives this file next (none: the user cancels).
    void pickNext(const std::optional<QString> &path) { platform().dialogs.openChoice = path; }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes may still be buffered here; the QFile's destructor flushes and closes it on
        // return, before the caller can hand the path on.
        file.write(bytes);
        return path;
    }
    static QByteArray encoded(const QImage &image, const char *format)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format)) << format;
        return bytes;
    }
    static QImage picture(int width, int height, QColor color = QColor(0xE0, 0xB0, 0x40))
    {
        QImage image(width, height, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so without the fill the encoded bytes could differ
        // from run to run.
        image.fill(color);
        return image;
    }
    // A picture file the picker hands out next.
    QString pickPicture(const QString &name, const QImage &image, const char *format)
    {
        const QString path = writeFile(name, encoded(image, format));
        pickNext(path);
        return path;
    }

    ProductDialog *openProduct(std::optional<std::int64_t> id)
    {
        // The button must be on the open page: a product's own card for an id, the "new" button
        // for none.
        click(id ? QStringLiteral("admin.product.%1").arg(*id) : QStringLiteral("products.new"));
        return static_cast<ProductDialog *>(waitForDialog(QStringLiteral("product")));
    }
    void setText(const QString &key, const QString &text)
    {
        find<QLineEdit>(key)->clear();
        if (!text.isEmpty())
            type(key, text);
    }
    // Clicks Save on the dialog and waits until it closed or shows its answer with Save enabled again.
    void saveDialog(const QString &dialogKey, const QString &saveKey)
    {
        auto *save = find<QPushButton>(saveKey);
        // The dialog may be deleted while the wait below handles events. The QPointer then turns
        // null, and as it is tested first, the raw save pointer is not touched after its window is
        // gone.
        QPointer<QWidget> dialog = save ? save->window() : nullptr;
        click(saveKey);
        EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible() || save->isEnabled(); }))
            << dialogKey.toStdString();
        QCoreApplication::processEvents();
    }
    void saveProduct() { saveDialog(QStringLiteral("product"), QStringLiteral("product.save")); }

    std::vector<RecordedRequest> saves(const QString &path = kProductPath) { return backOffice().requestsTo(path); }
    Json lastValues(const QString &path = kProductPath)
    {
        // With no request, or a body without "values", the result is a null Json. The recorded
        // failure does not stop the test.
        const std::vector<RecordedRequest> sent = saves(path);
        if (sent.empty()) {
            ADD_FAILURE() << "nothing was sent to " << path.toStdString();
            return Json();
        }
        return sent.back().json().value("values", Json());
    }
    std::optional<Json> storedRecord(const QString &model, std::int64_t id)
    {
        const std::optional<MasterRecord> row =
            db().selectOptional<MasterRecord>(Query().eq(QStringLiteral("model"), model).eq(QStringLiteral("id"), id));
        if (!row)
            return std::nullopt;
        return parseJson(row->data);
    }
    std::optional<Product> storedProduct(const QString &name)
    {
        return db().selectOptional<Product>(Query().eq(QStringLiteral("display_name"), name));
    }
    std::optional<QByteArray> storedPicture(std::int64_t productId)
    {
        const std::optional<StoredImage> row = db().selectOptional<StoredImage>(
            Query().eq(QStringLiteral("model"), QStringLiteral("product.product")).eq(QStringLiteral("id"), productId));
        return row ? std::optional(row->bytes) : std::nullopt;
    }
    void storePicture(std::int64_t productId, const QImage &image)
    {
        scope().masterEdit().storeImage(productId, encoded(image, "PNG"), std::nullopt);
        scope().catalogVersion().bump();
        adminDataProvider(scope()).invalidate();
    }
    // Writes the product's stored record as the back office would have sent it.
    void storeRecord(const QString &model, const Json &record)
    {
        MasterDataRepository(db()).upsertRecord(model, record);
        adminDataProvider(scope()).invalidate();
        scope().catalogVersion().bump();
    }
    // The back office goes away, then comes back on the same port.
    void goOffline()
    {
        // The port is read before the server stops, while it is surely still set; comeBack() needs
        // it, as m_port is 0 until then.
        m_port = backOffice().port();
        stopBackOffice();
    }
    void comeBack() { backOffice().server().listen(QHostAddress::LocalHost, m_port); }
    ProductCard *card(std::int64_t productId)
    {
        auto *card = dynamic_cast<ProductCard *>(find<QPushButton>(QStringLiteral("admin.product.%1").arg(productId)));
        EXPECT_NE(card, nullptr) << productId;
        return card;
    }
    // A hidden line reads as an empty text, so tests can compare with QString() to say that no
    // error shows.
    QString errorLine(const QString &key) { return shown(key) ? textOf(key) : QString(); }

private:
    QTemporaryDir m_files;
    quint16 m_port = 0;
};

} // namespace zarvo::test
