/*
 * Shows a preview of the print template picked by a row of chips, and lets the user upload, edit,
 * download or reset that template and upload or remove a logo. The preview comes from a shared
 * object: refreshPreview() watches it for the current kind and language and puts one of four
 * states on screen. Actions that change what is stored call bump() on that object, and its
 * revisionChanged signal redraws both preview and logo. Actions that wait for a file or a dialog
 * are coroutines; those that touch the page after the wait first check that it is still shown.
 */
#include "ui/admin/receipts_page.h"

#include "admin/template_preview.h"
#include "base/images.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "printing/receipt_template.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/template_guide.h"
#include "ui/approval/dialog_parts.h"
#include "ui/loader/busy_spinner.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/screen_flow.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace zarvo {

namespace {

// In logical pixels; refreshPreview() multiplies it by the screen's pixel ratio before scaling a
// page.
constexpr int kPreviewWidth = 316;
constexpr int kLogoHeight = 56;
// The page width from which the template and logo cards stand beside the preview.
constexpr int kSideBySideFrom = 820;

QString helpText(const AppLocalizations &l10n)
{
    return l10n.text(
        QStringLiteral("Templates are XML files with tags such as text, row/col, line, image, qr, each, if, cut and "
                       "drawer, and placeholders like order.total written between double curly brackets. The template "
                       "guide lists every tag, placeholder and the data of each kind."),
        QStringLiteral("القوالب ملفات XML بوسوم مثل text و row/col و line و image و qr و each و if و cut و drawer، "
                       "ومتغيرات مثل order.total تُكتب بين قوسين معقوفين مزدوجين. دليل القوالب يسرد كل الوسوم "
                       "والمتغيرات وبيانات كل نوع."));
}

QString guideText(const AppLocalizations &l10n)
{
    return l10n.text(QStringLiteral("Template guide"), QStringLiteral("دليل القوالب"));
}

// The button that opens the template guide inside the program.
QPushButton *guideButton(const QString &key, const AppLocalizations &l10n)
{
    QPushButton *button = makeButton(ButtonKind::text, key, guideText(l10n));
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The button is also the context object of the connection, so the handler goes away together
    // with it.
    QObject::connect(button, &QPushButton::clicked, button, [button] { showTemplateGuide(button); });
    return button;
}

QString templateErrorText(const AppLocalizations &l10n, const QString &message)
{
    return l10n.text(QStringLiteral("Template error: "), QStringLiteral("خطأ في القالب: ")) + message;
}

void setText(QPushButton *button, const QString &text)
{
    // The accessible name is set along with the text; otherwise a screen reader could go on
    // announcing the placeholder or the former language.
    button->setText(text);
    button->setAccessibleName(text);
}

QLabel *wrapped(const QString &key)
{
    auto *label = new QLabel;
    label->setObjectName(key);
    label->setWordWrap(true);
    return label;
}

QLabel *boldLabel(int pixelSize)
{
    auto *label = new QLabel;
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when it is malformed.
int sequenceLength(const unsigned char *bytes, qsizetype size, qsizetype at)
{
    const unsigned char lead = bytes[at];
    if (lead < 0x80)
        return 1;
    // 80 to BF is the usual range of a second byte. A few lead bytes narrow it below, which is
    // enough to rule out the forbidden code points without decoding the character.
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // No overlong forms and no surrogates.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // No overlong forms and nothing past U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Reached by a continuation byte without a lead (80 to BF), by C0 and C1, and by F5 to FF.
        return 0;
    }
    // Must come before the bytes after the lead are read: a sequence cut off by the end of the
    // data counts as malformed instead of being read past the end.
    if (at + length > size)
        return 0;
    // For example E2 82 AC passes with 82 inside 80 to BF and gives 3, while ED A0 80, a
    // surrogate, fails because A0 is above 9F.
    const unsigned char second = bytes[at + 1];
    if (second < low || second > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        // A continuation byte has 10 as its top two bits, so masking with C0 must leave 80.
        if ((bytes[at + i] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

// Checks the whole input before converting it, because QString::fromUtf8 replaces malformed bytes
// instead of reporting them. Throws Utf8Error with the offset at which the first bad sequence
// starts: for 41 C3 28 the first byte passes, C3 needs a second byte from 80 to BF, 28 is not one,
// and the error names offset 1. Empty input gives an empty string.
QString decodeUtf8Strictly(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype at = 0; at < size;) {
        const int length = sequenceLength(data, size, at);
        if (length == 0)
            throw Utf8Error("Invalid UTF-8 byte (at offset " + std::to_string(at) + ")");
        at += length;
    }
    // The byte order mark is dropped after the check, so the offsets in errors count from the
    // start of the file.
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    return QString::fromUtf8(text);
}

QString templateKindLabel(const AppLocalizations &l10n, TemplateKind kind)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a kind is added. A value outside the enumeration gets an empty text.
    switch (kind) {
    case TemplateKind::receipt:
        return l10n.text(QStringLiteral("Customer receipt"), QStringLiteral("إيصال العميل"));
    case TemplateKind::kitchen:
        return l10n.text(QStringLiteral("Kitchen ticket"), QStringLiteral("تذكرة المطبخ"));
    case TemplateKind::report:
        return l10n.text(QStringLiteral("X / Z report"), QStringLiteral("تقرير X / Z"));
    case TemplateKind::statement:
        return l10n.text(QStringLiteral("Account statement"), QStringLiteral("كشف الحساب"));
    case TemplateKind::consumption:
        return l10n.text(QStringLiteral("Kitchen consumption"), QStringLiteral("استهلاك المطبخ"));
    case TemplateKind::test:
        return l10n.text(QStringLiteral("Test print"), QStringLiteral("طباعة تجريبية"));
    }
    return {};
}

// ---- The editor -----------------------------------------------------------------------------------------------

TemplateEditorDialog::TemplateEditorDialog(TemplateRepository &templates, TemplateKind kind, const QString &source,
                                           QWidget *parent)
    : QDialog(parent), m_templates(templates), m_kind(kind)
{
    setObjectName(QStringLiteral("template.editorDialog"));
    const AppLocalizations &l10n = AppLocalizations::of(parent ? static_cast<QObject *>(parent) : this);
    resize(820, 640);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    QLabel *heading = boldLabel(20);
    heading->setWordWrap(true);
    column->addWidget(heading);

    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("template.editor"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    m_editor->setFont(mono);
    // XML reads left to right in Arabic too.
    m_editor->setLayoutDirection(Qt::LeftToRight);
    // Long lines scroll sideways, so the line breaks on screen are those of the template itself.
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab types a tab character into the XML instead of moving to the next control.
    m_editor->setTabChangesFocus(false);
    m_editor->setPlainText(source);
    column->addWidget(m_editor, 1);

    m_error = dialog_parts::errorLine(QStringLiteral("template.editorError"));
    // Leaves room for three lines of text: with a line spacing of 16 the limit is 52 pixels. A
    // longer message cannot take more height from the editor.
    m_error->setMaximumHeight(m_error->fontMetrics().lineSpacing() * 3 + 4);
    column->addWidget(m_error);

    QLabel *help = wrapped(QStringLiteral("template.editorHelp"));
    help->setProperty("kind", QStringLiteral("hint"));
    column->addWidget(help);
    QPushButton *guide = guideButton(QStringLiteral("template.editorGuide"), l10n);
    dialog_parts::noDefault(guide);
    column->addWidget(guide, 0, Qt::AlignLeading);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Both buttons start without a text; the followLanguage callback at the end of the constructor
    // supplies it, as it does for the title and the help.
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("template.cancel"), QString());
    QPushButton *save = makeButton(ButtonKind::filled, QStringLiteral("template.save"), QString());
    save->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    dialog_parts::noDefault(cancel);
    dialog_parts::noDefault(save);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &TemplateEditorDialog::save);
    askBeforeDiscarding(this, save);
    // The callback can run long after the constructor has returned, so it copies the local widget
    // pointers and the kind. Capturing them by reference would leave it with dangling references.
    followLanguage(this, [=, this](const AppLocalizations &texts) {
        const QString title =
            texts.text(QStringLiteral("Edit · "), QStringLiteral("تعديل · ")) + templateKindLabel(texts, kind);
        setWindowTitle(title);
        setAccessibleName(title);
        heading->setText(title);
        m_editor->setAccessibleName(title);
        help->setText(helpText(texts));
        setButtonText(guide, guideText(texts));
        setButtonText(cancel, texts.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
        setButtonText(save, texts.text(QStringLiteral("Save"), QStringLiteral("حفظ")));
    });
}

// Stores the text under the dialog's kind and closes with Accepted only when that succeeded;
// editTemplate() takes that result as the sign that the template changed. On an error the dialog
// stays open with the message under the editor.
void TemplateEditorDialog::save()
{
    try {
        m_templates.save(m_kind, m_editor->toPlainText());
    } catch (const TemplateException &error) {
        dialog_parts::setErrorLine(m_error, error.message);
        return;
    } catch (const std::exception &error) {
        // A store failure: the dialog keeps the text, so nothing typed is lost.
        dialog_parts::setErrorLine(m_error, errorText(AppLocalizations::of(this), error));
        return;
    }
    accept();
}

// ---- The page -------------------------------------------------------------------------------------------------

ReceiptsPage::ReceiptsPage(AppScope &scope, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_previews(templatePreviews(scope))
{
    setObjectName(QStringLiteral("receipts"));

    // The kind chips.
    auto *chips = new QWidget;
    auto *chipRow = new FlowLayout(chips, 8);
    // m_chips runs parallel to allTemplateKinds: select() and retranslate() find a chip by the
    // same index, so both must keep the same order and length.
    for (std::size_t i = 0; i < allTemplateKinds.size(); ++i) {
        const TemplateKind kind = allTemplateKinds[i];
        QPushButton *chip =
            dialog_parts::choice(QStringLiteral("template.kind.") + templateKindName(kind), QStringLiteral("-"));
        // The kind is captured by value, since the loop variable is gone by the time of a click.
        connect(chip, &QPushButton::clicked, this, [this, kind] { select(kind); });
        chipRow->addWidget(chip);
        m_chips[i] = chip;
    }

    // The preview card: a spinner, a failure, a template error or the pages.
    // One of them shows at a time; hidden ones take no room, so a short page makes a short card.
    auto *previewBody = new QWidget;
    auto *previewColumn = new QVBoxLayout(previewBody);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    m_waiting = new QWidget;
    // The fixed height applies to the waiting state alone; hiding the widget gives the room back.
    m_waiting->setFixedHeight(300);
    auto *waitingLayout = new QVBoxLayout(m_waiting);
    waitingLayout->addWidget(new BusySpinner(40), 0, Qt::AlignCenter);
    m_failure = wrapped(QStringLiteral("template.previewFailure"));
    m_templateError = wrapped(QStringLiteral("template.previewError"));
    m_templateError->setProperty("kind", QStringLiteral("error"));
    m_pages = new QWidget;
    m_pages->setObjectName(QStringLiteral("template.preview"));
    m_pagesLayout = new QVBoxLayout(m_pages);
    // Room for the shadow.
    m_pagesLayout->setContentsMargins(6, 4, 6, 10);
    m_pagesLayout->setSpacing(14);
    // The casts give the braced list a single element type, without which it cannot be deduced.
    // All four start hidden, and showPreviewState() picks the one to show.
    for (QWidget *state :
         {m_waiting, static_cast<QWidget *>(m_failure), static_cast<QWidget *>(m_templateError), m_pages}) {
        previewColumn->addWidget(state);
        state->hide();
    }
    auto *previewCard = new GlassCard(previewBody, 16);
    previewCard->setObjectName(QStringLiteral("template.previewCard"));
    // 316 for the page, 16 of card padding on both sides and 6 of shadow margin on both sides: 316
    // + 32 + 12 = 360. A change to the side margins of m_pagesLayout has to be matched here.
    previewCard->setFixedWidth(kPreviewWidth + 2 * 16 + 12);
    // Maximum lets the card be no taller than its content asks for, so it follows the height of
    // the state on show.
    previewCard->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);

    // The template card.
    auto *templateBody = new QWidget;
    auto *templateColumn = new QVBoxLayout(templateBody);
    templateColumn->setContentsMargins(0, 0, 0, 0);
    templateColumn->setSpacing(14);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    m_kindTitle = boldLabel(22);
    m_kindTitle->setObjectName(QStringLiteral("template.title"));
    m_kindTitle->setWordWrap(true);
    titleRow->addWidget(m_kindTitle, 1);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("template.status"));
    m_status->setProperty("kind", QStringLiteral("chip"));
    m_status->setContentsMargins(10, 4, 10, 4);
    titleRow->addWidget(m_status, 0, Qt::AlignVCenter);
    templateColumn->addLayout(titleRow);
    auto *buttons = new QWidget;
    auto *buttonRow = new FlowLayout(buttons, 8);
    // The dashes are placeholders until retranslate() sets the real texts at the end of the
    // constructor.
    m_upload = makeButton(ButtonKind::tonal, QStringLiteral("template.upload"), QStringLiteral("-"));
    m_edit = makeButton(ButtonKind::tonal, QStringLiteral("template.edit"), QStringLiteral("-"));
    m_download = makeButton(ButtonKind::tonal, QStringLiteral("template.download"), QStringLiteral("-"));
    m_reset = makeButton(ButtonKind::outlined, QStringLiteral("template.reset"), QStringLiteral("-"));
    for (QPushButton *button : {m_upload, m_edit, m_download, m_reset})
        buttonRow->addWidget(button);
    templateColumn->addWidget(buttons);
    m_help = wrapped(QStringLiteral("template.help"));
    m_help->setProperty("kind", QStringLiteral("hint"));
    templateColumn->addWidget(m_help);
    m_guide = guideButton(QStringLiteral("template.guide"), AppLocalizations::of(this));
    templateColumn->addWidget(m_guide, 0, Qt::AlignLeading);
    auto *templateCard = new GlassCard(templateBody, 20);
    templateCard->setObjectName(QStringLiteral("template.card"));

    // The logo card.
    auto *logoBody = new QWidget;
    auto *logoColumn = new QVBoxLayout(logoBody);
    logoColumn->setContentsMargins(0, 0, 0, 0);
    logoColumn->setSpacing(12);
    m_logoHeading = boldLabel(18);
    logoColumn->addWidget(m_logoHeading);
    m_logo = new QLabel;
    m_logo->setObjectName(QStringLiteral("logo.image"));
    // The same height that refreshLogo() scales the picture to, so the logo fits without being
    // cut.
    m_logo->setFixedHeight(kLogoHeight);
    m_logo->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    logoColumn->addWidget(m_logo);
    auto *logoButtonRow = new QWidget;
    auto *logoButtons = new FlowLayout(logoButtonRow, 8);
    m_logoUpload = makeButton(ButtonKind::tonal, QStringLiteral("logo.upload"), QStringLiteral("-"));
    m_logoRemove = makeButton(ButtonKind::outlined, QStringLiteral("logo.remove"), QStringLiteral("-"));
    logoButtons->addWidget(m_logoUpload);
    logoButtons->addWidget(m_logoRemove);
    logoColumn->addWidget(logoButtonRow);
    auto *logoCard = new GlassCard(logoBody, 20);
    logoCard->setObjectName(QStringLiteral("logo.card"));

    auto *cards = new QWidget;
    // A plain QBoxLayout, because resizeEvent() turns it between a row and a column; QHBoxLayout
    // would suggest a fixed direction.
    m_cardRow = new QBoxLayout(QBoxLayout::LeftToRight, cards);
    QBoxLayout *cardRow = m_cardRow;
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(18);
    cardRow->addWidget(previewCard, 0, Qt::AlignTop | Qt::AlignLeading);
    auto *rightColumn = new QVBoxLayout;
    rightColumn->setSpacing(18);
    rightColumn->addWidget(templateCard);
    rightColumn->addWidget(logoCard);
    // Takes up the spare height, so the two cards stay together at the top beside a long preview.
    rightColumn->addStretch(1);
    cardRow->addLayout(rightColumn, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *gap = new QWidget;
    gap->setFixedHeight(18);
    m_page = new AdminPage(AppIcons::taxes, QString(), {chips, gap, cards});
    layout->addWidget(m_page);

    // Actions that wait for a file or a dialog are coroutines and go through run(). Reset and logo
    // removal finish within the click and are connected directly.
    connect(m_upload, &QPushButton::clicked, this, [this] { run(uploadTemplate()); });
    connect(m_edit, &QPushButton::clicked, this, [this] { run(editTemplate()); });
    connect(m_download, &QPushButton::clicked, this, [this] { run(downloadTemplate()); });
    connect(m_reset, &QPushButton::clicked, this, &ReceiptsPage::resetTemplate);
    connect(m_logoUpload, &QPushButton::clicked, this, [this] { run(uploadLogo()); });
    connect(m_logoRemove, &QPushButton::clicked, this, &ReceiptsPage::removeLogo);
    connect(&m_previews, &TemplatePreviews::previewChanged, this, &ReceiptsPage::refreshPreview);
    // A new revision can mean another logo as well as other templates, so both are read again;
    // previewChanged concerns the preview alone.
    connect(&m_previews, &TemplatePreviews::revisionChanged, this, [this] {
        refreshPreview();
        refreshLogo();
    });

    // Needs all the widgets above to exist. It ends in select(), which marks the chip and asks for
    // the first preview, but it does not touch the logo, hence the separate call after it.
    retranslate();
    refreshLogo();
}

QString ReceiptsPage::languageCode() const
{
    // Part of the key under which a preview is watched; a language other than English counts as
    // Arabic.
    return AppLocalizations::of(this).isEnglish() ? QStringLiteral("en") : QStringLiteral("ar");
}

void ReceiptsPage::select(TemplateKind kind)
{
    // Stored first, because refreshPreview() reads the kind from the member. Calling this with the
    // present kind is fine and works as a refresh, which is how retranslate() uses it.
    m_kind = kind;
    for (std::size_t i = 0; i < allTemplateKinds.size(); ++i)
        dialog_parts::setChosen(m_chips[i], allTemplateKinds[i] == kind);
    m_kindTitle->setText(templateKindLabel(AppLocalizations::of(this), kind));
    refreshPreview();
}

void ReceiptsPage::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_page->sectionTitle()->titleLabel()->setText(l10n.text(QStringLiteral("Receipts"), QStringLiteral("الإيصالات")));
    for (std::size_t i = 0; i < allTemplateKinds.size(); ++i)
        setText(m_chips[i], templateKindLabel(l10n, allTemplateKinds[i]));
    setText(m_upload, l10n.text(QStringLiteral("Upload template"), QStringLiteral("رفع قالب")));
    setText(m_edit, l10n.text(QStringLiteral("Edit"), QStringLiteral("تعديل")));
    setText(m_download, l10n.text(QStringLiteral("Download"), QStringLiteral("تنزيل")));
    setText(m_reset, l10n.text(QStringLiteral("Reset to default"), QStringLiteral("استعادة الافتراضي")));
    m_help->setText(helpText(l10n));
    setText(m_guide, guideText(l10n));
    m_logoHeading->setText(l10n.text(QStringLiteral("Logo"), QStringLiteral("الشعار")));
    setText(m_logoUpload, l10n.text(QStringLiteral("Upload logo"), QStringLiteral("رفع شعار")));
    setText(m_logoRemove, l10n.text(QStringLiteral("Remove logo"), QStringLiteral("إزالة الشعار")));
    // The preview of the new language (computed apart from the other one) and the texts that go with it.
    select(m_kind);
}

void ReceiptsPage::refreshPreview()
{
    // Looks up the state for this kind and language afresh on each call, so a signal about another
    // preview merely redraws the present one.
    const TemplatePreviews::Member &member = m_previews.watch(m_kind, languageCode());
    const AppLocalizations &l10n = AppLocalizations::of(this);

    // A value that comes together with a failure does not count: the status chip and the reset
    // button are hidden, and the failure's text is shown below.
    const bool hasValue = member.value && !member.failure;
    const bool custom = hasValue && member.value->custom;
    m_status->setVisible(hasValue);
    m_status->setText(custom ? l10n.text(QStringLiteral("Customized"), QStringLiteral("مخصص"))
                             : l10n.text(QStringLiteral("Default"), QStringLiteral("افتراضي")));
    m_status->setAccessibleName(m_status->text());
    // Resetting is offered only for a customized template, as a default one has nothing to go back
    // to.
    m_reset->setVisible(custom);

    // The order of these checks matters. Once neither waiting nor failure applies, the code below
    // relies on the member having a value and reads it without another test.
    if (member.waiting()) {
        showPreviewState(m_waiting);
        return;
    }
    if (member.failure) {
        m_failure->setText(errorText(l10n, member.failure));
        showPreviewState(m_failure);
        return;
    }
    // A template error is part of a value and not a failure: the preview was computed, and the
    // result says what is wrong with the template. The status chip therefore stays visible, and a
    // customized template can still be reset.
    if (member.value->error) {
        m_templateError->setText(templateErrorText(l10n, *member.value->error));
        showPreviewState(m_templateError);
        return;
    }
    // takeAt() hands the layout item over to the caller, and deleting the item does not delete its
    // widget, so the old page and its item are both deleted. Otherwise the pages of earlier
    // previews would stay as children of m_pages.
    while (QLayoutItem *item = m_pagesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const qreal ratio = devicePixelRatioF();
    for (const QImage &image : member.value->pages) {
        auto *page = new QLabel;
        page->setObjectName(QStringLiteral("template.page"));
        // Scaled to device pixels and then marked with the ratio, which keeps the page sharp. At a
        // ratio of 2 the image becomes 632 pixels wide and is still shown 316 wide; a scaled
        // height of 1000 gives a label 500 high.
        QImage scaled = image.scaledToWidth(qRound(kPreviewWidth * ratio), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        page->setPixmap(QPixmap::fromImage(scaled));
        page->setFixedSize(kPreviewWidth, qRound(scaled.height() / ratio));
        auto *shadow = new QGraphicsDropShadowEffect(page);
        shadow->setBlurRadius(14);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 60));
        page->setGraphicsEffect(shadow);
        m_pagesLayout->addWidget(page, 0, Qt::AlignHCenter);
    }
    // Shown once the new pages are in place, so the card does not appear with the old ones first.
    showPreviewState(m_pages);
}

// Shows the given state and hides the other three. The argument must be one of the four widgets in
// the list; with another one the card would end up empty.
void ReceiptsPage::showPreviewState(QWidget *state)
{
    for (QWidget *candidate :
         {m_waiting, static_cast<QWidget *>(m_failure), static_cast<QWidget *>(m_templateError), m_pages})
        candidate->setVisible(candidate == state);
}

// The measure is the page's own width and not that of the window: at 819 the preview stands above
// the cards, from 820 on beside them.
void ReceiptsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Too narrow for the cards beside the preview: they go under it.
    const QBoxLayout::Direction direction =
        width() < kSideBySideFrom ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_cardRow->direction() != direction)
        m_cardRow->setDirection(direction);
}

void ReceiptsPage::refreshLogo()
{
    // There are three cases: no logo, a logo that decodes, and stored bytes that do not decode. In
    // the last one the pixmap stays null and the label is hidden, just as without a logo.
    const std::optional<QByteArray> &bytes = m_previews.logo();
    QPixmap picture;
    if (bytes)
        picture.loadFromData(*bytes);
    const bool shown = !picture.isNull();
    if (shown) {
        const qreal ratio = devicePixelRatioF();
        // The width follows from the picture's proportions. At a ratio of 1.5 the picture is
        // scaled to 84 device pixels and shows 56 high.
        picture = picture.scaledToHeight(qRound(kLogoHeight * ratio), Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
        m_logo->setPixmap(picture);
    } else {
        m_logo->clear();
    }
    m_logo->setVisible(shown);
    // A stored logo that no longer decodes can still be removed.
    m_logoRemove->setVisible(bytes.has_value());
}

// The last step of actions that stored something and report it. It must run after the write
// succeeded, since bump() makes the page read the preview and the logo again.
void ReceiptsPage::changed(const QString &message)
{
    m_previews.bump();
    showSnack(this, message);
}

void ReceiptsPage::run(QCoro::Task<> action)
{
    // A QCoro task can be moved but not copied, so it is passed on with std::move.
    startAction(this, std::move(action));
}

QCoro::Task<> ReceiptsPage::uploadTemplate()
{
    // Becomes null if the page is destroyed while the file picker is open. After the wait, members
    // may be used only once stillShown() has confirmed the page.
    QPointer<ReceiptsPage> self(this);
    // Noted before the wait, so the file goes to the kind that was chosen at the click even if
    // another chip is selected meanwhile.
    const TemplateKind kind = m_kind;
    QCoro::Task<std::optional<PickedFile>> picking =
        m_scope.pickFile()(QStringLiteral("Zarvo POS template"), {QStringLiteral("xml")});
    const std::optional<PickedFile> picked = co_await std::move(picking);
    if (!picked || !stillShown(self))
        co_return;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    try {
        // Decoding comes before the call to save(), so a file that is not valid UTF-8 leaves the
        // stored template as it was. Both kinds of error reach the user as a template error.
        m_scope.templates().save(kind, decodeUtf8Strictly(picked->bytes));
    } catch (const TemplateException &error) {
        showSnack(this, templateErrorText(l10n, error.message));
        co_return;
    } catch (const Utf8Error &error) {
        showSnack(this, templateErrorText(l10n, QString::fromUtf8(error.what())));
        co_return;
    }
    changed(l10n.text(QStringLiteral("Template saved"), QStringLiteral("حُفظ القالب")));
}

QCoro::Task<> ReceiptsPage::editTemplate()
{
    QPointer<ReceiptsPage> self(this);
    const TemplateKind kind = m_kind;
    // The editor works on this copy of the text and writes to the repository itself when the user
    // saves; this coroutine only learns the outcome.
    const QString source = m_scope.templates().source(kind);
    // The dialog is a child of the page and is destroyed with it. The QPointer turns null in that
    // case, so the delete after the wait does nothing instead of freeing the dialog twice.
    QPointer<TemplateEditorDialog> dialog = new TemplateEditorDialog(m_scope.templates(), kind, source, this);
    QCoro::Task<std::optional<int>> waiting = awaitDialog(dialog);
    const std::optional<int> result = co_await std::move(waiting);
    // Comes before the check below, so the dialog is also deleted when the page is no longer shown
    // or the user cancelled.
    delete dialog.data();
    // An empty result compares unequal to Accepted, so a wait that ended without an answer is
    // treated like a cancel.
    if (!stillShown(self) || result != QDialog::Accepted)
        co_return;
    changed(AppLocalizations::of(this).text(QStringLiteral("Template saved"), QStringLiteral("حُفظ القالب")));
}

QCoro::Task<> ReceiptsPage::downloadTemplate()
{
    // The source and the file name are settled before the wait and nothing on the page is touched
    // after it, so no check for the page is needed here. The answer of the save dialog is not
    // used.
    const TemplateKind kind = m_kind;
    const QString source = m_scope.templates().source(kind);
    QCoro::Task<std::optional<QString>> saving = m_scope.saveFile()(
        QStringLiteral("zarvo-pos-") + templateKindName(kind) + QStringLiteral(".xml"), source.toUtf8());
    co_await std::move(saving);
}

void ReceiptsPage::resetTemplate()
{
    try {
        // Nothing is awaited here, so the kind cannot change on the way and the member is used
        // directly. A failure returns before changed(), so neither the preview nor the success
        // message is triggered.
        m_scope.templates().reset(m_kind);
    } catch (const std::exception &error) {
        showSnack(this, errorText(AppLocalizations::of(this), error));
        return;
    }
    changed(AppLocalizations::of(this).text(QStringLiteral("Reset to default"), QStringLiteral("استعادة الافتراضي")));
}

QCoro::Task<> ReceiptsPage::uploadLogo()
{
    QPointer<ReceiptsPage> self(this);
    QCoro::Task<std::optional<PickedFile>> picking = m_scope.pickFile()(
        QStringLiteral("Image"), {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")});
    const std::optional<PickedFile> picked = co_await std::move(picking);
    if (!picked || !stillShown(self))
        co_return;
    // Only a check: what is stored is the file as uploaded, byte for byte.
    bool picture = true;
    try {
        // The 1-pixel result is thrown away; what counts is whether decoding raises
        // ImageFormatError. The picked bytes live in the coroutine's frame, so they are still
        // there when they are stored.
        QCoro::Task<QByteArray> decoding = resizeToPng(picked->bytes, 1);
        co_await std::move(decoding);
    } catch (const ImageFormatError &) {
        picture = false;
    }
    // Decoding was a second wait, so the page has to be checked again before it shows a message,
    // for either outcome.
    if (!stillShown(self))
        co_return;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    if (!picture) {
        showSnack(this,
                  l10n.text(QStringLiteral("This file is not a picture."), QStringLiteral("هذا الملف ليس صورة.")));
        co_return;
    }
    m_scope.templates().setLogo(picked->bytes);
    changed(l10n.text(QStringLiteral("Saved"), QStringLiteral("تم الحفظ")));
}

void ReceiptsPage::removeLogo()
{
    try {
        // An empty optional stands for having no logo. On an error the message is shown and the
        // logo stays on the page, as bump() is skipped.
        m_scope.templates().setLogo(std::nullopt);
    } catch (const std::exception &error) {
        showSnack(this, errorText(AppLocalizations::of(this), error));
        return;
    }
    // Calls bump() directly instead of changed(), because no message is shown for a removal.
    m_previews.bump();
}

void ReceiptsPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace zarvo
