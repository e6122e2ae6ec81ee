#pragma once

#include "base/json.h"
#include "data/catalog_tables.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zarvo {

class AppScope;
class DialogBody;

// Creates a product (none) or edits one: picture, name, price, barcode, category, taxes and whether the till sells
// it. Saves through `saveMaster` ("product.product"); a chosen picture goes to the back office as a PNG of at most
// 1024 pixels and stays in the store as a 256-pixel preview. Closes itself once saved.
class ProductDialog : public QDialog {
public:
    static constexpr int kUploadSide = 1024;
    static constexpr int kPreviewSide = 256;

    ProductDialog(AppScope &scope, std::optional<Product> product, std::vector<PosCategory> categories,
                  QWidget *parent = nullptr);

    // The price as the field starts with it: the shortest decimal text that reads back as the same number, with
    // ".0" for a whole number.
    static QString priceText(double price);

    // The values Save would send now, or none when the name or the price is missing.
    std::optional<Json> values() const;
    const std::vector<std::int64_t> &taxes() const { return m_taxes; }
    std::optional<std::int64_t> category() const { return m_category; }
    bool saving() const { return m_saving; }

private:
    void refresh();
    void reloadTaxes();
    void reloadStoredPicture();
    void applyDefaultTax();
    void save();
    QCoro::Task<> runSave(Json values, bool storePicture, std::optional<QByteArray> preview);
    QCoro::Task<> choosePicture();
    void removePicture();
    void setError(const std::optional<QString> &text);
    void setSaving(bool saving);
    Json categoryIds() const;

    AppScope &m_scope;
    std::optional<Product> m_product;
    // The id the back office gave the new product this dialog saved.
    std::optional<std::int64_t> m_createdId;
    std::vector<PosCategory> m_categories;
    std::vector<Taxe> m_allTaxes;
    std::optional<std::int64_t> m_category;
    bool m_categoryChanged = false;
    std::vector<std::int64_t> m_taxes;
    bool m_saving = false;
    std::optional<QByteArray> m_upload;
    std::optional<QByteArray> m_preview;
    std::optional<QByteArray> m_stored;
    bool m_pictureRemoved = false;
    // Counts the pictures chosen, so that each choice differs from the one before.
    int m_pictureChoice = 0;

    DialogBody *m_scroll;
    QLabel *m_picture;
    QPushButton *m_change;
    QPushButton *m_remove;
    QLineEdit *m_name;
    QLineEdit *m_price;
    QLineEdit *m_barcode;
    QComboBox *m_categoryBox;
    QWidget *m_chips;
    QCheckBox *m_available;
    QLabel *m_error;
    QPushButton *m_save;
};

// Shows the dialog over `context` and waits until it closes.
QCoro::Task<> showProductDialog(AppScope &scope, QWidget *context, std::optional<Product> product,
                                std::vector<PosCategory> categories);

} // namespace zarvo
