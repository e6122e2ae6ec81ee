#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/icon_text_button.h"

#include "l10n/app_localizations.h"
#include "support/artefacts.h"
#include "support/ink_contrast.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace zarvo {
namespace {

// One control in one state, and the least contrast its text (or mark) must keep on its own ground.
struct Shown {
    std::string what;
    QWidget *control;
    double minimum;
    // The part of the control that holds the text, in its own coordinates; its whole face when empty.
    QRect part;
};

constexpr double kText = 4.5;
// A control that cannot be used yet still reads, though plainly fainter than one that can.
constexpr double kDisabled = 3.0;

QPushButton *inState(QPushButton *button, const std::string &state)
{
    if (state == "pressed")
        button->setDown(true);
    else if (state == "disabled")
        button->setEnabled(false);
    return button;
}

// Every kind of control the screens use, in its resting, pressed, chosen, selected and disabled states, drawn in
// each of the five themes: its text reads on its own ground (4.5:1; 3:1 while disabled). The picture of each
// theme is kept under the test artefacts (contrast/).
TEST(StateContrast, EveryControlReadsInEveryStateAndTheme)
{
    setAssetDir(QStringLiteral(ZARVO_TEST_DATA_DIR "/assets"));
    AppLocalizations::installOn(*qApp, u"en"_qs);
    QApplication::setLayoutDirection(Qt::LeftToRight);
    for (const AppThemeChoice theme : allThemeChoices()) {
        const std::string themeName = themeChoiceName(theme).toStdString();
        applyAppTheme(theme);
        QWidget panel;
        panel.setAutoFillBackground(true);
        auto *grid = new QGridLayout(&panel);
        grid->setSpacing(12);
        std::vector<Shown> shown;
        int row = 0;
        const std::vector<std::pair<ButtonKind, std::string>> kinds = {{ButtonKind::filled, "filled"},
                                                                       {ButtonKind::tonal, "tonal"},
                                                                       {ButtonKind::outlined, "outlined"},
                                                                       {ButtonKind::text, "text"},
                                                                       {ButtonKind::danger, "danger"}};
        // Each kind's resting and disabled button, to tell the two apart.
        std::vector<std::tuple<std::string, QPushButton *, QPushButton *>> restingAndDisabled;
        for (const auto &[kind, kindName] : kinds) {
            int column = 0;
            std::vector<QPushButton *> made;
            for (const std::string state : {"resting", "pressed", "disabled"}) {
                QPushButton *button = inState(
                    makeButton(kind, QString::fromStdString("button." + kindName + "." + state), u"Receive payment"_qs),
                    state);
                button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
                grid->addWidget(button, row, column++);
                shown.push_back({kindName + " button " + state, button, state == "disabled" ? kDisabled : kText, {}});
                made.push_back(button);
            }
            restingAndDisabled.emplace_back(kindName, made.front(), made.back());
            ++row;
        }
        // A button whose icon and text sit side by side (the gates' sync button), its text in the filled ink,
        // resting and disabled while its action runs.
        for (const bool busy : {false, true}) {
            QPushButton *button =
                makeIconTextButton(ButtonKind::filled, QStringLiteral("sync.%1").arg(busy), AppIcons::sync);
            setIconButtonText(button, u"Sync now"_qs, filledInk(appThemeInForce()));
            button->setEnabled(!busy);
            button->setMinimumWidth(200);
            grid->addWidget(button, row, busy ? 1 : 0);
            shown.push_back({busy ? "icon and text button disabled" : "icon and text button",
                             button,
                             busy ? kDisabled : kText,
                             {}});
        }
        ++row;
        // A chosen choice (a selected segment, the shown floor's chip), with an icon, resting and pressed.
        int column = 0;
        for (const std::string state : {"resting", "pressed", "disabled"}) {
            QPushButton *chip =
                inState(makeButton(ButtonKind::tonal, QString::fromStdString("chip." + state), u"Main hall"_qs), state);
            chip->setProperty("kind", u"chosen"_qs);
            chip->setCheckable(true);
            chip->setChecked(true);
            chip->setIcon(appIconOf(AppIcons::floors, 18));
            grid->addWidget(chip, row, column++);
            shown.push_back({"chosen chip " + state, chip, state == "disabled" ? kDisabled : kText, {}});
        }
        ++row;
        // A chosen line with a name, an amount and a remove mark inside it, as the payment lines are made.
        for (const bool busy : {false, true}) {
            QPushButton *line = makeButton(ButtonKind::outlined, QStringLiteral("line.%1").arg(busy), QString());
            line->setProperty("kind", u"chosen"_qs);
            line->setCheckable(true);
            line->setChecked(true);
            line->setMinimumHeight(52);
            auto *inside = new QHBoxLayout(line);
            inside->setContentsMargins(12, 4, 6, 4);
            auto *name = new QLabel(u"Cash"_qs);
            inside->addWidget(name, 1);
            auto *amount = new QLabel(u"SR 25.00"_qs);
            QFont bold = amount->font();
            bold.setBold(true);
            amount->setFont(bold);
            inside->addWidget(amount);
            QPushButton *remove = makeButton(ButtonKind::text, QStringLiteral("line.%1.remove").arg(busy), u"×"_qs);
            remove->setFixedWidth(44);
            remove->setEnabled(!busy);
            inside->addWidget(remove);
            grid->addWidget(line, row, 0, 1, 3);
            const std::string state = busy ? " while busy" : "";
            shown.push_back({"chosen line's name" + state, line, kText, {}});
            shown.push_back({"chosen line's amount" + state, line, kText, {}});
            shown.push_back({"chosen line's remove mark" + state, line, busy ? kDisabled : kText, {}});
            ++row;
        }
        // A number pad key, pressed.
        auto *pad = new NumPad([](const QString &) {}, true, 64);
        grid->addWidget(pad, row, 0, 1, 2);
        auto *key = pad->findChild<QPushButton *>(u"numpad.5"_qs);
        ASSERT_NE(key, nullptr);
        key->setDown(true);
        shown.push_back({"number pad key pressed", key, kText, {}});
        auto *resting = pad->findChild<QPushButton *>(u"numpad.6"_qs);
        shown.push_back({"number pad key", resting, kText, {}});
        ++row;
        // A field with its text selected, a field that cannot be edited, a choice list, a tick box.
        // Selected from end to end, so that the selection is the ground the text is read on.
        auto *field = new QLineEdit(u"Espresso doppio with oat milk and a little cinnamon"_qs);
        field->setFixedWidth(220);
        field->setFocus();
        field->selectAll();
        grid->addWidget(field, row, 0);
        shown.push_back({"selected text in a field", field, kText, {}});
        auto *locked = new QLineEdit(u"Espresso"_qs);
        locked->setEnabled(false);
        grid->addWidget(locked, row, 1);
        shown.push_back({"disabled field", locked, kDisabled, {}});
        auto *box = new QComboBox;
        box->addItem(u"Kitchen printer"_qs);
        grid->addWidget(box, row, 2);
        shown.push_back({"choice list", box, kText, {}});
        ++row;
        auto *tick = new QCheckBox(u"Print automatically"_qs);
        tick->setChecked(true);
        grid->addWidget(tick, row, 0);
        shown.push_back({"ticked box", tick, kText, {}});

        panel.resize(900, panel.sizeHint().height());
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        // The selection's band in the field, and the parts inside the lines, now that they are laid out.
        for (Shown &item : shown) {
            if (item.control == field) {
                const QRect line = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
                item.part = QRect(14, line.top() + 2, field->width() - 28, line.height() - 4);
                continue;
            }
            if (item.what.rfind("chosen line's", 0) != 0)
                continue;
            const auto labels = item.control->findChildren<QLabel *>();
            QWidget *part = item.what.find("name") != std::string::npos     ? static_cast<QWidget *>(labels.value(0))
                            : item.what.find("amount") != std::string::npos ? static_cast<QWidget *>(labels.value(1))
                                                                            : item.control->findChild<QPushButton *>();
            ASSERT_NE(part, nullptr) << item.what;
            item.part = part->geometry();
        }
        const QImage shot = panel.grab().toImage();
        test::keepArtefact(shot, QStringLiteral("contrast"), QString::fromStdString(themeName));
        for (const Shown &item : shown) {
            QRect area = item.part.isEmpty() ? item.control->rect() : item.part;
            area.translate(item.control->mapTo(&panel, QPoint(0, 0)));
            // Rounded ends and frames left out: the middle band, where the text lies.
            const int side = item.part.isEmpty() ? std::min(area.height() / 2, area.width() / 4) : 2;
            area.adjust(side, 3, -side, -3);
            const test::InkContrast seen = test::inkContrast(shot, area);
            EXPECT_GE(seen.ratio, item.minimum)
                << themeName << ": " << item.what << " " << seen.ink.name().toStdString() << " on "
                << seen.ground.name().toStdString();
        }
        // A disabled button of any kind looks it: its text takes another, fainter ink, and a kind with a fill of its
        // own loses it (one without reads plainly fainter on the same ground).
        const auto apart = [](const QColor &a, const QColor &b) {
            return std::max(
                {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
        };
        ASSERT_EQ(restingAndDisabled.size(), kinds.size());
        for (const auto &[kindName, resting, disabled] : restingAndDisabled) {
            const auto face = [&](QPushButton *button) {
                QRect area(button->mapTo(&panel, QPoint(0, 0)), button->size());
                const int side = std::min(area.height() / 2, area.width() / 4);
                return test::inkContrast(shot, area.adjusted(side, 3, -side, -3));
            };
            const test::InkContrast on = face(resting);
            const test::InkContrast off = face(disabled);
            const std::string seen = themeName + ": disabled " + kindName + " " + off.ink.name().toStdString() +
                                     " on " + off.ground.name().toStdString() + ", resting " +
                                     on.ink.name().toStdString() + " on " + on.ground.name().toStdString();
            EXPECT_GE(apart(off.ink, on.ink), 20) << seen;
            if (kindName == "filled" || kindName == "tonal" || kindName == "danger")
                EXPECT_GE(apart(off.ground, on.ground), 8) << seen; // pale tints and pale greys lie close
            else
                EXPECT_LT(off.ratio, on.ratio * 0.8) << seen;
        }
    }
    applyAppTheme(AppThemeChoice::sunshine);
}

} // namespace
} // namespace zarvo
