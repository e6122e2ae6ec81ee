#pragma once

#include "data/app_database.h"
#include "data/device_tables.h"
#include "printing/receipt_template.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace zarvo {

// The six kinds of printed documents. A kind's name is its key in `receipt_templates` and the file
// name of its built-in template.
enum class TemplateKind { receipt, kitchen, report, statement, consumption, test };

inline constexpr std::array<TemplateKind, 6> allTemplateKinds{TemplateKind::receipt,     TemplateKind::kitchen,
                                                              TemplateKind::report,      TemplateKind::statement,
                                                              TemplateKind::consumption, TemplateKind::test};

QString templateKindName(TemplateKind kind);
std::optional<TemplateKind> templateKindFromName(QStringView name);

// Gives the text of an asset by its path in the bundle ("assets/templates/receipt.xml"); throws when
// there is no such asset.
using AssetTextLoader = std::function<QString(const QString &assetPath)>;

// Reads assets from the folder that holds the "assets" folder (the program's data folder). Each text is
// read once and kept.
AssetTextLoader assetFileLoader(QString dataDir);

// Custom templates per kind in the store, the built-in assets behind them, and the receipt logo.
class TemplateRepository {
public:
    static constexpr const char16_t *logoModel = u"receipt.logo";

    TemplateRepository(AppDatabase &database, AssetTextLoader assets)
        : m_database(database), m_assets(std::move(assets))
    {
    }

    static QString assetPath(TemplateKind kind);

    // The custom template's text when there is one, else the built-in one.
    QString source(TemplateKind kind);
    QString defaultSource(TemplateKind kind);
    // The template that applies, parsed again on every call; throws TemplateException when its text is
    // not a valid template.
    ReceiptTemplate templateFor(TemplateKind kind);
    // Validates first: an invalid text throws TemplateException and the stored template stays as it was.
    void save(TemplateKind kind, const QString &xml);
    // Back to the built-in template; no custom one is no failure.
    void reset(TemplateKind kind);
    bool isCustom(TemplateKind kind);

    std::optional<QByteArray> logo();
    // Replaces the logo; none removes it.
    void setLogo(const std::optional<QByteArray> &bytes);
    // "data:image/png;base64,..." whatever the image format (the renderer reads the bytes by their
    // content), or none without a logo.
    std::optional<QString> logoDataUri();

private:
    std::optional<StoredTemplate> custom(TemplateKind kind);

    AppDatabase &m_database;
    AssetTextLoader m_assets;
};

} // namespace zarvo
