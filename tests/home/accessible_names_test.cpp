#include "root_till.h"

#include "ui/admin/admin_section.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <functional>

namespace zarvo {
namespace {

using test::waitUntil;

// Screen readers and outside drivers find every control a person acts on: on the main pages and dialogs of the till,
// in English, each shown and enabled button, field, drop-down, number box, slider and list carries its key and a name
// (its own accessible name, or what the accessibility layer reports for it: its text, a label's, its tooltip).
class AccessibleNames : public test::RootTill {
protected:
    static bool actedOn(QWidget *widget)
    {
        return qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget) ||
               qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
               qobject_cast<QSlider *>(widget) || qobject_cast<QAbstractItemView *>(widget);
    }
    // The parts a composite control draws for itself (a spin box's field, a drop-down's list) are named by it.
    static bool partOfAnother(QWidget *widget)
    {
        for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
            if (qobject_cast<QComboBox *>(up) || qobject_cast<QAbstractSpinBox *>(up))
                return true;
        return widget->objectName().startsWith(u"qt_"_qs);
    }
    static QString reportedName(QWidget *widget)
    {
        if (!widget->accessibleName().isEmpty())
            return widget->accessibleName();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }

    // Every control in the front window that fails, as "<where>: <key or class> <what is missing>".
    void audit(const QString &where)
    {
        QCoreApplication::processEvents();
        QWidget *front = QApplication::activeModalWidget();
        int audited = 0;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || (front && window != front))
                continue;
            for (QWidget *widget : window->findChildren<QWidget *>()) {
                if (!widget->isVisible() || !widget->isEnabled() || !actedOn(widget) || partOfAnother(widget))
                    continue;
                ++audited;
                const QString key = widget->objectName();
                const QString what = key.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : key;
                if (key.isEmpty())
                    m_failures << where + u": "_qs + what + u" has no key"_qs;
                if (reportedName(widget).trimmed().isEmpty())
                    m_failures << where + u": "_qs + what + u" has no accessible name"_qs;
            }
        }
        if (audited == 0)
            m_failures << where + u": no control in front to audit"_qs;
    }
    // Opens a dialog by its button, audits it and dismisses it with Escape.
    void auditDialog(const QString &button, const QString &dialog)
    {
        clickWhenUsable(button);
        ASSERT_NE(waitForDialog(dialog), nullptr);
        audit(dialog);
        pressEscape();
        ASSERT_TRUE(waitForDialogGone(dialog));
        QApplication::setActiveWindow(&hostScreen());
    }

    QStringList m_failures;
};

TEST_F(AccessibleNames, EveryControlOnTheMainPagesHasAKeyAndAName)
{
    startAsManager([&](const QString &view) { audit(view); });
    audit(u"till home"_qs);
    // A table tile is named by its visible number; an icon-only button by its tooltip.
    EXPECT_TRUE(find(u"table.1"_qs)->accessibleName().contains(u"1"_qs))
        << find(u"table.1"_qs)->accessibleName().toStdString();

    auditDialog(u"sell.cash"_qs, u"cash"_qs);
    auditDialog(u"sell.orders"_qs, u"orders"_qs);
    auditDialog(u"sell.consumption"_qs, u"consumption.dialog"_qs);
    auditDialog(u"sell.changeCashier"_qs, u"cashier.pick"_qs);

    clickWhenUsable(u"table.1"_qs);
    addBurger();
    audit(u"order screen"_qs);
    EXPECT_EQ(find(u"order.back"_qs)->accessibleName(), find(u"order.back"_qs)->toolTip());
    EXPECT_EQ(find(u"order.back"_qs)->accessibleName(), u"Back"_qs);
    clickWhenUsable(u"order.pay"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"pay.back"_qs); }));
    audit(u"payment screen"_qs);
    clickWhenUsable(u"pay.method.1"_qs);
    clickWhenUsable(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"receipt.done"_qs); }));
    audit(u"receipt screen"_qs);
    click(u"receipt.done"_qs);
    ASSERT_TRUE(waitUntil([&] { return atHome(); }));

    clickWhenUsable(u"sell.refund"_qs);
    ASSERT_NE(waitForDialog(u"refund"_qs), nullptr);
    ASSERT_TRUE(waitUntil([] { return !firstKey(u"refund.order."_qs).isEmpty(); }));
    audit(u"refund, the sales"_qs);
    click(firstKey(u"refund.order."_qs));
    ASSERT_TRUE(waitUntil([&] { return usable(u"refund.all"_qs); }));
    audit(u"refund, the chosen sale"_qs);
    pressEscape();
    ASSERT_TRUE(waitForDialogGone(u"refund"_qs));
    QApplication::setActiveWindow(&hostScreen());

    clickWhenUsable(u"sell.close"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"close.back"_qs) && shown(u"close.submit"_qs); }));
    audit(u"close-session screen"_qs);
    click(u"close.back"_qs);
    ASSERT_TRUE(waitUntil([&] { return atHome(); }));

    clickWhenUsable(u"sell.admin"_qs);
    for (AdminSection section : kAdminSections) {
        clickWhenUsable(u"admin.nav."_qs + adminSectionName(section));
        QCoreApplication::processEvents();
        audit(u"admin "_qs + adminSectionName(section));
    }
    click(u"admin.back"_qs);
    ASSERT_TRUE(waitUntil([&] { return atHome(); }));

    EXPECT_TRUE(m_failures.isEmpty()) << m_failures.join(u'\n').toStdString();
}

} // namespace
} // namespace zarvo
