#pragma once

#include "data/catalog_tables.h"
#include "data/live.h"
#include "data/sales_tables.h"
#include "sell/catalog.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace zarvo {

class AppScope;
class ArtBackground;
class OrderActions;
class OrderPanel;
class ProductGrid;
class ScanListener;

// Where a cashier builds one draft order: the catalogue on the left (search, category chips, product tiles) and
// the order panel on the right (lines, totals, "Send to kitchen", "Pay"). A product is added by a tap on its tile
// or by scanning its barcode while this screen is the one in front. Adds run one after the other, so a second
// quick tap on a product raises the line the first one made.
class OrderScreen : public QWidget {
    Q_OBJECT

public:
    OrderScreen(AppScope &scope, QString orderUuid, QString title, QWidget *parent = nullptr);
    ~OrderScreen() override;

    QString orderUuid() const { return m_orderUuid; }
    QString title() const { return m_title; }
    // The order's latest value; none until it is known (and after it was deleted).
    std::optional<LocalOrder> order() const;
    // An empty row in the app bar (a QHBoxLayout) for the order actions.
    QWidget *actionsSlot();

    // Runs one write of the sales engine and tells whether it succeeded. A refused write (a sales rule, the
    // back office, the store) shows its sentence for 2 seconds while the screen is shown; other failures pass.
    bool run(const std::function<void()> &write);
    // Shows the text in a floating snack bar 340 wide for 2 seconds, in place of the one on screen.
    void toast(const QString &text);

    // The products the grid shows now, in catalogue order.
    std::vector<std::int64_t> shownProductIds() const;
    ProductGrid *productGrid() const { return m_grid; }
    OrderPanel *panel() const { return m_panel; }

Q_SIGNALS:
    // After every new value of the order (or its disappearance).
    void orderChanged();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void retranslate();
    void onOrder();
    void onCatalog();
    void rebuildChips();
    void chooseCategory(std::optional<std::int64_t> category);
    void refilter();
    void showBackground();
    // Gives the title its whole width: the actions go compact while the title would be cut, and take their labels
    // back once there is room for them.
    void fitTitle();
    void addProduct(const Product &product);
    void barcodeAdd(const QString &code);
    void submitSearch();
    void payShortcut();
    void kitchenShortcut();

    AppScope &m_scope;
    QString m_orderUuid;
    QString m_title;
    std::optional<std::int64_t> m_category;
    bool m_reported = false;

    LivePtr<LocalOrder> m_order;
    LivePtr<Catalog> m_catalog;
    LivePtr<bool> m_retail;

    ArtBackground *m_lightBackground = nullptr;
    ArtBackground *m_darkBackground = nullptr;
    QLabel *m_titleLabel = nullptr;
    QPushButton *m_back = nullptr;
    QWidget *m_actions = nullptr;
    OrderActions *m_orderActions = nullptr;
    // The width the actions' labels take, measured when they went compact.
    int m_labelsWidth = 0;
    QLineEdit *m_search = nullptr;
    QHBoxLayout *m_chipRow = nullptr;
    std::vector<QPushButton *> m_chips;
    ProductGrid *m_grid = nullptr;
    QStackedWidget *m_right = nullptr;
    OrderPanel *m_panel = nullptr;
    ScanListener *m_scans = nullptr;
};

} // namespace zarvo
