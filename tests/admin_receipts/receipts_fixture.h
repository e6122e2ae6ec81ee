#pragma once

#include "admin/admin_fixture.h"

#include "admin/template_preview.h"
#include "data/device_tables.h"
#include "data/master_tables.h"
#include "support/printed_page.h"
#include "support/temp_platform.h"
#include "ui/admin/receipts_page.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace zarvo::test {

// The admin fixture with the receipts page at hand, files to upload and the previews to wait for.
class ReceiptsFixture : public AdminFixture {
protected:
    // Previews still painting end before the till goes, so nothing is left suspended.
    ~ReceiptsFixture() override
    {
        EXPECT_TRUE(waitUntil([this] { return !previews().busy(); })) << "a preview never finished";
    }

    TemplatePreviews &previews() { return templatePreviews(scope()); }
    TemplateRepository &templates() { return scope().templates(); }
    TempPlatform &platform() { return dynamic_cast<TempPlatform &>(scope().platform()); }

    // The panel on its receipts page, with the first preview computed.
    ReceiptsPage *openReceipts(QSize size = {1280, 860})
    {
        openPanel(AdminSection::receipts, size);
        auto *page = panel()->findChild<ReceiptsPage *>();
        EXPECT_NE(page, nullptr);
        if (page)
            settle(page->selectedKind(), page->languageCode());
        return page;
    }

    // Runs the event loop until the preview of the key has its outcome for the current revision.
    const TemplatePreviews::Member &settle(TemplateKind kind, const QString &language = QStringLiteral("en"))
    {
        const TemplatePreviews::Member &member = previews().watch(kind, language);
        EXPECT_TRUE(waitUntil([&] { return !member.computing; })) << "the preview never finished";
        QCoreApplication::processEvents();
        return member;
    }

    // A file in the platform's folder for the open dialog to give.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(platform().root()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The next open dialog picks this file.
    void pickNext(const QString &name, const QByteArray &bytes)
    {
        platform().dialogs.openChoice = writeFile(name, bytes);
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A small picture in the given format: a dark square on white.
    static QByteArray picture(const char *format)
    {
        QImage image(120, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.fillRect(10, 10, 100, 40, Qt::black);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

    // The built-in receipt with one line added before the cut.
    QByteArray receiptWith(const QString &xmlLine)
    {
        QString source = templates().defaultSource(TemplateKind::receipt);
        source.replace(QStringLiteral("  <cut/>"), xmlLine + QStringLiteral("\n  <cut/>"));
        return source.toUtf8();
    }

    static bool samePages(const std::vector<QImage> &a, const std::vector<QImage> &b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

    void addCustomer(std::int64_t id, const char *name)
    {
        db().insert(MasterRecordsCompanion::insert(QStringLiteral("res.partner"), id,
                                                   QString::fromStdString(Json{{"name", name}}.dump())));
    }
};

} // namespace zarvo::test
