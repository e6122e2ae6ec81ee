#pragma once

#include "admin/admin_data.h"
#include "ui/widgets/common_controls.h"

#include <QCoroTask>
#include <QHash>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace zarvo {

class AdminPage;
class AppScope;
class LazyGrid;

// The frame every catalogue page puts around the admin snapshot: a spinner until the first snapshot is there,
// the failure's text (centred) while loading it fails, otherwise the page, told of every new snapshot. While a
// save reloads the snapshot the page goes on showing the one before.
class AdminSnapshotView : public QWidget {
public:
    explicit AdminSnapshotView(AppScope &scope, QWidget *parent = nullptr);

    AppScope &scope() const { return m_scope; }
    // The snapshot on screen (none before the first).
    const AdminData *snapshot() const { return m_shown ? &*m_shown : nullptr; }

protected:
    // Called once the page is built (from the subclass's constructor): shows the current snapshot and follows it.
    void start(QWidget *page);
    // Puts the snapshot on the page.
    virtual void showSnapshot(const AdminData &data) = 0;
    // Sets the page's texts again in the active language.
    virtual void retranslate() {}
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    AppScope &m_scope;
    LivePtr<AdminData> m_data;
    std::optional<AdminData> m_shown;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QLabel *m_failure;
    QWidget *m_page = nullptr;
};

// Keeps a label's text at the start side of the layout (right in Arabic) whatever the script of the text.
void alignAtStart(QLabel *label);

// A filled button with a plus sign before its text, for the "New ..." action of a page.
QPushButton *makeNewButton(const QString &key, const QString &text);

// One product of the products grid: its picture (or the picture icon), its name on one line and its price.
class ProductCard : public QPushButton {
public:
    ProductCard(const Product &product, QPixmap picture, QString price, QWidget *parent = nullptr);

    const Product &product() const { return m_product; }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Product m_product;
    QPixmap m_picture;
    QString m_price;
};

// The admin page of the till's products: a grid of cards over the snapshot's products (by name), each opening
// the product dialog; "New product" opens it empty. Cards are made only while they are in view.
class ProductsPage : public AdminSnapshotView {
public:
    static constexpr int kMaxCardWidth = 170;
    static constexpr int kSpacing = 12;

    explicit ProductsPage(AppScope &scope, QWidget *parent = nullptr);

    LazyGrid *grid() const { return m_grid; }
    AdminPage *page() const { return m_page; }

protected:
    void showSnapshot(const AdminData &data) override;
    void retranslate() override;

private:
    QWidget *makeCard(int index);
    QPixmap pictureOf(std::int64_t productId);
    void edit(std::optional<Product> product);

    AdminPage *m_page;
    QPushButton *m_new;
    LazyGrid *m_grid;
    // Decoded pictures of the cards made so far, for the snapshot on screen.
    QHash<std::int64_t, QPixmap> m_pictures;
};

} // namespace zarvo
