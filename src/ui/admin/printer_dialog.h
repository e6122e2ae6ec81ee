#pragma once

#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "printing/print_service.h"

#include <QCoroTask>
#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace zarvo {

class AppScope;
class DialogBody;

// The snack bar of a print job's outcome over the context's window, in place of the one on screen: "Printing
// failed: " and the failures joined by "; " when a printer failed, else the success text.
void showPrintReport(QWidget *context, const PrintReport &report, const QString &successText);

// Line pictures for buttons whose meaning the icon set has no picture for, drawn in the text colour that the theme
// in force gives the button's kind.
enum class LineGlyph { search, plus, edit, more };
QIcon lineGlyphIcon(LineGlyph glyph, const QColor &color, int size = 18);
void setLineGlyph(QPushButton *button, LineGlyph glyph, int size = 18);
// Draws the glyphs of the buttons under `root` again in the colours of the theme now in force.
void repaintLineGlyphs(QWidget *root);

// The form in which a manager adds a printer or changes one. It writes nothing: Save closes it with the change
// record that the printers page stores. It can search for printers (through `printerDiscoveryProvider`) and
// fill the form from a result, and send a test page with the settings as they stand, before anything is saved.
// Fields are checked only on Save and Test print, and only those on display.
class PrinterDialog : public QDialog {
    Q_OBJECT

public:
    PrinterDialog(AppScope &scope, std::optional<LocalPrinter> printer, std::vector<PosCategory> categories,
                  QWidget *parent = nullptr);

    // Shows the dialog window-modal over `parent` and waits for it: the change record on Save, none on Cancel, on
    // dismissal or when the till's lock closed it.
    static QCoro::Task<std::optional<LocalPrintersCompanion>>
    ask(QWidget *parent, AppScope &scope, std::optional<LocalPrinter> printer, std::vector<PosCategory> categories);

    // The change record the form gives now, without checking it.
    LocalPrintersCompanion changeRecord() const;
    // Checks the fields on display and shows their messages; true when all are valid.
    bool validate();
    // What Save closed the dialog with.
    const std::optional<LocalPrintersCompanion> &result() const { return m_result; }

    bool searching() const { return m_searching; }
    bool testing() const { return m_testing; }
    // The last finished search: spooler names and network addresses; none before a search has finished.
    const std::optional<QStringList> &foundWindows() const { return m_foundWindows; }
    const std::optional<QStringList> &foundNetwork() const { return m_foundNetwork; }

    // A port text as the form reads it: digits only (blanks around ignored) from 1 to 65535.
    static std::optional<int> readPort(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildForm(const std::optional<LocalPrinter> &printer);
    QWidget *section(QLabel *caption, QWidget *content);
    QLineEdit *textField(const QString &key, QLabel **error);
    QPushButton *chip(const QString &key, const QString &text, const QIcon &icon);
    static void setChipText(QPushButton *chip, const QString &text);
    void refresh();
    void refreshResults();
    void refreshFind();
    void save();
    void startTest();
    void startSearch();
    QCoro::Task<> runTest(LocalPrinter printer, QString name);
    QCoro::Task<> runSearch();
    void pickWindows(const QString &name);
    void pickNetwork(const QString &address);

    AppScope &m_scope;
    std::optional<std::int64_t> m_id;
    std::vector<PosCategory> m_categories;

    QString m_role;
    QString m_connection;
    int m_paperWidth = 80;
    std::set<std::int64_t> m_chosen;
    bool m_searching = false;
    bool m_testing = false;
    std::optional<QStringList> m_foundWindows;
    std::optional<QStringList> m_foundNetwork;
    std::optional<LocalPrintersCompanion> m_result;

    DialogBody *m_scroll = nullptr;
    QHBoxLayout *m_headingRow = nullptr;
    QPushButton *m_find = nullptr;
    QTimer *m_spinner = nullptr;
    int m_spinStep = 0;
    QWidget *m_results = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_port = nullptr;
    QLineEdit *m_windowsName = nullptr;
    QLabel *m_nameError = nullptr;
    QLabel *m_hostError = nullptr;
    QLabel *m_portError = nullptr;
    QLabel *m_windowsNameError = nullptr;
    std::map<QString, QPushButton *> m_roles;
    std::map<QString, QPushButton *> m_connections;
    std::map<int, QPushButton *> m_papers;
    QWidget *m_network = nullptr;
    QWidget *m_windows = nullptr;
    QComboBox *m_printMode = nullptr;
    QWidget *m_receiptOptions = nullptr;
    QCheckBox *m_autoPrint = nullptr;
    QCheckBox *m_cashDrawer = nullptr;
    QWidget *m_kitchenOptions = nullptr;
    std::map<std::int64_t, QPushButton *> m_categoryChips;
    QLabel *m_noCategory = nullptr;
    QPushButton *m_test = nullptr;
};

} // namespace zarvo
