#include "ui/controls_fixture.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_fit.h"
#include "ui/widgets/dialog_scrim.h"
#include "ui/widgets/screen_flow.h"

#include "l10n/app_localizations.h"
#include "support/artefacts.h"
#include "support/run_task.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace zarvo {
namespace {

using test::keepArtefact;

class DialogLooks : public test::ControlsFixture {
protected:
    // A page of the till's kind: a heading and a row of buttons on the page's surface.
    static std::unique_ptr<QWidget> page(const QRect &geometry)
    {
        auto window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        column->addWidget(new SectionTitle(AppIcons::settings, u"Cash in / out"_qs));
        column->addWidget(makeButton(ButtonKind::filled, u"page.action"_qs, u"Cancel"_qs));
        column->addStretch(1);
        window->setGeometry(geometry);
        return window;
    }

    // A dialog with a title, a body that may grow and a "Cancel" button.
    static QDialog *dialog(QWidget *parent, const QString &title, int lines)
    {
        auto *dialog = new QDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto *column = new QVBoxLayout(dialog);
        column->setContentsMargins(24, 24, 24, 16);
        auto *heading = new QLabel(title);
        heading->setProperty("kind", u"sectionTitle"_qs);
        column->addWidget(heading);
        auto *content = new QWidget;
        auto *rows = new QVBoxLayout(content);
        for (int i = 0; i < lines; ++i)
            rows->addWidget(new QLabel(QStringLiteral("Line %1 of the form").arg(i + 1)));
        column->addWidget(new DialogBody(content));
        column->addWidget(makeButton(ButtonKind::text, u"dialog.cancel"_qs, u"Cancel"_qs));
        fitDialogToWindow(dialog);
        return dialog;
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // What a person sees: the window with its open dialogs over it, each where it stands.
    static QImage onScreen(QWidget *window, const std::vector<QWidget *> &dialogs)
    {
        QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QPainter painter(&image);
        for (QWidget *dialog : dialogs)
            painter.drawPixmap(dialog->geometry().topLeft() - window->geometry().topLeft(), dialog->grab());
        return image;
    }
};

QPoint offset(const QRect &a, const QRect &b)
{
    return a.center() - b.center();
}

// Dialogs open centred on their window, whether it stands at its own place or fills the screen, and a dialog that
// grows keeps its centre.
TEST_F(DialogLooks, FittedDialogsOpenCentredOnTheirWindow)
{
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "at (10, 10)");
        auto window = page(QRect(10, 10, 1366, 800));
        if (maximised)
            window->showMaximized();
        else
            window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QDialog *form = dialog(window.get(), u"New product"_qs, 6);
        auto *more = new QLabel(u"A part shown later"_qs);
        more->setMinimumHeight(200);
        more->hide();
        form->findChild<DialogBody *>()->widget()->layout()->addWidget(more);
        form->open();
        settle();
        ASSERT_TRUE(form->isVisible());
        const QRect over = window->frameGeometry();
        const QPoint off = offset(form->frameGeometry(), over);
        EXPECT_LE(std::abs(off.x()), 1) << off.x();
        EXPECT_LE(std::abs(off.y()), 1) << off.y() << " top " << form->frameGeometry().top();

        const int heightBefore = form->height();
        more->show();
        settle();
        EXPECT_GT(form->height(), heightBefore);
        const QPoint grown = offset(form->frameGeometry(), over);
        EXPECT_LE(std::abs(grown.y()), 1) << grown.y();
        EXPECT_TRUE(over.contains(form->frameGeometry()));
        form->close();
    }
}

// A dialog over a dialog, in a light and a dark theme: the window and the first dialog are dimmed, and the front
// dialog's edge stands out from what lies right outside it.
TEST_F(DialogLooks, ADialogOverADialogDimsWhatIsBehindAndShowsItsEdge)
{
    for (const AppThemeChoice theme : {AppThemeChoice::sunshine, AppThemeChoice::midnight}) {
        const std::string name = themeChoiceName(theme).toStdString();
        SCOPED_TRACE(name);
        applyAppTheme(theme);
        auto window = page(QRect(10, 10, 1024, 700));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QImage alone = onScreen(window.get(), {});

        QDialog *first = dialog(window.get(), u"Open orders are blocking the close"_qs, 4);
        first->setMinimumSize(620, 420);
        first->open();
        settle();
        ASSERT_NE(scrimOver(window.get()), nullptr);
        const QImage oneDialog = onScreen(window.get(), {first});
        QDialog *second = dialog(first, u"Cancel this order?"_qs, 1);
        second->open();
        settle();
        ASSERT_TRUE(second->isVisible());
        const QImage twoDialogs = onScreen(window.get(), {first, second});
        keepArtefact(twoDialogs, QStringLiteral("dialogs"), u"dialog_over_dialog_"_qs + themeChoiceName(theme));

        const QPoint origin = window->geometry().topLeft();
        const QRect firstBox = first->geometry().translated(-origin);
        const QRect secondBox = second->geometry().translated(-origin);
        // The window, far from both dialogs, is darker than before.
        const QPoint page(8, window->height() - 8);
        EXPECT_LT(relativeLuminance(twoDialogs.pixelColor(page)), 0.75 * relativeLuminance(alone.pixelColor(page)))
            << twoDialogs.pixelColor(page).name().toStdString() << " was "
            << alone.pixelColor(page).name().toStdString();
        // The first dialog, where the second does not cover it, is darker than while it was in front.
        const QPoint behind(firstBox.left() + 6, firstBox.bottom() - 6);
        ASSERT_FALSE(secondBox.adjusted(-30, -30, 30, 30).contains(behind));
        EXPECT_LT(relativeLuminance(twoDialogs.pixelColor(behind)),
                  0.75 * relativeLuminance(oneDialog.pixelColor(behind)))
            << twoDialogs.pixelColor(behind).name().toStdString();
        // Across each side of the front dialog the colour steps by 3:1 at least, from just outside it to its edge.
        const int midX = secondBox.center().x(), midY = secondBox.center().y();
        const std::vector<std::pair<QPoint, QPoint>> crossings = {
            {{secondBox.left() - 2, midY}, {1, 0}},
            {{secondBox.right() + 2, midY}, {-1, 0}},
            {{midX, secondBox.top() - 2}, {0, 1}},
            {{midX, secondBox.bottom() + 2}, {0, -1}},
        };
        for (const auto &[outside, inwards] : crossings) {
            const QColor out = twoDialogs.pixelColor(outside);
            double step = 0;
            for (int i = 2; i <= 5; ++i)
                step = std::max(step, contrastRatio(out, twoDialogs.pixelColor(outside + inwards * i)));
            EXPECT_GE(step, 3.0) << "at " << outside.x() << "," << outside.y() << " from " << out.name().toStdString();
        }
        second->close();
        settle();
        EXPECT_EQ(scrimOver(first), nullptr) << "the first dialog is in front again";
        ASSERT_NE(scrimOver(window.get()), nullptr);
        first->close();
        settle();
        EXPECT_EQ(scrimOver(window.get()), nullptr);
    }
}

// Visible widgets of `dialog` that are not the message (if any) or inside it, and have nothing of their own inside
// them.
std::vector<QWidget *> contentOf(QDialog *dialog, QWidget *message)
{
    std::vector<QWidget *> parts;
    for (QWidget *widget : dialog->findChildren<QWidget *>()) {
        if (!widget->isVisible() || (message && (widget == message || message->isAncestorOf(widget))))
            continue;
        if (widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
            parts.push_back(widget);
    }
    return parts;
}

// Where each part of the dialog stands on the screen.
std::map<QWidget *, QPoint> placesOf(const std::vector<QWidget *> &parts)
{
    std::map<QWidget *, QPoint> places;
    for (QWidget *part : parts)
        places[part] = part->mapToGlobal(QPoint(0, 0));
    return places;
}

// The parts that stand elsewhere than they stood, with where they stood and stand.
std::string moved(const std::map<QWidget *, QPoint> &before)
{
    std::string moves;
    for (const auto &[part, at] : before) {
        const QPoint now = part->mapToGlobal(QPoint(0, 0));
        if (now != at)
            moves += QStringLiteral("%1 \"%2\" from %3,%4 to %5,%6; ")
                         .arg(QString::fromLatin1(part->metaObject()->className()), part->objectName())
                         .arg(at.x())
                         .arg(at.y())
                         .arg(now.x())
                         .arg(now.y())
                         .toStdString();
    }
    return moves;
}

// A message raised in a dialog (a test page sent, a printing failure) sits where it hides none of the dialog's
// content that is in sight and moves none of it, in dialogs that keep to their window (with room below them in the
// window, or as tall as the window allows, whose scrolling part then gives the room) and in those that do not;
// once it goes, the dialog is as before.
TEST_F(DialogLooks, AMessageInADialogHidesNothingOfIt)
{
    auto window = page(QRect(10, 10, 1024, 700));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const struct {
        const char *name;
        int fittedLines; // none: a dialog that does not keep to its window
        const char *artefact;
    } cases[] = {
        {"kept to the window", 12, "message_in_fitted_dialog"},
        {"kept to the window, as tall as it allows", 60, "message_in_full_dialog"},
        {"free", 0, "message_in_dialog"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog *form =
            c.fittedLines > 0 ? dialog(window.get(), u"Printer"_qs, c.fittedLines) : new QDialog(window.get());
        if (c.fittedLines == 0) {
            form->setAttribute(Qt::WA_DeleteOnClose);
            auto *column = new QVBoxLayout(form);
            for (int i = 0; i < 8; ++i)
                column->addWidget(new QLabel(QStringLiteral("Order line %1").arg(i + 1)));
            column->addWidget(makeButton(ButtonKind::filled, u"dialog.close"_qs, u"Close"_qs));
        }
        form->open();
        settle();
        const QRect frameBefore = form->frameGeometry();
        const std::vector<QWidget *> parts = contentOf(form, nullptr);
        ASSERT_GT(parts.size(), 8u);
        const std::map<QWidget *, QPoint> placesBefore = placesOf(parts);
        auto *screen = form->findChildren<QLabel *>().constFirst();
        showSnack(screen, u"Test page sent to Front desk."_qs);
        settle();
        auto *bar = form->findChild<QFrame *>(u"snackBar"_qs, Qt::FindDirectChildrenOnly);
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
        EXPECT_TRUE(form->rect().contains(bar->geometry()));
        EXPECT_EQ(form->frameGeometry().topLeft(), frameBefore.topLeft());
        EXPECT_EQ(moved(placesBefore), "") << "while the message shows";
        for (QWidget *part : contentOf(form, bar)) {
            // What is in sight of it: a part of a scrolling body may lie beyond the body's edge.
            const QRect place = part->visibleRegion().boundingRect().translated(part->mapTo(form, QPoint(0, 0)));
            EXPECT_FALSE(place.intersects(bar->geometry()))
                << part->metaObject()->className() << " " << part->objectName().toStdString() << " at " << place.y()
                << "+" << place.height() << " under the message at " << bar->geometry().y();
        }
        keepArtefact(onScreen(window.get(), {form}), QStringLiteral("dialogs"), QString::fromLatin1(c.artefact));
        hideSnack(screen);
        settle();
        EXPECT_EQ(form->findChild<QFrame *>(u"snackBar"_qs), nullptr);
        EXPECT_EQ(form->frameGeometry(), frameBefore);
        EXPECT_EQ(moved(placesBefore), "") << "once the message went";
        form->close();
        settle();
    }
}

} // namespace
} // namespace zarvo
