/*
 * Edits the settings of one printer in a dialog and hands them back as a record; nothing here
 * writes that record to the store. Choices made with buttons live in members such as m_role and
 * m_chosen, and refresh() carries them to the widgets, while typed values stay in their fields
 * until changeRecord() gathers everything. Both saving and test printing pass validate() before
 * they call changeRecord(), and ask() waits for the dialog and returns the record only if it was
 * accepted. Test prints and searches run as coroutines beside the open dialog, so they check that
 * it is still shown before they touch it again. The helpers for line icons and for the print
 * message can also be used from outside the dialog.
 */
#include "ui/admin/printer_dialog.h"

#include "domain/digits.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "printing/printer_discovery_provider.h"
#include "printing/printer_repository.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/approval/dialog_parts.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_fit.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/screen_flow.h"
#include "ui/widgets/system_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zarvo {

namespace parts = dialog_parts;

namespace {

// These words are stored in the printer record and also form part of the object names, so they are
// not free to change. Stored values are compared with them when a printer is opened.
const QString kReceipt = QStringLiteral("receipt");
const QString kKitchen = QStringLiteral("kitchen");
const QString kNetwork = QStringLiteral("network");
const QString kWindows = QStringLiteral("windows");
// Fills the port of a new printer and of one picked from the search, and is also what a printer
// without a network connection is stored with. The heading over the network results spells the
// same number out in its text.
constexpr int kDefaultPort = 9100;

QLabel *boldLabel(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QHBoxLayout *row(int spacing = 8)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The spinner frame shown in place of the search icon: three quarters of a ring, turned by `step` eighths.
QIcon spinnerIcon(const QColor &color, int step, int size = 18)
{
    // Twice the pixels at a device ratio of 2: the drawing below uses logical units from 0 to
    // `size` and stays sharp on dense screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
    // The inset of 2.5 leaves room for half of the 2.2 wide pen, so the ring is not cut at the
    // edge. At size 18 the ring is 13 units across.
    const QRectF ring(2.5, 2.5, size - 5, size - 5);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so the
    // negative start turns the ring clockwise. Step 2 starts at -90 degrees, which is six o'clock,
    // and step 8 looks like step 0, so the counter can grow without being wrapped.
    painter.drawArc(ring, -step * 45 * 16, 270 * 16);
    return QIcon(pixmap);
}

} // namespace

void showPrintReport(QWidget *context, const PrintReport &report, const QString &successText)
{
    // Callers pass a guarded pointer that may have become null while the printer worked; there is
    // then no place left for the message.
    if (!context)
        return;
    const AppLocalizations &l10n = AppLocalizations::of(context);
    // A single failure is enough to replace the success text. Two failures A and B read "Printing
    // failed: A; B".
    const QString text = report.failed.isEmpty()
                             ? successText
                             : l10n.text(u"Printing failed: "_qs, u"فشلت الطباعة: "_qs) + report.failed.join(u"; "_qs);
    // showSnack takes the bar on screen away first.
    showSnack(context, text);
}

// The shapes are drawn in fractions of `size`, so one description serves each size. The pixmap has
// twice the pixels, as for the spinner.
QIcon lineGlyphIcon(LineGlyph glyph, const QColor &color, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // The stroke grows with the icon but does not get thinner than 1.6: size 18 gives 2, and size
    // 12 would give 1.33 and is drawn with 1.6.
    QPen pen(color, std::max(1.6, s / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    switch (glyph) {
    case LineGlyph::search:
        painter.drawEllipse(QRectF(s * 0.14, s * 0.14, s * 0.5, s * 0.5));
        painter.drawLine(QPointF(s * 0.58, s * 0.58), QPointF(s * 0.86, s * 0.86));
        break;
    case LineGlyph::plus:
        painter.drawLine(QPointF(s * 0.5, s * 0.18), QPointF(s * 0.5, s * 0.82));
        painter.drawLine(QPointF(s * 0.18, s * 0.5), QPointF(s * 0.82, s * 0.5));
        break;
    case LineGlyph::edit: {
        // A closed outline from the tip at the lower left round the shaft; the separate line after
        // it marks off the upper end.
        QPainterPath pencil;
        pencil.moveTo(s * 0.2, s * 0.8);
        pencil.lineTo(s * 0.24, s * 0.62);
        pencil.lineTo(s * 0.66, s * 0.2);
        pencil.lineTo(s * 0.8, s * 0.34);
        pencil.lineTo(s * 0.38, s * 0.76);
        pencil.closeSubpath();
        painter.drawPath(pencil);
        painter.drawLine(QPointF(s * 0.56, s * 0.3), QPointF(s * 0.7, s * 0.44));
        break;
    }
    case LineGlyph::more:
        // The dots are filled shapes. Without a pen they keep their radius of 0.09 of the size;
        // the stroke used for the other glyphs would thicken them.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const double y : {0.22, 0.5, 0.78})
            painter.drawEllipse(QPointF(s * 0.5, s * y), s * 0.09, s * 0.09);
        break;
    }
    return QIcon(pixmap);
}

namespace {

// Picks the colour that reads on the button's background from its dynamic "kind" property. A
// button without that property, or of another kind, gets the accent text colour.
QColor glyphColor(const QPushButton *button)
{
    const AppTheme &theme = appThemeInForce();
    const QString kind = button->property("kind").toString();
    if (kind == QLatin1String("filled"))
        return theme.colors.onPrimary;
    if (kind == QLatin1String("tonal"))
        return theme.colors.onSecondaryContainer;
    return theme.accentText;
}

} // namespace

// Remembers the glyph on the button itself, because a finished icon no longer tells what it shows.
// repaintLineGlyphs() needs this to draw it again in other colours.
void setLineGlyph(QPushButton *button, LineGlyph glyph, int size)
{
    button->setProperty("lineGlyph", int(glyph));
    button->setIconSize(QSize(size, size));
    button->setIcon(lineGlyphIcon(glyph, glyphColor(button), size));
}

// Draws the glyphs below `root` again with the colours now in force. `root` itself is not among
// the buttons found.
void repaintLineGlyphs(QWidget *root)
{
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        // A button that did not get its icon through setLineGlyph() has no such property and is
        // left as it is. That includes the dialog's Find button, which refreshFind() redraws.
        const QVariant glyph = button->property("lineGlyph");
        if (glyph.isValid())
            setLineGlyph(button, LineGlyph(glyph.toInt()), button->iconSize().width());
    }
}

// ---- The dialog ----------------------------------------------------------------------------------------------

PrinterDialog::PrinterDialog(AppScope &scope, std::optional<LocalPrinter> printer, std::vector<PosCategory> categories,
                             QWidget *parent)
    : QDialog(parent), m_scope(scope), m_categories(std::move(categories))
{
    setObjectName(QStringLiteral("printer"));
    // Kept as a flag because the language handler needs it for the title long after `printer` is
    // gone.
    const bool editing = printer.has_value();
    setFixedWidth(580);

    if (printer) {
        m_id = printer->id;
        // Stored values are brought down to what the form can show: a role other than kitchen
        // becomes receipt, a connection other than windows becomes network, and a width other than
        // 58 becomes 80. Otherwise no button of that group would be marked.
        m_role = printer->role == kKitchen ? kKitchen : kReceipt;
        m_connection = printer->connection == kWindows ? kWindows : kNetwork;
        m_paperWidth = printer->paperWidth == 58 ? 58 : 80;
        try {
            const std::vector<std::int64_t> ids = PrinterRepository::categoryIdsOf(*printer);
            m_chosen.insert(ids.begin(), ids.end());
        } catch (const std::exception &failure) {
            // A damaged list reads as none chosen; Save writes a sound one.
            qWarning().noquote() << "Printer categories:" << failure.what();
        }
    } else {
        m_role = kReceipt;
        m_connection = kNetwork;
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 16);
    column->setSpacing(12);

    auto *heading = new QWidget;
    QHBoxLayout *headingRow = row(12);
    heading->setLayout(headingRow);
    headingRow->addWidget(new AppIcon(AppIcons::printer, 30));
    auto *titleLabel = new QLabel;
    titleLabel->setObjectName(QStringLiteral("printer.title"));
    titleLabel->setProperty("kind", QStringLiteral("sectionTitle"));
    headingRow->addWidget(titleLabel, 1);
    column->addWidget(heading);
    // Has to be set before buildForm() runs, which puts the search button into this title row.
    m_headingRow = headingRow;

    m_scroll = new DialogBody(buildForm(printer));
    m_scroll->setObjectName(QStringLiteral("printer.form"));
    column->addWidget(m_scroll, 1);

    auto *buttons = row(8);
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("printer.cancel"), {});
    m_test = makeButton(ButtonKind::outlined, QStringLiteral("printer.test"), {});
    m_test->setIcon(QIcon(appIconPixmap(AppIcons::printer, 18, 2.0)));
    QPushButton *saveButton = makeButton(ButtonKind::filled, QStringLiteral("printer.save"), {});
    saveButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (QPushButton *button : {cancel, m_test, saveButton}) {
        parts::noDefault(button);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_test, &QPushButton::clicked, this, &PrinterDialog::startTest);
    connect(saveButton, &QPushButton::clicked, this, &PrinterDialog::save);
    // Titles and button texts are set here and nowhere else, so a change of language reaches them
    // without rebuilding the dialog and losing what was typed.
    followLanguage(this, [this, editing, titleLabel, cancel, saveButton](const AppLocalizations &l10n) {
        const QString title = editing ? l10n.text(u"Edit printer"_qs, u"تعديل الطابعة"_qs)
                                      : l10n.text(u"Add printer"_qs, u"إضافة طابعة"_qs);
        setWindowTitle(title);
        setAccessibleName(title);
        titleLabel->setText(title);
        setButtonText(cancel, l10n.text(u"Cancel"_qs, u"إلغاء"_qs));
        setButtonText(m_test, l10n.text(u"Test print"_qs, u"طباعة تجريبية"_qs));
        setButtonText(saveButton, l10n.text(u"Save"_qs, u"حفظ"_qs));
    });

    // Runs during a search. At 90 milliseconds a step the eight steps of one turn take 720
    // milliseconds.
    m_spinner = new QTimer(this);
    m_spinner->setInterval(90);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        ++m_spinStep;
        refreshFind();
    });

    // The form is built without marks and with the parts for both roles and both connections in
    // it. This call shows the ones that apply, so it has to come after buildForm().
    refresh();
    refreshResults();
    refreshFind();
    // Never taller than the window: the form scrolls, the title and the buttons stay in reach.
    fitDialogToWindow(this);
    askBeforeDiscarding(this, saveButton);
    m_name->setFocus();
}

// Opens the dialog and waits for its end. The guarded pointer covers a dialog that is destroyed
// with its parent during the wait: the result is then empty, as it is after a cancel.
QCoro::Task<std::optional<LocalPrintersCompanion>> PrinterDialog::ask(QWidget *parent, AppScope &scope,
                                                                      std::optional<LocalPrinter> printer,
                                                                      std::vector<PosCategory> categories)
{
    QPointer<PrinterDialog> dialog = new PrinterDialog(scope, std::move(printer), std::move(categories), parent);
    QCoro::Task<std::optional<int>> showing = awaitDialog(dialog);
    const std::optional<int> answer = co_await std::move(showing);
    std::optional<LocalPrintersCompanion> record;
    if (dialog) {
        // An empty answer compares unequal to Accepted, so a dialog that ended without an answer
        // gives no record.
        if (answer == QDialog::Accepted)
            record = dialog->result();
        dialog->deleteLater();
    }
    co_return record;
}

QWidget *PrinterDialog::section(QLabel *caption, QWidget *content)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(caption);
    layout->addWidget(content);
    return holder;
}

// Makes a field together with the line for its error, which goes out through `error`, so that each
// caller can place it where its layout needs it. The error line is named after the field with
// ".error" added.
QLineEdit *PrinterDialog::textField(const QString &key, QLabel **error)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(key);
    *error = parts::errorLine(key + QStringLiteral(".error"));
    return edit;
}

QPushButton *PrinterDialog::chip(const QString &key, const QString &text, const QIcon &icon)
{
    QPushButton *button = parts::choice(key, text);
    setChipText(button, text);
    if (!icon.isNull())
        button->setIcon(icon);
    // The button can be reached with Tab but does not take the focus when clicked, so choosing an
    // option does not pull the cursor out of a text field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void PrinterDialog::setChipText(QPushButton *chip, const QString &text)
{
    // A button reads "&" as the start of a shortcut ("Receipts & bills").
    chip->setText(QString(text).replace(u'&', QStringLiteral("&&")));
    // Screen readers get the plain text: "Receipts & bills" here, while the visible text carries a
    // doubled "&".
    chip->setAccessibleName(text);
}

// Makes the widgets and fills in the starting values. Captions are created empty and get their
// words from the language handler near the end; which parts are visible is left to refresh().
QWidget *PrinterDialog::buildForm(const std::optional<LocalPrinter> &printer)
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("printer.formContent"));
    // The object name contains a dot, which a style sheet selector would read as the start of a
    // class, so it is escaped. Naming the widget also keeps the transparent background from
    // spreading to the fields inside it.
    form->setStyleSheet(QStringLiteral("QWidget#printer\\.formContent { background: transparent; }"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 4, 8, 4);
    column->setSpacing(12);

    // Search.
    m_find = makeButton(ButtonKind::tonal, QStringLiteral("printer.find"), {});
    parts::noDefault(m_find);
    m_find->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_find, &QPushButton::clicked, this, &PrinterDialog::startSearch);
    // The search stands at the end of the title row, above the results it fills in.
    m_headingRow->addWidget(m_find);
    // An empty holder that refreshResults() fills and keeps hidden until a search has finished.
    m_results = new QWidget;
    m_results->setObjectName(QStringLiteral("printer.results"));
    auto *resultsColumn = new QVBoxLayout(m_results);
    resultsColumn->setContentsMargins(0, 0, 0, 0);
    resultsColumn->setSpacing(8);
    column->addWidget(m_results);

    // Name.
    auto *nameCaption = new QLabel;
    m_name = textField(QStringLiteral("printer.name"), &m_nameError);
    auto *nameBox = new QWidget;
    auto *nameColumn = new QVBoxLayout(nameBox);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(4);
    nameColumn->addWidget(m_name);
    nameColumn->addWidget(m_nameError);
    column->addWidget(section(nameCaption, nameBox));

    // Role.
    auto *roles = new QWidget;
    auto *rolesRow = row();
    roles->setLayout(rolesRow);
    // A click changes the member first and then calls refresh(), which marks one button of the
    // group and clears the other. The connection and paper buttons below work the same way.
    for (const QString &role : {kReceipt, kKitchen}) {
        QPushButton *choice = chip(QStringLiteral("printer.role.") + role, {}, {});
        connect(choice, &QPushButton::clicked, this, [this, role] {
            m_role = role;
            refresh();
        });
        // The buttons are found again by their stored word, both for the marks and for the texts
        // of the language handler.
        m_roles.emplace(role, choice);
        rolesRow->addWidget(choice);
    }
    rolesRow->addStretch(1);
    auto *rolesCaption = new QLabel;
    column->addWidget(section(rolesCaption, roles));

    // Connection.
    auto *connections = new QWidget;
    auto *connectionsRow = row();
    connections->setLayout(connectionsRow);
    for (const QString &connection : {kNetwork, kWindows}) {
        QPushButton *choice = chip(QStringLiteral("printer.connection.") + connection, {}, {});
        connect(choice, &QPushButton::clicked, this, [this, connection] {
            m_connection = connection;
            refresh();
        });
        m_connections.emplace(connection, choice);
        connectionsRow->addWidget(choice);
    }
    connectionsRow->addStretch(1);
    auto *connectionsCaption = new QLabel;
    column->addWidget(section(connectionsCaption, connections));

    // Network address and port: addresses and port numbers read left to right in Arabic too.
    m_network = new QWidget;
    auto *networkRow = row(12);
    m_network->setLayout(networkRow);
    auto *hostCaption = new QLabel;
    m_host = textField(QStringLiteral("printer.host"), &m_hostError);
    m_host->setPlaceholderText(QStringLiteral("192.168.1.50"));
    m_host->setLayoutDirection(Qt::LeftToRight);
    m_host->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferNumbers);
    auto *portCaption = new QLabel;
    m_port = textField(QStringLiteral("printer.port"), &m_portError);
    m_port->setLayoutDirection(Qt::LeftToRight);
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    // The address gets three quarters of the width and the port one quarter.
    for (const auto &[caption, edit, error, stretch] :
         {std::tuple{hostCaption, m_host, m_hostError, 3}, std::tuple{portCaption, m_port, m_portError, 1}}) {
        auto *fieldColumn = new QVBoxLayout;
        fieldColumn->setSpacing(4);
        fieldColumn->addWidget(caption);
        fieldColumn->addWidget(edit);
        fieldColumn->addWidget(error);
        // Takes up spare height, so a field stays at the top beside its neighbour when only the
        // other one shows an error line.
        fieldColumn->addStretch(1);
        networkRow->addLayout(fieldColumn, stretch);
    }
    column->addWidget(m_network);

    // Both connection forms exist all the time and are merely hidden, so switching to and fro
    // keeps what was typed. changeRecord() decides by m_connection which of them counts.
    m_windows = new QWidget;
    auto *windowsColumn = new QVBoxLayout(m_windows);
    windowsColumn->setContentsMargins(0, 0, 0, 0);
    windowsColumn->setSpacing(4);
    auto *windowsCaption = new QLabel;
    m_windowsName = textField(QStringLiteral("printer.windowsName"), &m_windowsNameError);
    windowsColumn->addWidget(windowsCaption);
    windowsColumn->addWidget(m_windowsName);
    auto *windowsHint = new QLabel;
    windowsHint->setProperty("kind", QStringLiteral("hint"));
    windowsHint->setWordWrap(true);
    windowsColumn->addWidget(windowsHint);
    windowsColumn->addWidget(m_windowsNameError);
    column->addWidget(m_windows);

    // Paper width.
    auto *paperRow = row();
    auto *paperCaption = new QLabel;
    paperRow->addWidget(paperCaption);
    for (const int width : {58, 80}) {
        const QString size = QStringLiteral("%1 mm").arg(width);
        // "80 mm" reads left to right inside Arabic too; its accessible name stays the plain text.
        QPushButton *choice = chip(QStringLiteral("printer.paper.%1").arg(width), ltr(size), {});
        choice->setAccessibleName(size);
        choice->setLayoutDirection(Qt::LeftToRight);
        connect(choice, &QPushButton::clicked, this, [this, width] {
            m_paperWidth = width;
            refresh();
        });
        m_papers.emplace(width, choice);
        paperRow->addWidget(choice);
    }
    paperRow->addStretch(1);
    column->addLayout(paperRow);

    // Encoding.
    auto *printAsCaption = new QLabel;
    m_printMode = new QComboBox;
    m_printMode->setObjectName(QStringLiteral("printer.printMode"));
    // The second argument is the stored word and stays the same in each language. The order
    // matters too: the language handler and the starting values address the entries as 0 for
    // raster and 1 for text.
    m_printMode->addItem(QString(), QStringLiteral("raster"));
    m_printMode->addItem(QString(), QStringLiteral("text"));
    m_printMode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(section(printAsCaption, m_printMode));

    // Receipt printers.
    m_receiptOptions = new QWidget;
    auto *receiptColumn = new QVBoxLayout(m_receiptOptions);
    receiptColumn->setContentsMargins(0, 0, 0, 0);
    receiptColumn->setSpacing(8);
    m_autoPrint = new QCheckBox;
    m_autoPrint->setObjectName(QStringLiteral("printer.autoPrint"));
    m_cashDrawer = new QCheckBox;
    m_cashDrawer->setObjectName(QStringLiteral("printer.cashDrawer"));
    receiptColumn->addWidget(m_autoPrint);
    receiptColumn->addWidget(m_cashDrawer);
    column->addWidget(m_receiptOptions);

    // Kitchen printers.
    m_kitchenOptions = new QWidget;
    auto *kitchenColumn = new QVBoxLayout(m_kitchenOptions);
    kitchenColumn->setContentsMargins(0, 0, 0, 0);
    kitchenColumn->setSpacing(8);
    QLabel *categoriesCaption = boldLabel({});
    kitchenColumn->addWidget(categoriesCaption);
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("printer.categories"));
    auto *flow = new FlowLayout(chips, 8);
    for (const PosCategory &category : m_categories) {
        QPushButton *choice = chip(QStringLiteral("printer.category.%1").arg(category.id), category.name, {});
        // Switches one category on or off: erase() returns 0 when the id was not in the set, and
        // the id is then added. Two clicks on the same category leave the set as it was.
        connect(choice, &QPushButton::clicked, this, [this, id = category.id] {
            if (!m_chosen.erase(id))
                m_chosen.insert(id);
            refresh();
        });
        m_categoryChips.emplace(category.id, choice);
        flow->addWidget(choice);
    }
    // Without categories the flow would be an empty gap, so it is hidden; the hint below still
    // says what the printer gets.
    chips->setVisible(!m_categories.empty());
    kitchenColumn->addWidget(chips);
    m_noCategory = parts::note({});
    m_noCategory->setObjectName(QStringLiteral("printer.noCategory"));
    m_noCategory->setProperty("kind", QStringLiteral("hint"));
    kitchenColumn->addWidget(m_noCategory);
    column->addWidget(m_kitchenOptions);
    column->addStretch(1);

    // The captions are local pointers held by this closure alone, hence the capture of everything
    // by value. The handler calls refreshFind(), refreshResults() and validate(), so it has to
    // stand after the widgets they use have been made.
    followLanguage(this, [=, this](const AppLocalizations &l10n) {
        // Gives the field the caption as its accessible name, since the two are not linked
        // otherwise. A group of buttons passes null, as each button carries its own name.
        const auto caption = [](QLabel *label, QWidget *field, const QString &text) {
            label->setText(text);
            if (field)
                field->setAccessibleName(text);
        };
        caption(nameCaption, m_name, l10n.text(u"Printer name"_qs, u"اسم الطابعة"_qs));
        caption(rolesCaption, nullptr, l10n.text(u"Used for"_qs, u"الاستخدام"_qs));
        setChipText(m_roles.at(kReceipt), l10n.text(u"Receipts & bills"_qs, u"الإيصالات والفواتير"_qs));
        setChipText(m_roles.at(kKitchen), l10n.text(u"Kitchen / bar tickets"_qs, u"تذاكر المطبخ / البار"_qs));
        caption(connectionsCaption, nullptr, l10n.text(u"Connection"_qs, u"الاتصال"_qs));
        setChipText(m_connections.at(kNetwork), l10n.text(u"Network (IP address)"_qs, u"شبكة (عنوان IP)"_qs));
        setChipText(m_connections.at(kWindows), system_texts::systemPrinterUsb(l10n));
        caption(hostCaption, m_host, l10n.text(u"IP address"_qs, u"عنوان IP"_qs));
        caption(portCaption, m_port, l10n.text(u"Port"_qs, u"المنفذ"_qs));
        caption(windowsCaption, m_windowsName, system_texts::systemPrinterName(l10n));
        windowsHint->setText(system_texts::systemPrinterNameHint(l10n));
        paperCaption->setText(l10n.text(u"Paper width"_qs, u"عرض الورق"_qs) + QStringLiteral(":  "));
        caption(printAsCaption, m_printMode, l10n.text(u"Print as"_qs, u"الطباعة كـ"_qs));
        m_printMode->setItemText(0, l10n.text(u"Image (supports Arabic)"_qs, u"صورة (تدعم العربية)"_qs));
        m_printMode->setItemText(1, l10n.text(u"Text (fast, Latin only)"_qs, u"نص (سريع، لاتيني فقط)"_qs));
        setButtonText(m_autoPrint, l10n.text(u"Print automatically after payment"_qs, u"الطباعة تلقائيًا بعد الدفع"_qs));
        setButtonText(m_cashDrawer, l10n.text(u"Opens the cash drawer"_qs, u"تفتح درج النقود"_qs));
        categoriesCaption->setText(l10n.text(u"Categories printed here"_qs, u"الفئات التي تُطبع هنا"_qs));
        m_noCategory->setText(l10n.text(u"No category selected: this printer gets every product."_qs,
                                        u"لم تُحدد فئة: تطبع هذه الطابعة كل المنتجات."_qs));
        // What the dialog drew from the language at the time: the search, its results and any errors shown.
        refreshFind();
        refreshResults();
        // An error on screen is worded in the old language, so the check is run again. With no
        // error showing it is left out, or a change of language would mark a form nobody has tried
        // to save. One call covers all four lines, hence the break.
        for (QLabel *error : {m_nameError, m_hostError, m_portError, m_windowsNameError}) {
            if (!error->text().isEmpty()) {
                validate();
                break;
            }
        }
    });

    // The starting values.
    m_port->setText(QString::number(kDefaultPort));
    // The defaults for a new printer are set first, and the values of an existing one overwrite
    // them.
    m_autoPrint->setChecked(true);
    if (printer) {
        m_name->setText(printer->name);
        m_host->setText(printer->host.value_or(QString()));
        m_port->setText(QString::number(printer->port));
        m_windowsName->setText(printer->windowsPrinterName.value_or(QString()));
        // A stored mode other than "text" selects the image entry.
        m_printMode->setCurrentIndex(printer->printMode == QLatin1String("text") ? 1 : 0);
        m_cashDrawer->setChecked(printer->cashDrawer);
        m_autoPrint->setChecked(printer->autoPrint);
    }
    return form;
}

// The one way from the members to the widgets: code that changes the role, the connection, the
// width or the chosen categories calls this afterwards. It can be repeated freely, as it changes
// none of those members.
void PrinterDialog::refresh()
{
    for (const auto &[role, choice] : m_roles)
        parts::setChosen(choice, role == m_role);
    for (const auto &[connection, choice] : m_connections)
        parts::setChosen(choice, connection == m_connection);
    for (const auto &[width, choice] : m_papers)
        parts::setChosen(choice, width == m_paperWidth);
    for (const auto &[id, choice] : m_categoryChips)
        parts::setChosen(choice, m_chosen.contains(id));
    m_network->setVisible(m_connection == kNetwork);
    m_windows->setVisible(m_connection == kWindows);
    m_receiptOptions->setVisible(m_role == kReceipt);
    m_kitchenOptions->setVisible(m_role == kKitchen);
    // An empty set means that no category limits the printer. The note sits inside the kitchen
    // part, so it is not seen for a receipt printer even when this makes it visible.
    m_noCategory->setVisible(m_chosen.empty());
}

// Clears the list and builds it again from the last finished search; it does not search itself. It
// also runs at a change of language, as headings and the empty message are worded here.
void PrinterDialog::refreshResults()
{
    QLayout *layout = m_results->layout();
    // takeAt() gives up the layout item but not the widget in it, which remains a child of
    // m_results, so both have to be removed. The widget is hidden at once because its deletion
    // waits for the event loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // No value means that no search has finished yet, and the area stays hidden. An empty list
    // means that a search found nothing, and that is said in words.
    m_results->setVisible(m_foundWindows.has_value());
    if (!m_foundWindows || !m_foundNetwork)
        return;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    if (m_foundWindows->isEmpty() && m_foundNetwork->isEmpty()) {
        auto *none = new QLabel(l10n.text(u"No printers found"_qs, u"لم يُعثر على طابعات"_qs));
        none->setObjectName(QStringLiteral("printer.noneFound"));
        layout->addWidget(none);
    }
    // Adds a heading and a button for each entry, or nothing at all when there is none, so one
    // empty source leaves no bare heading beside the other.
    const auto group = [&](const QString &heading, const QStringList &found, AppIcons icon, bool windows) {
        if (found.isEmpty())
            return;
        layout->addWidget(boldLabel(heading));
        auto *chips = new QWidget;
        auto *flow = new FlowLayout(chips, 8);
        for (const QString &entry : found) {
            QPushButton *button =
                chip(QStringLiteral("printer.found.") + entry, entry, QIcon(appIconPixmap(icon, 18, 2.0)));
            // A found printer is a shortcut that fills in the form, not a choice that stays
            // marked.
            button->setCheckable(false);
            // Addresses read left to right in Arabic too.
            if (!windows)
                button->setLayoutDirection(Qt::LeftToRight);
            connect(button, &QPushButton::clicked, this, [this, entry, windows] {
                if (windows)
                    pickWindows(entry);
                else
                    pickNetwork(entry);
            });
            flow->addWidget(button);
        }
        layout->addWidget(chips);
    };
    group(system_texts::installedInSystem(l10n), *m_foundWindows, AppIcons::printer, true);
    group(l10n.text(u"On the network (port 9100)"_qs, u"على الشبكة (المنفذ 9100)"_qs), *m_foundNetwork,
          AppIcons::online, false);
}

// Draws the search button from m_searching and m_spinStep. The spinner timer calls it at each
// step, so it does no more than set a text and an icon. The button is disabled during a search;
// startSearch() tests the flag as well.
void PrinterDialog::refreshFind()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    if (m_searching) {
        m_find->setText(l10n.text(u"Searching…"_qs, u"جارٍ البحث…"_qs));
        m_find->setIcon(spinnerIcon(glyphColor(m_find), m_spinStep));
    } else {
        m_find->setText(l10n.text(u"Find printers"_qs, u"البحث عن الطابعات"_qs));
        m_find->setIcon(lineGlyphIcon(LineGlyph::search, glyphColor(m_find)));
    }
    m_find->setAccessibleName(m_find->text());
    m_find->setEnabled(!m_searching);
}

// Reads a port from 1 to 65535 or returns nothing. Digits are turned into western ones first, so
// "٩١٠٠" gives 9100 like "9100".
std::optional<int> PrinterDialog::readPort(const QString &text)
{
    const QString trimmed = westernDigits(text.trimmed());
    // Five characters are enough for the highest port, and with this limit the conversion below
    // cannot overflow: 99999 still fits an int and is turned down by the range check.
    if (trimmed.isEmpty() || trimmed.size() > 5)
        return std::nullopt;
    // toInt() would accept a sign, so "+910" has to be refused here. Leading zeros pass: "00080"
    // gives 80.
    for (const QChar ch : trimmed) {
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
    }
    const int value = trimmed.toInt();
    if (value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

// Gathers the form into a record without judging it; callers run validate() first. The id is set
// only for an existing printer, which tells a change from a new entry.
LocalPrintersCompanion PrinterDialog::changeRecord() const
{
    LocalPrintersCompanion record;
    if (m_id)
        record.id = *m_id;
    record.name = m_name->text().trimmed();
    record.role = m_role;
    record.connection = m_connection;
    const bool network = m_connection == kNetwork;
    // Written as null, not left out: a printer moved to the spooler loses its stored address, and the other way.
    record.host = network ? std::optional(m_host->text().trimmed()) : std::nullopt;
    // A printer that is not on the network gets the default port in place of whatever the hidden
    // field holds. The fallback for an unreadable port does not arise after validate().
    record.port = std::int64_t(network ? readPort(m_port->text()).value_or(kDefaultPort) : kDefaultPort);
    record.windowsPrinterName = network ? std::nullopt : std::optional(m_windowsName->text().trimmed());
    record.paperWidth = std::int64_t(m_paperWidth);
    record.printMode = m_printMode->currentData().toString();
    // Both options belong to receipt printers. The boxes may still be ticked from before the role
    // was changed, so a kitchen printer gets false for both whatever they show.
    const bool receipt = m_role == kReceipt;
    record.cashDrawer = receipt && m_cashDrawer->isChecked();
    record.autoPrint = receipt && m_autoPrint->isChecked();
    // A receipt printer gets an empty list even if categories were chosen earlier in the same
    // dialog.
    QStringList ids;
    if (m_role == kKitchen) {
        // The set keeps them in ascending order.
        for (const std::int64_t id : m_chosen)
            ids << QString::number(id);
    }
    // Written as a JSON array of numbers: the categories 12 and 3 give "[3,12]", and none gives
    // "[]".
    record.categoryIds = QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']');
    // The active flag is never written here: a new printer is active, an edited one keeps its flag.
    return record;
}

// Tests each field and does not stop at the first fault, so all errors appear at once. It also
// clears the lines of fields that are in order, which is why it can be repeated at a change of
// language.
bool PrinterDialog::validate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString required = l10n.text(u"Required"_qs, u"مطلوب"_qs);
    bool valid = true;
    // A field of the connection not in use counts as passed and its line is emptied: with the
    // system printer chosen, an empty address neither blocks saving nor leaves "Required" behind.
    const auto check = [&](QLabel *error, bool shown, bool ok, const QString &message) {
        const bool fails = shown && !ok;
        parts::setErrorLine(error, fails ? message : QString());
        valid = valid && !fails;
    };
    const bool network = m_connection == kNetwork;
    check(m_nameError, true, !m_name->text().trimmed().isEmpty(), required);
    check(m_hostError, network, !m_host->text().trimmed().isEmpty(), required);
    check(m_portError, network, readPort(m_port->text()).has_value(), l10n.text(u"1–65535"_qs, u"١–٦٥٥٣٥"_qs));
    check(m_windowsNameError, !network, !m_windowsName->text().trimmed().isEmpty(), required);
    return valid;
}

void PrinterDialog::save()
{
    // With an error the dialog stays open and shows it.
    if (!validate())
        return;
    // Stored before accept(), because ask() collects the result once the dialog has ended.
    m_result = changeRecord();
    accept();
}

// Prints with the values now in the form, without saving them. The flag and the disabled button
// keep a second test from starting before the first has ended.
void PrinterDialog::startTest()
{
    if (m_testing || !validate())
        return;
    const LocalPrintersCompanion record = changeRecord();
    LocalPrinter printer;
    // A printer that is not stored yet has no id, and 0 stands in for it.
    printer.id = m_id.value_or(0);
    // value() relies on changeRecord() having set each field read here. An address that does not
    // apply counts as set too, since it is written there as null.
    printer.name = record.name.value();
    printer.role = record.role.value();
    printer.connection = record.connection.value();
    printer.host = record.host.value();
    printer.port = record.port.value();
    printer.windowsPrinterName = record.windowsPrinterName.value();
    printer.paperWidth = record.paperWidth.value();
    printer.printMode = record.printMode.value();
    printer.cashDrawer = record.cashDrawer.value();
    printer.categoryIds = record.categoryIds.value();
    printer.autoPrint = record.autoPrint.value();
    printer.active = true;
    m_testing = true;
    m_test->setEnabled(false);
    QPointer<QWidget> context = this;
    ActionHooks hooks;
    // A test that fails before its bytes reach the printer (a template that does not render) is told over the
    // dialog like the printer's own failures.
    hooks.showError = [context](const QString &sentence) { showSnack(context, sentence); };
    // Does the same as the end of runTest(), for the case that printing throws and runTest() does
    // not get that far.
    hooks.finished = [this] {
        m_testing = false;
        m_test->setEnabled(true);
    };
    startAction(this, runTest(printer, printer.name), std::move(hooks));
}

// Takes the printer and the name by value, so the coroutine has its own copies after startTest()
// has returned.
QCoro::Task<> PrinterDialog::runTest(LocalPrinter printer, QString name)
{
    QPointer<PrinterDialog> self(this);
    QPointer<QWidget> context = this;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // Put together before the wait, so the message keeps the language the test was started in and
    // the texts are not needed afterwards.
    const QString success = l10n.text(u"Test page sent to "_qs, u"أُرسلت صفحة تجريبية إلى "_qs) + name + u'.';
    QCoro::Task<PrintReport> printing = m_scope.printService().testPrint(printer, l10n.localeName());
    const PrintReport report = co_await std::move(printing);
    // The dialog may have been closed during the print. The members are touched only after this
    // check.
    if (!stillShown(self))
        co_return;
    m_testing = false;
    m_test->setEnabled(true);
    showPrintReport(context, report, success);
}

// Starts a search if none is running. The previous results stay on screen until runSearch() has
// new ones to put in their place.
void PrinterDialog::startSearch()
{
    if (m_searching)
        return;
    m_searching = true;
    m_spinStep = 0;
    m_spinner->start();
    refreshFind();
    QPointer<QWidget> context = this;
    ActionHooks hooks;
    // A search that fails (the computer's network interfaces cannot be listed) ends and says why; the results of
    // the search before stay.
    hooks.showError = [context](const QString &sentence) { showSnack(context, sentence); };
    // Also ends the spinner when runSearch() throws and so leaves the flag set; after a normal
    // search it repeats what has already been done.
    hooks.finished = [this] {
        m_searching = false;
        m_spinner->stop();
        refreshFind();
    };
    startAction(this, runSearch(), std::move(hooks));
}

QCoro::Task<> PrinterDialog::runSearch()
{
    QPointer<PrinterDialog> self(this);
    // Held in a local variable, so the functions last as long as the coroutine that waits for
    // them.
    const PrinterDiscoveryFunctions functions = printerDiscoveryProvider(m_scope).functions();
    // Both look-ups start before either is awaited, so they run at the same time.
    QCoro::Task<QStringList> windows = functions.windows();
    QCoro::Task<QStringList> network = functions.network();
    // Holds the first failure until both look-ups have ended; a later one is dropped, so the
    // person gets one message.
    std::exception_ptr failure;
    QStringList windowsFound;
    QStringList networkFound;
    try {
        windowsFound = co_await std::move(windows);
    } catch (...) {
        failure = std::current_exception();
    }
    // The second look-up is awaited whatever the first gave, so neither is left running behind the dialog.
    try {
        networkFound = co_await std::move(network);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // One failed look-up fails the whole search: what the other found is given up, the lists of
    // the previous search are left alone, and the exception goes on to the hook that shows it.
    if (failure)
        std::rethrow_exception(failure);
    if (!stillShown(self))
        co_return;
    // Both lists are set together, as refreshResults() draws nothing until it has the two of them.
    m_foundWindows = windowsFound;
    m_foundNetwork = networkFound;
    m_searching = false;
    m_spinner->stop();
    refreshFind();
    refreshResults();
}

// Fills in the form from a found system printer. The name is filled in only while it is blank, so
// one the person has typed stays. An address typed before also stays in its hidden field, but
// changeRecord() stores null for it.
void PrinterDialog::pickWindows(const QString &name)
{
    m_connection = kWindows;
    m_windowsName->setText(name);
    if (m_name->text().trimmed().isEmpty())
        m_name->setText(name);
    refresh();
}

// Works like pickWindows() for an address. The port goes back to 9100 because the network results
// are listed for that port, so one typed earlier need not fit the printer just picked.
void PrinterDialog::pickNetwork(const QString &address)
{
    m_connection = kNetwork;
    m_host->setText(address);
    m_port->setText(QString::number(kDefaultPort));
    if (m_name->text().trimmed().isEmpty())
        m_name->setText(address);
    refresh();
}

// Palette and style events can arrive before buildForm() has made the search button, so the
// pointer is tested first. The base class handles the event before the icon is drawn again.
void PrinterDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The drawn icons take the text colour of the theme in force.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && m_find)
        refreshFind();
}

} // namespace zarvo
