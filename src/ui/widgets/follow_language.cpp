#include "ui/widgets/follow_language.h"

#include "l10n/app_localizations.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <vector>

namespace zarvo {

namespace {

// One per window: hears the window's language changes and runs every group of texts registered on it, in order.
class LanguageFollower : public QObject {
    Q_OBJECT
public:
    explicit LanguageFollower(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("languageFollower"));
        window->installEventFilter(this);
    }

    void add(std::function<void(const AppLocalizations &)> apply)
    {
        apply(AppLocalizations::of(m_window));
        m_groups.push_back(std::move(apply));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::LanguageChange) {
            // A window that set a direction of its own keeps it; the others take the application's, which the
            // language change has already turned.
            if (m_window->isWindow() && !m_window->testAttribute(Qt::WA_SetLayoutDirection) &&
                m_window->layoutDirection() != QGuiApplication::layoutDirection()) {
                m_window->setLayoutDirection(QGuiApplication::layoutDirection());
                m_window->setAttribute(Qt::WA_SetLayoutDirection, false);
            }
            const AppLocalizations &l10n = AppLocalizations::of(m_window);
            for (const auto &apply : m_groups)
                apply(l10n);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
    std::vector<std::function<void(const AppLocalizations &)>> m_groups;
};

} // namespace

void followLanguage(QWidget *window, std::function<void(const AppLocalizations &)> apply)
{
    auto *follower =
        window->findChild<LanguageFollower *>(QStringLiteral("languageFollower"), Qt::FindDirectChildrenOnly);
    if (!follower)
        follower = new LanguageFollower(window);
    follower->add(std::move(apply));
}

void setButtonText(QAbstractButton *button, const QString &text)
{
    button->setText(text);
    button->setAccessibleName(text);
}

} // namespace zarvo

#include "follow_language.moc"
