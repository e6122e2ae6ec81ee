/*
 * Turns one key press into a shortcut combination through a modal dialog. `ask` opens the dialog
 * and suspends until it closes; meanwhile `event` hands key presses to `keyDown`, which reads them
 * through `comboOf` and then accepts, rejects, or shows the refusal and keeps waiting.
 * `m_captured` carries the result back to `ask`, so it must be set before the dialog is accepted.
 * `m_refused` records that the error line is in use, so a language change knows to rewrite it.
 */
#include "ui/admin/key_capture_dialog.h"

#include "l10n/app_localizations.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarvo {

namespace {

QString promptText(const AppLocalizations &l10n)
{
    return l10n.text(u"Press the new key or combination (Esc to cancel)."_qs,
                     u"اضغط المفتاح أو التركيبة الجديدة (Esc للإلغاء)."_qs);
}

QString refusalText(const AppLocalizations &l10n)
{
    return l10n.text(u"Use a function key (F1–F12) or a combination with Ctrl or Alt."_qs,
                     u"استخدم مفتاح F (F1–F12) أو تركيبة مع Ctrl أو Alt."_qs);
}

// A keyboard drawn in the theme's primary colour: the icon set has none.
class KeyboardIcon : public QWidget {
public:
    explicit KeyboardIcon(int size, QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read at every paint, so a repaint after a theme change picks up the new colour.
        const QColor color = appThemeInForce().colors.primary;
        const qreal s = width();
        // The shapes are fractions of the widget's width. At size 48 the body spans x 2.88 to
        // 45.12, the keys are 3.84 wide and start 6 apart from x 7.68, and the sixth ends at
        // 41.52, inside the outline.
        const QRectF body(s * 0.06, s * 0.22, s * 0.88, s * 0.56);
        painter.setPen(QPen(color, s / 16.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(body, s * 0.08, s * 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const qreal key = s * 0.08;
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 6; ++col) {
                const qreal x = body.left() + s * 0.1 + col * s * 0.125;
                const qreal y = body.top() + s * 0.1 + row * s * 0.13;
                painter.drawRoundedRect(QRectF(x, y, key, key), key / 4, key / 4);
            }
        }
        painter.drawRoundedRect(QRectF(body.left() + s * 0.22, body.bottom() - s * 0.16, s * 0.44, key), key / 4,
                                key / 4);
    }
};

} // namespace

KeyCaptureDialog::KeyCaptureDialog(ShortcutAction action, QWidget *parent) : QDialog(parent), m_action(action)
{
    setObjectName(u"shortcuts.capture"_qs);
    // The dialog itself holds the keyboard: no child may take a key press (Space would press "Cancel").
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(14);
    m_title = new QLabel;
    m_title->setObjectName(u"shortcuts.capture.title"_qs);
    m_title->setProperty("kind", u"sectionTitle"_qs);
    column->addWidget(m_title);

    auto *content = new QWidget;
    content->setFixedWidth(360);
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 4, 0, 4);
    inner->setSpacing(12);
    inner->addWidget(new KeyboardIcon(48), 0, Qt::AlignHCenter);
    m_prompt = new QLabel;
    m_prompt->setObjectName(u"shortcuts.capture.prompt"_qs);
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_prompt);
    m_error = new QLabel;
    m_error->setObjectName(u"shortcuts.capture.error"_qs);
    m_error->setProperty("kind", u"error"_qs);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->hide();
    inner->addWidget(m_error);
    column->addWidget(content, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = makeButton(ButtonKind::text, u"shortcuts.capture.cancel"_qs, QString());
    // Without focus the button still takes mouse clicks, but the keyboard stays with the dialog.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);
    // Comes last because it writes to the title, the prompt and the button, which must exist by
    // then.
    retranslate();
}

QCoro::Task<std::optional<KeyCombo>> KeyCaptureDialog::ask(QWidget *parent, ShortcutAction action)
{
    // The dialog can be destroyed during the wait, for instance together with its parent. The
    // guarded pointer is then null and the answer is none.
    QPointer<KeyCaptureDialog> dialog = new KeyCaptureDialog(action, parent);
    QCoro::Task<std::optional<int>> asking = awaitDialog(dialog);
    const std::optional<int> answer = co_await std::move(asking);
    std::optional<KeyCombo> combo;
    if (dialog) {
        if (answer == QDialog::Accepted)
            combo = dialog->captured();
        dialog->deleteLater();
    }
    co_return combo;
}

QString KeyCaptureDialog::errorText() const
{
    // Asks for visibility relative to the dialog, so the text is also given while the dialog
    // itself is not on screen.
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

std::optional<KeyCombo> KeyCaptureDialog::comboOf(const QKeyEvent &event)
{
    const int key = event.key();
    // Key 0 and `Key_unknown` name no logical key, so there is nothing to record.
    if (key == 0 || key == Qt::Key_unknown || KeyCombo::isModifier(key))
        return std::nullopt;
    const Qt::KeyboardModifiers held = event.modifiers();
    // Ctrl+Shift+K gives {Key_K, true, true, false}: the flags go in the order Ctrl, Shift, Alt.
    return KeyCombo{key, held.testFlag(Qt::ControlModifier), held.testFlag(Qt::ShiftModifier),
                    held.testFlag(Qt::AltModifier)};
}

bool KeyCaptureDialog::event(QEvent *event)
{
    // Keys are taken here, ahead of the base class, because its own handling would move the focus
    // on Tab and press a default button on Enter. With this order those keys reach `keyDown` like
    // the others.
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed, so that no shortcut of the window or the application fires; the press then comes here.
        event->accept();
        return true;
    case QEvent::KeyPress:
        keyDown(static_cast<const QKeyEvent &>(*event));
        event->accept();
        return true;
    case QEvent::KeyRelease:
        event->accept();
        return true;
    default:
        return QDialog::event(event);
    }
}

void KeyCaptureDialog::keyDown(const QKeyEvent &event)
{
    // A key still held down from before the dialog opened keeps sending repeats, and these must
    // not count as a choice.
    if (event.isAutoRepeat())
        return;
    // Tested before the combination is built, so Escape cancels even with Ctrl or Alt held and
    // cannot be captured.
    if (event.key() == Qt::Key_Escape) {
        reject();
        return;
    }
    const std::optional<KeyCombo> combo = comboOf(event);
    if (!combo)
        return;
    if (combo->isValid()) {
        // Stored before `accept`, which ends the wait in `ask`. The other ways out leave it empty.
        m_captured = combo;
        accept();
        return;
    }
    // The dialog stays open and the error line remains until it closes; a later valid key is still
    // accepted.
    m_refused = true;
    m_error->setText(refusalText(AppLocalizations::of(this)));
    m_error->show();
}

void KeyCaptureDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Key events go to the focus widget, so the dialog takes the focus itself each time it is
    // shown.
    setFocus(Qt::ActiveWindowFocusReason);
}

void KeyCaptureDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void KeyCaptureDialog::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString title = shortcutActionLabel(m_action, l10n);
    setWindowTitle(title);
    m_title->setText(title);
    m_prompt->setText(promptText(l10n));
    if (m_refused)
        m_error->setText(refusalText(l10n));
    const QString cancel = l10n.text(u"Cancel"_qs, u"إلغاء"_qs);
    m_cancel->setText(cancel);
    m_cancel->setAccessibleName(cancel);
}

} // namespace zarvo
