/*
 * Shows the form that creates or edits one product and sends it to the back office. The
 * constructor fills the fields from the product row, its stored record and the catalogue. From
 * then on the members hold the chosen taxes and picture: handlers change them, and refresh() draws
 * the picture box and the tax chips anew. save() checks the form, turns it into JSON with values()
 * and starts runSave(), which passes it to saveMaster with a callback for the work that follows
 * once the back office has taken the product. showProductDialog() opens the dialog, waits for it
 * and disposes of it.
 */
#include "ui/admin/product_dialog.h"

#include "admin/save_master.h"
#include "base/files.h"
#include "base/images.h"
#include "data/app_database.h"
#include "data/master_tables.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "root/app_scope.h"
#include "sell/catalog.h"
#include "sync/api_exception.h"
#include "ui/admin/admin_page.h"
#include "ui/approval/dialog_parts.h"
#include "ui/widgets/amount_reader.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_fit.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/money_guard.h"
#include "ui/widgets/screen_flow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zarvo {

namespace {

// Used both to find the stored record and to save, so the form reads and writes the same kind of
// record.
const QString kModel = QStringLiteral("product.product");
// In logical pixels; boxPicture() multiplies it by the screen's pixel ratio.
constexpr int kPictureBox = 96;

// Adds a label with a line edit under it to the given layout and returns the edit. The key becomes
// the object name. The constructor passes empty captions, because the followLanguage() handler
// sets them.
QLineEdit *captionedField(QBoxLayout *column, const QString &key, const QString &caption)
{
    auto *box = new QVBoxLayout;
    box->setSpacing(4);
    auto *label = new QLabel(caption);
    auto *edit = new QLineEdit;
    edit->setObjectName(key);
    edit->setAccessibleName(caption);
    edit->setMinimumHeight(38);
    label->setBuddy(edit);
    box->addWidget(label);
    box->addWidget(edit);
    column->addLayout(box);
    return edit;
}

// The product's stored record as the back office last sent it, or none.
std::optional<Json> storedRecord(AppDatabase &database, std::int64_t id)
{
    const std::optional<MasterRecord> row =
        database.selectOptional<MasterRecord>(Query().eq(QStringLiteral("model"), kModel).eq(QStringLiteral("id"), id));
    if (!row)
        return std::nullopt;
    // Text that is no JSON, is no object or is nested too deeply counts as no record, so the
    // caller keeps its defaults instead of failing to open the form.
    try {
        std::optional<Json> record = parseJson(row->data);
        if (record && record->is_object())
            return record;
    } catch (const JsonDepthError &) {
    }
    return std::nullopt;
}

// A JSON list of ids as stored on the product row; none when it is not a list.
std::optional<Json> idList(const QString &text)
{
    try {
        std::optional<Json> list = parseJson(text);
        if (list && list->is_array())
            return list;
    } catch (const JsonDepthError &) {
    }
    return std::nullopt;
}

// Keeps the order of the list and the first of equal ids, and skips what is no integer: [5, 2, 5,
// "x"] gives 5, 2. The order matters, since the constructor takes the first id as the product's
// category. Text that is not a list gives no ids.
std::vector<std::int64_t> integersOf(const QString &text)
{
    std::vector<std::int64_t> ids;
    if (const std::optional<Json> list = idList(text)) {
        for (const Json &id : *list) {
            if (id.is_number_integer() && std::find(ids.begin(), ids.end(), id.get<std::int64_t>()) == ids.end())
                ids.push_back(id.get<std::int64_t>());
        }
    }
    return ids;
}

// The picture at the box's size, cut to rounded corners.
QPixmap boxPicture(const QByteArray &bytes, qreal devicePixelRatio)
{
    QPixmap source;
    // Bytes that hold no readable picture give a null pixmap, which refresh() answers with the
    // picture icon.
    if (!source.loadFromData(bytes))
        return {};
    // Painted in device pixels to stay sharp: at a ratio of 1.5 the box of 96 becomes 144 pixels
    // wide.
    const int side = int(std::lround(kPictureBox * devicePixelRatio));
    QPixmap shown(side, side);
    shown.fill(Qt::transparent);
    QPainter painter(&shown);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 12 * devicePixelRatio, 12 * devicePixelRatio);
    painter.setClipPath(clip);
    // Scaled until both sides cover the box, then centred, so the excess is cut off evenly. For a
    // side of 144, a picture of 400 by 200 becomes 288 by 144 and is drawn from x = -72.
    const QPixmap scaled = source.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawPixmap((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled);
    painter.end();
    // Set only after painting. Earlier, the painter would scale its coordinates by the ratio, and
    // those above are device pixels already.
    shown.setDevicePixelRatio(devicePixelRatio);
    return shown;
}

// A task with nothing to do, for the save callback, which has to return a task even when no
// picture needs storing.
QCoro::Task<> nothingMore()
{
    co_return;
}

// After the back office took the product: the local picture follows what the dialog did to it.
QCoro::Task<> storePicture(AppScope *scope, std::optional<QByteArray> preview, Json record)
{
    // The picture is stored under the id in the answer, as a new product has no other. An answer
    // without a whole-number id throws.
    const auto id = record.find("id");
    if (id == record.end() || !id->is_number_integer())
        throw FormatException(QStringLiteral("Invalid back-office answer: product"));
    std::optional<QString> writeDate;
    const auto date = record.find("write_date");
    if (date != record.end() && date->is_string())
        writeDate = QString::fromStdString(date->get<std::string>());
    // No preview means that the picture was removed: save() passes one only along with a newly
    // chosen picture. The write date stays empty when the record has none.
    scope->masterEdit().storeImage(id->get<std::int64_t>(), preview, writeDate);
    co_return;
}

} // namespace

// Writes the shortest decimal text that reads back as exactly this double, never with an exponent:
// 12.35 gives "12.35" and 5 gives "5.0". The largest double has 309 digits before the point, which
// the buffer can hold.
QString ProductDialog::priceText(double price)
{
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, price, std::chars_format::fixed);
    QString text = written.ec == std::errc() ? QString::fromLatin1(buffer, int(written.ptr - buffer))
                                             : QString::number(price, 'g', 17);
    // Infinity and not-a-number are left as they are; ".0" would make no sense after them.
    if (!text.contains(QLatin1Char('.')) && std::isfinite(price))
        text += QStringLiteral(".0");
    return text;
}

ProductDialog::ProductDialog(AppScope &scope, std::optional<Product> product, std::vector<PosCategory> categories,
                             QWidget *parent)
    : QDialog(parent), m_scope(scope), m_product(std::move(product)), m_categories(std::move(categories))
{
    setObjectName(QStringLiteral("product"));

    // A new product starts as available.
    bool available = true;
    if (m_product) {
        // The form edits the first category only. categoryIds() puts the others back when saving.
        const std::vector<std::int64_t> categoryIds = integersOf(m_product->posCategIds);
        if (!categoryIds.empty())
            m_category = categoryIds.front();
        m_taxes = integersOf(m_product->taxIds);
        // The till sells it as the back office last said; a record that does not say is sold.
        if (const std::optional<Json> record = storedRecord(scope.database(), m_product->id)) {
            const auto flag = record->find("available_in_pos");
            if (flag != record->end() && flag->is_boolean())
                available = flag->get<bool>();
        }
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(14);
    auto *heading = new SectionTitle(AppIcons::products, QString());
    outer->addWidget(heading);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(12);

    auto *pictureRow = new QHBoxLayout;
    pictureRow->setSpacing(14);
    m_picture = new QLabel;
    m_picture->setFixedSize(kPictureBox, kPictureBox);
    m_picture->setAlignment(Qt::AlignCenter);
    pictureRow->addWidget(m_picture);
    auto *pictureButtons = new QVBoxLayout;
    pictureButtons->setSpacing(6);
    pictureButtons->addStretch(1);
    m_change = makeButton(ButtonKind::outlined, QStringLiteral("product.image"), QString());
    dialog_parts::noDefault(m_change);
    m_remove = makeButton(ButtonKind::text, QStringLiteral("product.imageRemove"), QString());
    dialog_parts::noDefault(m_remove);
    pictureButtons->addWidget(m_change, 0, Qt::AlignLeading);
    pictureButtons->addWidget(m_remove, 0, Qt::AlignLeading);
    pictureButtons->addStretch(1);
    pictureRow->addLayout(pictureButtons, 1);
    column->addLayout(pictureRow);

    // The captions stay empty here and below; the language handler further down fills them in.
    m_name = captionedField(column, QStringLiteral("product.name"), QString());
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(12);
    m_price = captionedField(priceRow, QStringLiteral("product.price"), QString());
    m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Under the price, as wide as the row: what a scan into it means.
    QWidget *priceNote = guardMoneyField(m_price);
    // Numbers and codes read left to right in Arabic too.
    m_price->setLayoutDirection(Qt::LeftToRight);
    m_barcode = captionedField(priceRow, QStringLiteral("product.barcode"), QString());
    m_barcode->setLayoutDirection(Qt::LeftToRight);
    column->addLayout(priceRow);
    column->addWidget(priceNote);

    auto *categoryBox = new QVBoxLayout;
    categoryBox->setSpacing(4);
    auto *categoryLabel = new QLabel;
    m_categoryBox = new QComboBox;
    m_categoryBox->setObjectName(QStringLiteral("product.category"));
    m_categoryBox->setMinimumHeight(38);
    categoryLabel->setBuddy(m_categoryBox);
    // The first entry carries an invalid QVariant, which the handler below reads as no category.
    m_categoryBox->addItem(QStringLiteral("—"), QVariant());
    // Starts as true when the product has no category. That also keeps the loop from reading an
    // empty m_category, because the comparison is skipped once listed is true.
    bool listed = !m_category;
    for (const PosCategory &category : m_categories) {
        m_categoryBox->addItem(category.name, QVariant::fromValue(category.id));
        listed = listed || category.id == *m_category;
    }
    // A category the till does not hold stays the product's; it shows by its id.
    if (!listed)
        m_categoryBox->addItem(QStringLiteral("#%1").arg(*m_category), QVariant::fromValue(*m_category));
    // Has to come after the extra entry above, or a category the till does not hold would not be
    // found. With category 12 missing from the list, "#12" is added and selected.
    m_categoryBox->setCurrentIndex(m_category ? m_categoryBox->findData(QVariant::fromValue(*m_category)) : 0);
    // activated comes from a choice by the person and not from setCurrentIndex(), so filling the
    // form does not mark the category as changed.
    connect(m_categoryBox, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_categoryBox->itemData(index);
        const std::optional<std::int64_t> chosen =
            data.isValid() ? std::optional(data.value<std::int64_t>()) : std::nullopt;
        // Choosing the same entry again is no change. Once set, the flag stays set, and
        // categoryIds() then builds the list anew instead of returning the stored one.
        if (chosen != m_category)
            m_categoryChanged = true;
        m_category = chosen;
    });
    categoryBox->addWidget(categoryLabel);
    categoryBox->addWidget(m_categoryBox);
    column->addLayout(categoryBox);

    auto *taxesCaption = new QLabel;
    column->addWidget(taxesCaption);
    m_chips = new QWidget;
    auto *chipRows = new QVBoxLayout(m_chips);
    chipRows->setContentsMargins(0, 0, 0, 0);
    chipRows->setSpacing(8);
    column->addWidget(m_chips);

    m_available = new QCheckBox;
    m_available->setObjectName(QStringLiteral("product.available"));
    m_available->setChecked(available);
    column->addWidget(m_available, 0, Qt::AlignLeading);

    m_error = dialog_parts::errorLine(QStringLiteral("product.error"));
    column->addWidget(m_error);
    column->addStretch(1);

    // The form scrolls only when the window is too low for it; the dialog's own background shows through.
    content->setObjectName(QStringLiteral("product.formContent"));
    // The dot in the object name is escaped, since a style sheet would otherwise read it as the
    // start of a class. Naming the object keeps the rule off the fields inside.
    content->setStyleSheet(QStringLiteral("QWidget#product\\.formContent { background: transparent; }"));
    m_scroll = new DialogBody(content);
    m_scroll->setObjectName(QStringLiteral("product.form"));
    // 48 is the sum of the dialog's left and right margins of 24, so a form of 412 makes a dialog
    // 460 wide.
    m_scroll->setFixedWidth(460 - 48);
    outer->addWidget(m_scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("product.cancel"), QString());
    dialog_parts::noDefault(cancel);
    m_save = makeButton(ButtonKind::filled, QStringLiteral("product.save"), QString());
    m_save->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    dialog_parts::noDefault(m_save);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    outer->addLayout(buttons);

    // The captions are set in this one place, and the widgets above start out without them.
    // heading, taxesCaption and cancel are locals, so their pointers are copied into the handler;
    // the widgets belong to the dialog.
    followLanguage(this, [=, this](const AppLocalizations &l10n) {
        const QString title = m_product ? l10n.text(QStringLiteral("Edit product"), QStringLiteral("تعديل المنتج"))
                                        : l10n.text(QStringLiteral("New product"), QStringLiteral("منتج جديد"));
        setWindowTitle(title);
        setAccessibleName(title);
        heading->titleLabel()->setText(title);
        setButtonText(m_change, l10n.text(QStringLiteral("Change image"), QStringLiteral("تغيير الصورة")));
        setButtonText(m_remove, l10n.text(QStringLiteral("Remove image"), QStringLiteral("إزالة الصورة")));
        dialog_parts::setFieldCaption(m_name, l10n.text(QStringLiteral("Name"), QStringLiteral("الاسم")));
        dialog_parts::setFieldCaption(m_price, l10n.text(QStringLiteral("Price"), QStringLiteral("السعر")));
        dialog_parts::setFieldCaption(m_barcode, l10n.text(QStringLiteral("Barcode"), QStringLiteral("الباركود")));
        dialog_parts::setFieldCaption(m_categoryBox, l10n.text(QStringLiteral("Category"), QStringLiteral("الفئة")));
        taxesCaption->setText(l10n.text(QStringLiteral("Taxes"), QStringLiteral("الضرائب")));
        setButtonText(m_available, l10n.text(QStringLiteral("Available in POS"), QStringLiteral("متاح في نقطة البيع")));
        setButtonText(cancel, l10n.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
        setButtonText(m_save, l10n.text(QStringLiteral("Save"), QStringLiteral("حفظ")));
    });

    // For a new product the three fields stay empty.
    if (m_product) {
        m_name->setText(m_product->displayName);
        m_price->setText(priceText(m_product->lstPrice));
        m_barcode->setText(m_product->barcode.value_or(QString()));
    }

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &ProductDialog::save);
    connect(m_remove, &QPushButton::clicked, this, &ProductDialog::removePicture);
    connect(m_change, &QPushButton::clicked, this, [this] {
        startAction(this, choosePicture(),
                    {.showError = [this](const QString &sentence) { setError(sentence); }, .finished = {}});
    });
    // Every catalogue save reloads the taxes and the stored picture: the form fills itself in, which is no change
    // of the person's.
    connect(&scope.catalogVersion(), &LiveBase::changed, this, [this] {
        // The guard lives until the handler returns, so everything the reload changes in the form
        // happens under it.
        const FormFill fill(this);
        reloadTaxes();
    });
    connect(scope.catalog().get(), &LiveBase::changed, this, [this] {
        const FormFill fill(this);
        reloadStoredPicture();
        refresh();
    });
    // reloadTaxes() already draws once, but before the stored picture is read; the refresh() at
    // the end brings that picture in.
    reloadTaxes();
    reloadStoredPicture();
    refresh();
    fitDialogToWindow(this);
    // Comes last, when fields, picture and chips hold their starting values.
    askBeforeDiscarding(this, m_save);
}

// Reads the taxes again and redraws the chips. When that fails, the chips go and the reason is
// shown, but m_taxes keeps the chosen ids, so a later save still sends them.
void ProductDialog::reloadTaxes()
{
    try {
        m_allTaxes = m_scope.database().select<Taxe>();
    } catch (const std::exception &failure) {
        m_allTaxes.clear();
        setError(errorText(AppLocalizations::of(this), failure));
    }
    refresh();
}

void ProductDialog::reloadStoredPicture()
{
    // Cleared first, so a picture that has left the catalogue does not linger. A new product, or a
    // catalogue that is not loaded yet, has no stored picture.
    m_stored.reset();
    if (!m_product)
        return;
    const LivePtr<Catalog> catalog = m_scope.catalog();
    if (!catalog->current())
        return;
    const auto found = catalog->current()->images().constFind(m_product->id);
    if (found != catalog->current()->images().constEnd())
        m_stored = *found;
}

// Runs on each refresh(), so it also acts after a click. With the taxes 4 and 9 stored and only 9
// chosen for a new product, switching 9 off selects 4. An existing product may be left without any
// tax.
void ProductDialog::applyDefaultTax()
{
    // A new product carries at least the first tax while any tax exists.
    if (!m_product && m_taxes.empty() && !m_allTaxes.empty())
        m_taxes.push_back(m_allTaxes.front().id);
}

// Draws the picture box and the chips from the members alone, so it can be called at any time
// after a change. It replaces the chips, which is why their own click handler must not call it
// directly.
void ProductDialog::refresh()
{
    applyDefaultTax();

    // The picture box: the chosen picture, else the stored one unless removed, else the picture icon.
    const std::optional<QByteArray> &shown = m_preview ? m_preview : (m_pictureRemoved ? std::nullopt : m_stored);
    // Stays null both without a picture and when the bytes cannot be read; the icon is shown in
    // either case.
    QPixmap picture = shown ? boxPicture(*shown, devicePixelRatioF()) : QPixmap();
    m_picture->setObjectName(m_preview ? QStringLiteral("product.imagePreview") : QString());
    if (!picture.isNull()) {
        m_picture->setPixmap(picture);
        m_picture->setStyleSheet(QString());
    } else {
        m_picture->setPixmap(appIconPixmap(AppIcons::image, 36, devicePixelRatioF()));
        m_picture->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 40); border-radius: 12px;"));
    }
    // Goes by whether there are picture bytes, not by whether they could be drawn, so an
    // unreadable stored picture can still be removed.
    m_remove->setVisible(shown.has_value());
    // What the person did to the picture, for the question about unsaved changes.
    m_change->setProperty("formValue", m_upload ? u"chosen %1"_qs.arg(m_pictureChoice)
                                                : (m_pictureRemoved ? u"removed"_qs : QString()));

    // One chip per stored tax.
    QLayout *rows = m_chips->layout();
    // The layout is nested: each item in rows is itself a layout of chips. The inner items go
    // first, then deleting the outer item deletes the row layout. The stretch at the end of a row
    // has no widget and is just deleted.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *chip = row->takeAt(0)) {
                if (QWidget *widget = chip->widget()) {
                    // The chip remains a child of m_chips until its deferred deletion, so it is
                    // hidden to keep it from showing beside the new ones.
                    widget->hide();
                    widget->deleteLater();
                }
                delete chip;
            }
        }
        delete item;
    }
    QHBoxLayout *row = nullptr;
    int inRow = 0;
    for (const Taxe &tax : m_allTaxes) {
        // Three chips to a row: five taxes make one row of three and one of two.
        if (!row || inRow == 3) {
            row = new QHBoxLayout;
            row->setSpacing(8);
            static_cast<QVBoxLayout *>(rows)->addLayout(row);
            inRow = 0;
        }
        QPushButton *chip = dialog_parts::choice(QStringLiteral("product.tax.%1").arg(tax.id), tax.name);
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Copied for the handler, because tax refers into m_allTaxes, which reloadTaxes()
        // replaces.
        const std::int64_t id = tax.id;
        dialog_parts::setChosen(chip, std::find(m_taxes.begin(), m_taxes.end(), id) != m_taxes.end());
        connect(chip, &QPushButton::clicked, this, [this, id](bool checked) {
            if (checked) {
                // Keeps each id in m_taxes once, since the list is sent to the back office as it
                // stands.
                if (std::find(m_taxes.begin(), m_taxes.end(), id) == m_taxes.end())
                    m_taxes.push_back(id);
            } else {
                std::erase(m_taxes, id);
            }
            // Deferred: the chip that was clicked goes with the rebuild.
            QMetaObject::invokeMethod(this, &ProductDialog::refresh, Qt::QueuedConnection);
        });
        row->addWidget(chip);
        ++inRow;
    }
    // Pushes the chips of the last row to the leading side. Without any tax there is no row.
    if (row)
        row->addStretch(1);
}

// No text clears the line.
void ProductDialog::setError(const std::optional<QString> &text)
{
    dialog_parts::setErrorLine(m_error, text.value_or(QString()));
}

// The flag is needed besides the disabled button, because save() can also be called from the
// continuation it gives to amountsReadyToSave().
void ProductDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
}

// Builds the category list to send, with the form's one choice in first place. With [5, 8, 9]
// stored, choosing 7 gives [7, 8, 9], choosing 9 gives [9, 8] and choosing none gives [8, 9]. A
// new product gets the chosen category alone, or an empty list.
Json ProductDialog::categoryIds() const
{
    if (m_product && !m_categoryChanged) {
        // Left as it was: the product stays in every category it is in.
        if (std::optional<Json> stored = idList(m_product->posCategIds))
            return *stored;
        return Json::array();
    }
    Json ids = Json::array();
    if (m_product) {
        if (std::optional<Json> stored = idList(m_product->posCategIds))
            ids = *stored;
    }
    // Only the first category is chosen here; the others stay.
    if (!ids.empty())
        ids.erase(ids.begin());
    if (m_category) {
        // Leaves the chosen category out of the rest, so that it is not listed twice after being
        // put in front.
        Json rest = Json::array();
        for (const Json &id : ids) {
            if (!(id.is_number_integer() && id.get<std::int64_t>() == *m_category))
                rest.push_back(id);
        }
        ids = Json::array({*m_category});
        for (Json &id : rest)
            ids.push_back(std::move(id));
    }
    return ids;
}

// Turns the form into the fields to send, or gives nothing when the name is blank or the price
// cannot be read as an amount.
std::optional<Json> ProductDialog::values() const
{
    const QString name = m_name->text().trimmed();
    const std::optional<Decimal> price = readAmount(m_price->text());
    if (name.isEmpty() || !price)
        return std::nullopt;
    // An amount too large for a double would become infinite, which JSON cannot express.
    const double number = price->toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    Json values = Json::object();
    values["name"] = name;
    values["lst_price"] = number;
    const QString barcode = m_barcode->text().trimmed();
    // An empty barcode goes out as false, not as an empty text. save() relies on this: it looks
    // for another owner only when the value is a string.
    values["barcode"] = barcode.isEmpty() ? Json(false) : Json(barcode);
    values["pos_categ_ids"] = categoryIds();
    values["taxes_id"] = m_taxes;
    values["available_in_pos"] = m_available->isChecked();
    // The picture has three cases: a new one is sent as base64 text, a removed one as false, and
    // an untouched one is left out of the values altogether.
    if (m_upload)
        values["image_1920"] = QString::fromLatin1(m_upload->toBase64());
    else if (m_pictureRemoved)
        values["image_1920"] = false;
    return values;
}

void ProductDialog::save()
{
    // While a save is running, a second one does nothing. The amount check is given save() itself
    // to call, so a later run starts from the top and reads the fields anew.
    if (m_saving || !amountsReadyToSave(this, [this] { save(); }))
        return;
    std::optional<Json> sent = values();
    if (!sent) {
        setError(AppLocalizations::of(this).text(QStringLiteral("Required"), QStringLiteral("مطلوب")));
        return;
    }
    // A barcode is one product's: the till sells the first product that carries it, so a second would never sell.
    const Json &barcode = sent->at("barcode");
    // The id of the product being edited, or of the one an earlier Save from this form created. It
    // goes into the owner lookup so that the product's own barcode is not taken for another's.
    const std::optional<std::int64_t> id = m_product ? std::optional(m_product->id) : m_createdId;
    // barcode refers into sent, so this check has to be done before sent is moved into runSave()
    // below.
    if (barcode.is_string()) {
        const QString code = barcode.get<QString>();
        if (const std::optional<Product> owner = barcodeOwner(m_scope.database(), code, id)) {
            setError(AppLocalizations::of(this).text(
                QStringLiteral("The barcode %1 already belongs to %2.").arg(ltr(code), isolated(owner->displayName)),
                QStringLiteral("الباركود %1 مستخدم من قبل للمنتج %2.").arg(ltr(code), isolated(owner->displayName))));
            return;
        }
    }
    // Set before the task starts, so no second click can slip in between.
    setSaving(true);
    // What to do with the picture is settled now and passed by value; a picture chosen or removed
    // during the wait does not change what this save stores.
    const bool storePicture = m_upload.has_value() || m_pictureRemoved;
    // For a removed picture nothing is passed, which storePicture() hands on as no image.
    std::optional<QByteArray> preview = m_upload ? m_preview : std::nullopt;
    startAction(this, runSave(std::move(*sent), storePicture, std::move(preview)),
                {.showError = [this](const QString &sentence) { setError(sentence); },
                 .finished = [this] { setSaving(false); }});
}

// Sends the values and closes the dialog when that succeeds. The callback does the work between
// the back office's answer and the end of the save: it remembers a new product's id, then stores
// the picture locally.
QCoro::Task<> ProductDialog::runSave(Json values, bool storePicture, std::optional<QByteArray> preview)
{
    QPointer<ProductDialog> self(this);
    // The callback may run after the dialog is gone, so it gets the scope as a pointer of its own
    // and does not go through m_scope.
    AppScope *scope = &m_scope;
    // Once the back office holds a new product, a later Save edits it, even when a step after that failed.
    OnMasterSaved onSaved = [self, scope, storePicture, preview](Json record) -> QCoro::Task<> {
        // Only a new product needs its id remembered, and only while the dialog still exists. A
        // record without a whole-number id leaves m_createdId as it was.
        const auto id = record.find("id");
        if (self && !self->m_product && id != record.end() && id->is_number_integer())
            self->m_createdId = id->get<std::int64_t>();
        // The bool of the same name hides the function, hence the namespace in the call. The
        // lambda returns the task instead of awaiting it, so it is no coroutine itself, and the
        // task holds its own copies of the arguments instead of relying on the lambda's captures.
        if (storePicture)
            return zarvo::storePicture(scope, preview, std::move(record));
        return nothingMore();
    };
    const std::optional<std::int64_t> id = m_product ? std::optional(m_product->id) : m_createdId;
    QCoro::Task<std::optional<QString>> saving =
        saveMaster(m_scope, this, kModel, std::move(values), id, std::move(onSaved));
    const std::optional<QString> answer = co_await std::move(saving);
    // When the dialog was closed or destroyed during the wait, the outcome is not shown and
    // nothing is left to close. Closing it does not call the save back.
    if (!self || !self->isVisible())
        co_return;
    self->setSaving(false);
    // The answer is the error sentence, or nothing on success; setError() then clears the line and
    // the dialog is accepted.
    self->setError(answer);
    if (!answer)
        self->accept();
}

// Picks a file and makes two PNG copies of it: a large one to send and a small one for the box and
// the local store.
QCoro::Task<> ProductDialog::choosePicture()
{
    QPointer<ProductDialog> self(this);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const PickFile &pick = m_scope.pickFile();
    QCoro::Task<std::optional<PickedFile>> picking =
        pick(l10n.text(QStringLiteral("Image"), QStringLiteral("صورة")),
             {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp")});
    std::optional<PickedFile> file = co_await std::move(picking);
    if (!self || !file)
        co_return;
    QByteArray upload;
    QByteArray preview;
    // Both copies are made before any member changes, so a failure in either leaves the earlier
    // picture in place.
    try {
        QCoro::Task<QByteArray> large = resizeToPng(file->bytes, kUploadSide);
        upload = co_await std::move(large);
        QCoro::Task<QByteArray> small = resizeToPng(file->bytes, kPreviewSide);
        preview = co_await std::move(small);
    } catch (const ImageFormatError &) {
        // The dialog can close during the conversion, so it is checked here as well as after the
        // try block.
        if (self)
            self->setError(AppLocalizations::of(self).text(QStringLiteral("This file is not a picture."),
                                                           QStringLiteral("هذا الملف ليس صورة.")));
        co_return;
    }
    if (!self)
        co_return;
    self->m_upload = std::move(upload);
    // The counter goes into the "formValue" property, so a second choice reads "chosen 2" after
    // "chosen 1" and counts as a further change.
    ++self->m_pictureChoice;
    self->m_preview = std::move(preview);
    // A new picture takes back an earlier removal; otherwise dropping it later would be mixed up
    // with the older state.
    self->m_pictureRemoved = false;
    self->setError(std::nullopt);
    self->refresh();
}

// When a chosen picture covers a stored one, a single click clears both, and the box shows the
// icon.
void ProductDialog::removePicture()
{
    m_upload.reset();
    m_preview.reset();
    // Only a stored picture is removed from the back office; a picture only chosen here is simply dropped.
    if (m_stored)
        m_pictureRemoved = true;
    refresh();
}

// Opens the dialog and finishes when it closes. The dialog's answer is not used, because saving is
// done inside it.
QCoro::Task<> showProductDialog(AppScope &scope, QWidget *context, std::optional<Product> product,
                                std::vector<PosCategory> categories)
{
    QPointer<ProductDialog> dialog = new ProductDialog(scope, std::move(product), std::move(categories), context);
    QCoro::Task<std::optional<int>> waiting = awaitDialog(dialog);
    co_await std::move(waiting);
    // The dialog is a child of context and may have been destroyed with it during the wait.
    if (dialog)
        dialog->deleteLater();
}

} // namespace zarvo
