#pragma once

#include "printing/receipt_blocks.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace zarvo {

// The one failure of templates. The message is English and is also the text form.
class TemplateException : public std::exception {
public:
    explicit TemplateException(QString message) : message(std::move(message)), m_utf8(this->message.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }
    QString toString() const { return message; }

    const QString message;

private:
    QByteArray m_utf8;
};

// A parsed and validated receipt template. The XML tree is kept and walked again on every
// rendering, so one template serves any number of data maps.
class ReceiptTemplate {
public:
    // Templates are files that managers supply: these bound what a hostile one can cost.
    static constexpr qsizetype maxLength = 4 * 1024 * 1024;
    static constexpr int maxDepth = 64;
    static constexpr qsizetype maxSteps = 200'000;

    struct Element {
        QString name; // without a namespace prefix
        std::vector<std::pair<QString, QString>> attributes;
        QString text; // all text inside, nested elements' text included, in document order
        std::vector<Element> children;

        const QString *attribute(QStringView key) const;
    };

    static ReceiptTemplate parse(const QString &xml);

    // The blocks for one data map; bad or missing data falls back and never throws. A template
    // whose loops would lay out more than `maxSteps` elements fails with a TemplateException.
    RBlockList render(const QVariantMap &data) const;

    // The root's "dir" as written ("auto" when absent).
    const QString &dir() const { return m_dir; }

private:
    ReceiptTemplate(std::shared_ptr<const Element> root, QString dir) : m_root(std::move(root)), m_dir(std::move(dir))
    {
    }

    std::shared_ptr<const Element> m_root;
    QString m_dir;
};

} // namespace zarvo
