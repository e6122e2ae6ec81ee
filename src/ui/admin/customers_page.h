#pragma once

#include "ui/admin/products_page.h"

namespace zarvo {

// The admin page of the back office's customers the till holds: one compact row per customer (by name) with the
// phone and e-mail under the name; a row opens the record form, "New customer" opens it empty. Rows are made
// only while they are in view.
class CustomersPage : public AdminSnapshotView {
public:
    static constexpr int kRowHeight = 56;

    explicit CustomersPage(AppScope &scope, QWidget *parent = nullptr);

    // A row's title: the customer's "name" when it is non-empty text, else "—".
    static QString titleOf(const Json &customer);
    // A row's subtitle: the "phone" and "email" that are non-empty texts, joined by " · ".
    static QString subtitleOf(const Json &customer);

    LazyGrid *list() const { return m_list; }

protected:
    void showSnapshot(const AdminData &data) override;
    void retranslate() override;

private:
    QWidget *makeRow(int index);
    void edit(std::optional<Json> customer);

    AdminPage *m_page;
    QPushButton *m_new;
    LazyGrid *m_list;
};

} // namespace zarvo
