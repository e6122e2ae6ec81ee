/*
 * Decides which template text a kind of document prints with, and keeps the receipt logo. A stored
 * custom text wins over the built-in asset, which comes through the injected loader; the chosen
 * text is then parsed on request. Both the database key and the asset path derive from the kind's
 * name, so changing a name cuts off the rows already stored under it. Saving parses before it
 * writes, and resetting deletes the row so that the built-in text applies again.
 */
#include "printing/template_repository.h"

#include "data/master_tables.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <memory>
#include <stdexcept>

namespace zarvo {

QString templateKindName(TemplateKind kind)
{
    switch (kind) {
    case TemplateKind::receipt:
        return u"receipt"_qs;
    case TemplateKind::kitchen:
        return u"kitchen"_qs;
    case TemplateKind::report:
        return u"report"_qs;
    case TemplateKind::statement:
        return u"statement"_qs;
    case TemplateKind::consumption:
        return u"consumption"_qs;
    case TemplateKind::test:
        return u"test"_qs;
    }
    return {};
}

std::optional<TemplateKind> templateKindFromName(QStringView name)
{
    // Compares against the forward mapping, so the two directions can't drift apart. The match is
    // exact and case-sensitive: "receipt" is found, "Receipt" gives none.
    for (const TemplateKind kind : allTemplateKinds) {
        if (templateKindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

AssetTextLoader assetFileLoader(QString dataDir)
{
    // Shared because std::function copies its callable: copies of the loader then use the same
    // cache. Nothing locks it, so they must not run on several threads at once.
    auto cache = std::make_shared<QHash<QString, QString>>();
    return [dataDir = std::move(dataDir), cache](const QString &assetPath) -> QString {
        if (const auto found = cache->constFind(assetPath); found != cache->constEnd())
            return *found;
        QFile file(QDir(dataDir).filePath(assetPath));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("Unable to load asset: " + assetPath.toStdString() + " (" +
                                     file.errorString().toStdString() + ")");
        const QString text = QString::fromUtf8(file.readAll());
        // Reached only after the file was opened; a failed open throws earlier and is tried again
        // on the next call. A file changed on disk later goes unnoticed by this loader.
        cache->insert(assetPath, text);
        return text;
    };
}

QString TemplateRepository::assetPath(TemplateKind kind)
{
    return u"assets/templates/"_qs + templateKindName(kind) + u".xml"_qs;
}

std::optional<StoredTemplate> TemplateRepository::custom(TemplateKind kind)
{
    return m_database.selectOptional<StoredTemplate>(Query().eq(u"kind"_qs, templateKindName(kind)));
}

QString TemplateRepository::source(TemplateKind kind)
{
    // Tests for the row, not its content: a stored empty text would still win over the built-in
    // one.
    if (const auto stored = custom(kind))
        return stored->content;
    return defaultSource(kind);
}

QString TemplateRepository::defaultSource(TemplateKind kind)
{
    return m_assets(assetPath(kind));
}

ReceiptTemplate TemplateRepository::templateFor(TemplateKind kind)
{
    // A stored text that no longer parses throws here; there is no fallback to the built-in
    // template.
    return ReceiptTemplate::parse(source(kind));
}

void TemplateRepository::save(TemplateKind kind, const QString &xml)
{
    // The parsed result is dropped; the call matters for its exception, which leaves before the
    // upsert.
    ReceiptTemplate::parse(xml);
    m_database.upsert(ReceiptTemplatesCompanion::insert(templateKindName(kind), xml, DateTime::nowLocal()));
}

void TemplateRepository::reset(TemplateKind kind)
{
    m_database.remove<StoredTemplate>(Query().eq(u"kind"_qs, templateKindName(kind)));
}

bool TemplateRepository::isCustom(TemplateKind kind)
{
    return custom(kind).has_value();
}

std::optional<QByteArray> TemplateRepository::logo()
{
    const auto rows = m_database.select<StoredImage>(
        Query().eq(u"model"_qs, QString::fromUtf16(logoModel)).eq(u"id"_qs, std::int64_t(1)));
    if (rows.empty())
        return std::nullopt;
    return rows.front().bytes;
}

void TemplateRepository::setLogo(const std::optional<QByteArray> &bytes)
{
    // One commit: a failed insert keeps the old logo.
    m_database.transaction([&] {
        // Removes every row of this model whatever its id, while logo() reads id 1 only, the id
        // inserted below.
        m_database.remove<StoredImage>(Query().eq(u"model"_qs, QString::fromUtf16(logoModel)));
        if (bytes)
            m_database.insert(ImagesCompanion::insert(QString::fromUtf16(logoModel), 1, *bytes));
    });
}

std::optional<QString> TemplateRepository::logoDataUri()
{
    const auto bytes = logo();
    if (!bytes)
        return std::nullopt;
    // Base64 is plain ASCII, so Latin-1 converts it without loss: the bytes "abc" end up as "YWJj"
    // after the comma.
    return u"data:image/png;base64,"_qs + QString::fromLatin1(bytes->toBase64());
}

} // namespace zarvo
