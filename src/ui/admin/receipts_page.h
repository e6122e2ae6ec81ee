#pragma once

#include "printing/template_repository.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <QWidget>

#include <array>
#include <stdexcept>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QBoxLayout;
class QVBoxLayout;

namespace zarvo {

class AdminPage;
class AppLocalizations;
class AppScope;
class TemplatePreviews;

// Bytes that are not well-formed UTF-8; the message names the offset of the first bad byte.
class Utf8Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of UTF-8 bytes, refusing malformed sequences (stray continuation bytes, truncated or overlong
// sequences, surrogates, code points past U+10FFFF) with a Utf8Error. A leading byte-order mark is dropped.
QString decodeUtf8Strictly(const QByteArray &bytes);

// The label of a template kind in the active language ("Customer receipt", ...).
QString templateKindLabel(const AppLocalizations &l10n, TemplateKind kind);

// The XML editor of one kind's template. Save stores the text when it is a valid template and closes the dialog;
// a template error stays on the dialog, under the field, until the next Save.
class TemplateEditorDialog : public QDialog {
public:
    TemplateEditorDialog(TemplateRepository &templates, TemplateKind kind, const QString &source,
                         QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_editor; }

private:
    void save();

    TemplateRepository &m_templates;
    TemplateKind m_kind;
    QPlainTextEdit *m_editor;
    QLabel *m_error;
};

// The admin page of the printed documents: for each template kind its preview and whether it is customised, the
// template's upload, editing, download and reset, and the receipt logo. Every change bumps the previews'
// revision, so the previews and the logo read the store again.
class ReceiptsPage : public QWidget {
    Q_OBJECT

public:
    explicit ReceiptsPage(AppScope &scope, QWidget *parent = nullptr);

    TemplateKind selectedKind() const { return m_kind; }
    // "en" or "ar", after the active language.
    QString languageCode() const;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void select(TemplateKind kind);
    void showPreviewState(QWidget *state);
    void retranslate();
    void refreshPreview();
    void refreshLogo();
    // After a successful change: every preview and the logo read again, and the message shows.
    void changed(const QString &message);
    void run(QCoro::Task<> action);

    QCoro::Task<> uploadTemplate();
    QCoro::Task<> editTemplate();
    QCoro::Task<> downloadTemplate();
    void resetTemplate();
    QCoro::Task<> uploadLogo();
    void removeLogo();

    AppScope &m_scope;
    TemplatePreviews &m_previews;
    TemplateKind m_kind = TemplateKind::receipt;

    AdminPage *m_page;
    std::array<QPushButton *, 6> m_chips{};
    QBoxLayout *m_cardRow;
    QWidget *m_waiting;
    QLabel *m_failure;
    QLabel *m_templateError;
    QWidget *m_pages;
    QVBoxLayout *m_pagesLayout;
    QLabel *m_kindTitle;
    QLabel *m_status;
    QPushButton *m_upload;
    QPushButton *m_edit;
    QPushButton *m_download;
    QPushButton *m_reset;
    QLabel *m_help;
    QPushButton *m_guide;
    QLabel *m_logoHeading;
    QLabel *m_logo;
    QPushButton *m_logoUpload;
    QPushButton *m_logoRemove;
};

} // namespace zarvo
