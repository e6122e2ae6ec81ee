#pragma once

#include "data/live.h"
#include "data/sales_tables.h"
#include "sell/catalog.h"
#include "ui/widgets/keyed_rows.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace zarvo {

class AppScope;

// The till home's body in retail mode: a large "New sale" button and the parked sales of the session (drafts
// without a table whose total is not zero, newest first), live. A tap on "New sale" calls the sale action without
// an order, a tap on a parked sale with that order.
class RetailHome : public QWidget {
public:
    using OnSale = std::function<void(std::optional<LocalOrder>)>;

    RetailHome(AppScope &scope, QString sessionUuid, OnSale onSale, QWidget *parent = nullptr);

    // The parked sales shown, in their order.
    const std::vector<LocalOrder> &shownSales() const { return m_shown; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    // Follows the parked sales: a row per sale, by its uuid; only the rows of sales that changed are shown anew.
    void refresh();
    void paintCaption();

    AppScope &m_scope;
    QString m_sessionUuid;
    OnSale m_onSale;
    LivePtr<std::vector<LocalOrder>> m_drafts;
    LivePtr<Catalog> m_catalog;
    std::vector<LocalOrder> m_shown;
    QLabel *m_empty = nullptr;
    std::optional<KeyedRows> m_rows;
    QPointer<QLabel> m_newSaleCaption;
};

} // namespace zarvo
