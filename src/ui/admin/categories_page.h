#pragma once

#include "ui/admin/products_page.h"

#include <cstdint>
#include <map>

class QVBoxLayout;

namespace zarvo {

// The admin page of the till's categories: one row per category (by sequence) with the number of products in
// it; a row opens the record form on the category's name, "New category" opens it empty.
class CategoriesPage : public AdminSnapshotView {
public:
    explicit CategoriesPage(AppScope &scope, QWidget *parent = nullptr);

    // Category id → the number of products listing it (a product in several categories counts in each).
    static std::map<std::int64_t, int> productCounts(const AdminData &data);

protected:
    void showSnapshot(const AdminData &data) override;
    void retranslate() override;

private:
    void edit(std::optional<PosCategory> category);

    AdminPage *m_page;
    QPushButton *m_new;
    QWidget *m_rowsHolder;
    QVBoxLayout *m_rows;
};

} // namespace zarvo
