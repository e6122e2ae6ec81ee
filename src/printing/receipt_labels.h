#pragma once

#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <utility>
#include <vector>

namespace zarvo {

// The fixed words of printed documents, one table per language with the same keys in the same order.
// Receipt data carries a whole table under "t", so templates can print any of them; screens that show
// figures of a report read the same tables, so a word never differs between the screen and the paper.
class ReceiptLabels {
public:
    // "ar" gives the Arabic table; any other code, an empty one included, the English table.
    static const ReceiptLabels &of(QStringView languageCode);
    static const ReceiptLabels &english();
    static const ReceiptLabels &arabic();

    // Key and text, in table order.
    const std::vector<std::pair<QString, QString>> &entries() const { return m_entries; }
    // The text of a key, or an empty text for a key the table does not have.
    QString text(QStringView key) const { return m_map.value(key.toString()).toString(); }
    // The table as the receipt data's "t".
    const QVariantMap &map() const { return m_map; }

private:
    explicit ReceiptLabels(std::vector<std::pair<QString, QString>> entries);

    std::vector<std::pair<QString, QString>> m_entries;
    QVariantMap m_map;
};

} // namespace zarvo
