#pragma once

#include "base/clock.h"
#include "printing/template_repository.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace zarvo {

class AppDatabase;
class AppScope;
class PrintService;

// How one kind's template looks in one language, painted for 80 mm paper.
struct TemplatePreview {
    // The kind has a custom template.
    bool custom = false;
    // The message of the template error met while filling or painting the template; none on success.
    std::optional<QString> error;
    // The painted pages in order; empty when there is an error.
    std::vector<QImage> pages;
};

// The data every preview kind is filled with: the base map (`ReceiptDataBuilder::common`) with the sample order
// Z1-00042 added (two lines, one tax, one cash payment, total 38.18, change 11.82).
QVariantMap sampleReceipt(QVariantMap base);
// The base map with the sample kitchen ticket added: printer "Kitchen", table 5 with the language's word for
// table, two items to make and one cancelled.
QVariantMap sampleKitchenTicket(QVariantMap base, const QString &languageCode);

// What the preview of a kind is filled with: the store's own data where it has some (the newest paid order, the
// newest session as an X or Z report, the balances of all customers), sample data otherwise. Reads the store
// synchronously; a failing read or a template error is raised.
QVariantMap templatePreviewData(AppDatabase &database, TemplateRepository &templates, const Clock &clock,
                                TemplateKind kind, const QString &languageCode);

// Fills and paints one preview. A template error becomes the preview's `error`; any other failure is raised.
QCoro::Task<TemplatePreview> computeTemplatePreview(AppDatabase &database, TemplateRepository &templates,
                                                    PrintService &printing, Clock clock, TemplateKind kind,
                                                    QString languageCode);

// The previews of the receipts page and the revision that makes them read again. One per scope, kept for the
// whole run: a preview shows the store as it was when it was last computed, until the next `bump`, also across
// closing and reopening the page. Each (kind, language) is computed apart, the first time it is asked for and
// again when it is asked for after a bump; meanwhile the old outcome stays.
class TemplatePreviews : public QObject {
    Q_OBJECT

public:
    // One (kind, language code) preview.
    struct Member {
        // The latest outcome, or none before the first one.
        std::optional<TemplatePreview> value;
        // Set when the latest computation failed otherwise than with a template error.
        std::exception_ptr failure;
        // Whether a computation is under way.
        bool computing = false;
        // The revision the latest computation was started for.
        int revision = -1;
        // Counts the computations started; an outcome of an older one is dropped.
        int generation = 0;

        // No outcome yet: the first computation is still running.
        bool waiting() const { return !value && !failure; }
    };

    explicit TemplatePreviews(AppScope &scope);

    // Starts at 0 with the run; every change of a template or of the receipt logo adds one.
    int revision() const { return m_revision; }
    // Makes every preview and the logo read again the next time they are asked for.
    void bump();

    // The member of the key, computed now when it is new or older than the revision.
    const Member &watch(TemplateKind kind, const QString &languageCode);
    // The member as it stands, without computing; none before its first `watch`.
    const Member *peek(TemplateKind kind, const QString &languageCode) const;
    // The stored receipt logo as of the last read, read again after each bump.
    const std::optional<QByteArray> &logo();

    // Whether a computation is under way.
    bool busy() const;
    // How many previews were computed, for the tests of the cache.
    int computations() const { return m_computations; }

Q_SIGNALS:
    void revisionChanged();
    // A member has a new outcome.
    void previewChanged();

private:
    using Key = std::pair<TemplateKind, QString>;

    QCoro::Task<> compute(Key key, int generation);

    AppScope &m_scope;
    int m_revision = 0;
    int m_computations = 0;
    std::map<Key, Member> m_members;
    std::optional<QByteArray> m_logo;
    int m_logoRevision = -1;
};

// The one set of previews of the scope, made at its first use and owned by the scope.
TemplatePreviews &templatePreviews(AppScope &scope);

} // namespace zarvo
