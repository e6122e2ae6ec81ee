/*
 * Draws the stored till policies as rows of three choices and two limit fields, and writes what
 * the person changes back through the policies notifier. build() makes the widgets from nothing,
 * at construction and at a language change, and ends in showRules(), which marks the buttons from
 * the stored policies, not from the click. A choice goes through choose() and a limit through
 * saveLimit(); both hand a changed copy of the policies to store(). Hiding the page runs leave(),
 * which settles both fields and keeps refused limits as one JSON row; showing it again takes that
 * row out, refills the fields and words a remark beside each limit concerned.
 */
#include "ui/admin/permissions_page.h"

#include "base/json.h"
#include "data/app_database.h"
#include "data/query.h"
#include "data/settings_tables.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/staff_rows.h"
#include "ui/approval/dialog_parts.h"
#include "ui/approval/pos_action_log.h"
#include "ui/widgets/amount_reader.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/money_guard.h"
#include "ui/widgets/screen_flow.h"
#include "ui/widgets/snack_bar.h"

#include <QBoxLayout>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace zarvo {

using namespace staff_rows;

namespace {

// These words are written into the kept row and read back by doubtNamed(), so they are a storage
// format: a renamed word makes rows already kept read as fastKeys. A new Doubt needs its own case
// here, or it would be stored as "enterTooSoon".
QString doubtName(std::optional<Doubt> why)
{
    // No reason is a case of its own: leave() uses it for a large amount that was not confirmed.
    if (!why)
        return QStringLiteral("unconfirmed");
    switch (*why) {
    case Doubt::scan:
        return QStringLiteral("scan");
    case Doubt::fastKeys:
        return QStringLiteral("fastKeys");
    case Doubt::pastedCode:
        return QStringLiteral("pastedCode");
    case Doubt::fastEnter:
        return QStringLiteral("fastEnter");
    case Doubt::enterTooSoon:
        break;
    }
    return QStringLiteral("enterTooSoon");
}

// A name read back from the store; anything else is keys as fast as a scanner's, the sentence that claims least.
std::optional<Doubt> doubtNamed(const QString &name)
{
    // Tested apart from the loop because this word belongs to no Doubt. Here nullopt is a known
    // answer, "not confirmed", and does not mean that the name was unknown.
    if (name == doubtName(std::nullopt))
        return std::nullopt;
    // Looks the name up through the function that wrote it, so the two directions cannot drift
    // apart. The list has to be extended by hand when Doubt gains a value.
    for (const Doubt why : {Doubt::scan, Doubt::fastKeys, Doubt::pastedCode, Doubt::fastEnter, Doubt::enterTooSoon})
        if (doubtName(why) == name)
            return why;
    // An empty name ends here too: takeUnstored() passes one when the row has no readable reason.
    return Doubt::fastKeys;
}

// The deny text stands after the switch, so a value without a case of its own reads as the
// strictest rule and the function still returns a text.
QString ruleLabel(const AppLocalizations &l10n, Rule rule)
{
    switch (rule) {
    case Rule::allow:
        return l10n.text(u"Allow"_qs, u"مسموح"_qs);
    case Rule::approval:
        return l10n.text(u"Supervisor approval"_qs, u"بموافقة المشرف"_qs);
    case Rule::deny:
        break;
    }
    return l10n.text(u"Supervisors only"_qs, u"للمشرف فقط"_qs);
}

// An action without a hint gives an empty string, and build() then adds no second line under its
// title.
QString actionHint(const AppLocalizations &l10n, PosAction action)
{
    switch (action) {
    case PosAction::removeLine:
        return l10n.text(u"Before the items go to the kitchen"_qs, u"قبل إرسال الأصناف للمطبخ"_qs);
    case PosAction::removeSentLine:
        return l10n.text(u"The kitchen gets a cancellation"_qs, u"يصل المطبخ إشعار إلغاء"_qs);
    case PosAction::cancelOrder:
        return l10n.text(u"An order with items already sent to the kitchen"_qs, u"طلب فيه أصناف أُرسلت للمطبخ"_qs);
    case PosAction::noSale:
        return l10n.text(u"The Open drawer button"_qs, u"زر فتح الدرج"_qs);
    default:
        return {};
    }
}

// Adds a caption, the field with its optional unit and the guard's note to `column`, from top to
// bottom. The widgets have no parent until build() sets the column on a holder. `key` becomes the
// object name, under which leave() and showEvent() also file a limit left unstored, so it is more
// than a label for lookups.
QLineEdit *limitField(QVBoxLayout *column, const QString &key, const QString &caption, const QString &suffix)
{
    auto *caption_ = new QLabel(caption);
    caption_->setWordWrap(true);
    column->addWidget(caption_);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto *edit = new QLineEdit;
    edit->setObjectName(key);
    edit->setAccessibleName(caption);
    caption_->setBuddy(edit);
    // Numbers read left to right in Arabic too.
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The guard makes the note itself; it is only placed in the column further down, under the row
    // with the field.
    QWidget *note = guardMoneyField(edit);
    edit->setMinimumHeight(40);
    row->addWidget(edit, 1);
    if (!suffix.isEmpty())
        row->addWidget(new QLabel(suffix));
    column->addLayout(row);
    // Says, while the field holds a scan, which limit stays stored.
    column->addWidget(note);
    return edit;
}

// One rule's row: the action's texts at the start and its three choices at the end, 560 pixels wide. Where the
// row is too narrow for both side by side, the choices go under the texts across the whole row.
class RuleRow : public QWidget {
public:
    // The three widths decide the layout of the row: 560 for the choices, 16 between and 240 for
    // the texts, plus 16 for the left and right margins of 8 each, make 832 pixels.
    static constexpr int kChoicesWidth = 560;
    static constexpr int kTextsWidth = 240;
    static constexpr int kGap = 16;

    // Takes over both arguments: the texts become a child layout of the row, and adding the
    // choices to the layout makes them a child widget.
    RuleRow(QLayout *texts, QWidget *choices) : m_choices(choices)
    {
        // A plain QBoxLayout because its direction is switched later, in arrange().
        m_line = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_line->setContentsMargins(8, 6, 8, 6);
        m_line->setSpacing(kGap);
        m_line->addLayout(texts, 1);
        m_line->addWidget(choices);
        // Starts at exactly the 832 pixels that fit side by side, so the row has a definite form
        // before its first resize event brings the real width.
        arrange(kChoicesWidth + kGap + kTextsWidth + 16);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        arrange(width());
    }

private:
    // Chooses the form for a given width: 832 still puts the choices beside the texts, 831 puts
    // them below. The sum has to agree with the margins and the spacing set in the constructor.
    void arrange(int width)
    {
        const bool sideBySide = width >= kChoicesWidth + kGap + kTextsWidth + 16;
        m_line->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        if (sideBySide) {
            m_choices->setFixedWidth(kChoicesWidth);
        } else {
            // setFixedWidth() had set the minimum and the maximum alike, so both are released
            // here; otherwise the choices would stay 560 pixels wide under the texts and could not
            // follow the row.
            m_choices->setMinimumWidth(0);
            m_choices->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }

    QBoxLayout *m_line;
    QWidget *m_choices;
};

} // namespace

// m_body and m_page have to exist before build() runs, since it fills the one and titles the
// other. The page gets an empty title here because build() sets it in the language in force.
PermissionsPage::PermissionsPage(AppScope &scope, QWidget *parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("permissions"));
    m_body = new QWidget;
    m_page = new AdminPage(AppIcons::lock, QString(), {m_body});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    build();
    // Follows changes of the policies wherever they are made. Only the rule buttons are redrawn,
    // so a limit somebody is typing is not overwritten by a change to something else.
    connect(&scope.policies(), &LiveBase::changed, this, &PermissionsPage::showRules);
}

QString PermissionsPage::limitText(double limit)
{
    if (limit == 0)
        return {};
    return QLocale::c().toString(limit, 'f', QLocale::FloatingPointShortest);
}

// Empty and unreadable text give the same 0, so the result alone does not tell whether something
// was typed. saveLimit() therefore asks for the state of the field before it uses the number.
double PermissionsPage::typedLimit(const QString &text)
{
    const std::optional<Decimal> value = readAmount(text);
    return value ? value->toDouble() : 0.0;
}

// The texts are read once, as the widgets are made, so a new language needs a new build.
void PermissionsPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        build();
    QWidget::changeEvent(event);
}

void PermissionsPage::build()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_page->sectionTitle()->titleLabel()->setText(l10n.text(u"Permissions"_qs, u"الصلاحيات"_qs));
    // The fields refill from the store: a language is chosen elsewhere, and leaving a field ends its edit.
    delete m_body->layout();
    // Deleting a layout leaves its widgets alive as children of m_body, so they are removed one by
    // one. Direct children are enough, as the deeper ones go with their parents. deleteLater()
    // acts only back in the event loop, so they are hidden at once to keep the old and the new
    // form from showing together.
    for (QWidget *child : m_body->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    // The map holds plain pointers to the buttons just given up. Without clearing it the new
    // buttons would be appended behind the old ones, and showRules() would go on to touch deleted
    // widgets.
    m_segments.clear();
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    body->addWidget(intro(l10n.text(
        u"What cashiers may do on this till. Supervisors can always act; their sensitive actions are logged in Approvals."_qs,
        u"ما يمكن للكاشير فعله على هذا الجهاز. يستطيع المشرف التنفيذ دائمًا، وتُسجل إجراءاته الحساسة في الموافقات."_qs)));

    QVBoxLayout *rules = nullptr;
    GlassCard *rulesCard = listCard(QStringLiteral("perm.rules"), rules);
    rules->setSpacing(4);
    // One row for each action the list gives, so a new action gets its row without a change here;
    // its hint has to be added in actionHint().
    for (const PosAction action : allPosActions()) {
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(boldTitle(PosActionLog::label(l10n, action)));
        if (const QString hint = actionHint(l10n, action); !hint.isEmpty())
            texts->addWidget(subtitle(hint));
        auto *segments = new QWidget;
        segments->setObjectName(QStringLiteral("perm.") + name(action));
        auto *segmentRow = new QHBoxLayout(segments);
        segmentRow->setContentsMargins(0, 0, 0, 0);
        segmentRow->setSpacing(0);
        for (const Rule rule : {Rule::allow, Rule::approval, Rule::deny}) {
            QPushButton *segment =
                dialog_parts::choice(QStringLiteral("perm.") + name(action) + u'.' + name(rule), ruleLabel(l10n, rule));
            // The action and the rule are captured by value, as the loop variables are gone by the
            // time of a click.
            connect(segment, &QPushButton::clicked, this, [this, action, rule] { choose(action, rule); });
            segmentRow->addWidget(segment, 1);
            // The first access for an action creates its empty list. showRules() later finds the
            // three buttons of the action here.
            m_segments[action].emplace_back(rule, segment);
        }
        rules->addWidget(new RuleRow(texts, segments));
    }
    body->addWidget(rulesCard);

    // Used only to fill the fields during this call. The handlers below ask the notifier again,
    // because the limits can change while the page stands.
    const Policies &stored = m_scope.policies().state();
    QVBoxLayout *limits = nullptr;
    GlassCard *limitsCard = listCard(QStringLiteral("perm.limits"), limits);
    limits->setSpacing(10);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(24);
    auto *discountColumn = new QVBoxLayout;
    m_discountFree = limitField(
        discountColumn, QStringLiteral("perm.discountFree"),
        l10n.text(u"Discounts allowed without asking up to"_qs, u"خصم مسموح بدون موافقة حتى"_qs), QStringLiteral("%"));
    auto *cashOutColumn = new QVBoxLayout;
    m_cashOutFree =
        limitField(cashOutColumn, QStringLiteral("perm.cashOutFree"),
                   l10n.text(u"Cash out allowed without asking up to"_qs, u"سحب مسموح بدون موافقة حتى"_qs), {});
    for (QVBoxLayout *fieldColumn : {discountColumn, cashOutColumn}) {
        auto *holder = new QWidget;
        // A fixed width gives both limits the same column, whatever the length of their captions;
        // the stretch after them takes the rest of the row.
        holder->setFixedWidth(260);
        fieldColumn->setContentsMargins(0, 0, 0, 0);
        holder->setLayout(fieldColumn);
        // A message about a limit stands clear of the limit and what the page says beside it.
        keepClearOfMessages(holder);
        fields->addWidget(holder, 0, Qt::AlignTop);
    }
    fields->addStretch(1);
    m_discountFree->setText(limitText(stored.discountFreeUpTo));
    m_cashOutFree->setText(limitText(stored.cashOutFreeUpTo));
    for (QLineEdit *field : {m_discountFree, m_cashOutFree}) {
        // Both fields share one handler, and saveLimit() tells them apart by comparing the
        // pointer.
        watchAmountEntered(field, this, [this, field] { saveLimit(field); });
        // The sentence is put together when it is needed, so it names the limit stored at that
        // moment in the language of that moment.
        setDoubtSentence(field, [this, field](Doubt why) {
            const Policies &stored = m_scope.policies().state();
            const double limit = field == m_discountFree ? stored.discountFreeUpTo : stored.cashOutFreeUpTo;
            const AppLocalizations &l10n = AppLocalizations::of(this);
            // A stored 0 is shown as an empty field, so the sentence says "empty" for it where a
            // limit of 10 would be named by its number.
            const QString kept = limit != 0 ? numberText(limitText(limit)) : l10n.text(u"empty"_qs, u"فارغ"_qs);
            switch (why) {
            case Doubt::scan:
                return l10n
                    .text(u"A scan reached this field, so the stored limit stays %1: clear it, then type the limit."_qs,
                          u"وصل مسح إلى هذا الحقل، فيبقى الحد المحفوظ %1: أفرغه، ثم اكتب الحد."_qs)
                    .arg(kept);
            case Doubt::fastKeys:
                return l10n
                    .text(
                        u"Those keys came as fast as a scanner's, so the stored limit stays %1: clear them, then type "
                        u"the limit."_qs,
                        u"وصلت هذه المفاتيح بسرعة الماسح، فيبقى الحد المحفوظ %1: أفرغها، ثم اكتب الحد."_qs)
                    .arg(kept);
            case Doubt::pastedCode:
                return l10n
                    .text(u"Eight characters in a row were pasted, so the stored limit stays %1: clear them, then type "
                          u"the limit."_qs,
                          u"لُصقت ثمانية محارف متتالية، فيبقى الحد المحفوظ %1: أفرغها، ثم اكتب الحد."_qs)
                    .arg(kept);
            case Doubt::enterTooSoon:
                return l10n
                    .text(
                        u"The stored limit stays %1: press Enter again in a moment, or clear it and type the limit."_qs,
                        u"يبقى الحد المحفوظ %1: اضغط Enter ثانيةً بعد لحظة، أو أفرغه واكتب الحد."_qs)
                    .arg(kept);
            case Doubt::fastEnter:
                // Handled after the switch, so the function also returns a sentence for a value
                // the switch does not list.
                break;
            }
            return l10n
                .text(u"Those keys came as fast as a scanner's, so the stored limit stays %1: check it, then press "
                      u"Enter."_qs,
                      u"وصلت هذه المفاتيح بسرعة الماسح، فيبقى الحد المحفوظ %1: تحقّق منه، ثم اضغط Enter."_qs)
                .arg(kept);
        });
    }
    limits->addLayout(fields);
    limits->addWidget(subtitle(l10n.text(u"Above these, the rules above apply. Empty = always."_qs,
                                         u"فوق هذه القيم تُطبق القواعد أعلاه. فارغ = دائمًا."_qs)));
    body->addWidget(limitsCard);
    // The buttons were made without a mark; this sets the marks for the first time. It has to
    // follow the loop that fills m_segments.
    showRules();
}

// Compares each button's rule with the stored one and sets or clears its mark, so a button whose
// rule is no longer stored loses its mark in the same pass. It changes nothing in the store and
// can be called at any time after build().
void PermissionsPage::showRules()
{
    const Policies &policies = m_scope.policies().state();
    for (const auto &[action, segments] : m_segments)
        for (const auto &[rule, button] : segments)
            dialog_parts::setChosen(button, policies.ruleFor(action) == rule);
}

// Changes one rule and stores the whole set. After a successful save the notifier's change signal
// brings showRules(), so the success path has nothing more to do.
void PermissionsPage::choose(PosAction action, Rule rule)
{
    PoliciesNotifier &notifier = m_scope.policies();
    // A copy, so the notifier's own state stays as it was if the save fails.
    PolicyRules rules = notifier.state().rules;
    // Explicit, also when it equals the default.
    rules.set(action, rule);
    // A failed save changes no policy, so no signal is to be counted on: the marks are put back to
    // the stored rule here.
    if (!store(notifier.state().copyWith(rules)))
        showRules();
}

bool PermissionsPage::store(const Policies &policies)
{
    // A store that is busy or full keeps the policies it had: the page says so while it is shown, and the choice or
    // the limit stays for the person to make again.
    try {
        m_scope.policies().save(policies);
        return true;
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Permissions: cannot store the policies:" << failure.what();
        // A save can also be started while the page is being hidden. Qt has already cleared the
        // visible state when the hide event arrives, so such a failure goes to the log without a
        // message.
        if (isVisible())
            showSnack(this, errorText(AppLocalizations::of(this), failure));
        return false;
    }
}

void PermissionsPage::showEvent(QShowEvent *event)
{
    // What is stored is what the page shows on coming back: a field that shows anything else (a scan in it, keys
    // not stored) is emptied, which ends its scan, and filled from the store; a limit that was left unstored is named
    // beside its field, once: the store forgets it as it is shown.
    const Policies stored = m_scope.policies().state();
    // Taken once, before the loop, because taking also deletes the row: a second call for the
    // second field would find nothing.
    const QHash<QString, Unstored> unstored = takeUnstored();
    for (const auto &[field, limit] :
         {std::pair(m_discountFree, stored.discountFreeUpTo), std::pair(m_cashOutFree, stored.cashOutFreeUpTo)}) {
        if (!field)
            continue;
        // A field that already stands for the stored limit is left alone, even when it is written
        // differently: "12,50" stays as typed when 12.5 is stored.
        if (amountState(field) != AmountState::sure || typedLimit(field->text()) != limit) {
            field->clear();
            field->setText(limitText(limit));
        }
        // The field's object name is the key of its entry. A field without an entry gets an empty
        // remark, which replaces one from an earlier showing.
        const auto left = unstored.constFind(field->objectName());
        setAmountRemark(field, left == unstored.cend() ? QString() : unstoredSentence(*left, limit));
    }
    QWidget::showEvent(event);
}

// Nothing is done as the page goes: it was hidden first (leaving the page, the panel or the window, and the window
// destroyed while shown, all hide it), and its edits ended then, while everything they reach still existed.
PermissionsPage::~PermissionsPage() = default;

void PermissionsPage::hideEvent(QHideEvent *event)
{
    // Runs while the fields still exist, as it reads their text and their state.
    leave();
    QWidget::hideEvent(event);
}

void PermissionsPage::leave()
{
    // Leaving the page or closing its window ends the person's edit: what they typed is stored, and a limit that is
    // held or in doubt is kept in the store to be named when the page is next shown, after a restart too.
    QHash<QString, Unstored> unstored;
    for (QLineEdit *field : {m_discountFree, m_cashOutFree}) {
        if (!field)
            continue;
        // Settling comes before the comparison because it can store the limit. The stored value is
        // read afterwards for the same reason; read earlier, a limit that had just been saved
        // would look unstored.
        settleAmount(field);
        const Policies &stored = m_scope.policies().state();
        const double limit = field == m_discountFree ? stored.discountFreeUpTo : stored.cashOutFreeUpTo;
        if (typedLimit(field->text()) == limit)
            continue;
        // Two kinds are kept: text the guard doubts, with its reason, and a large amount still in
        // doubt without one, which is filed with no reason and later worded as "not confirmed".
        if (const std::optional<Doubt> why = amountDoubt(field))
            unstored.insert(field->objectName(), Unstored{field->text(), *why});
        else if (amountState(field) == AmountState::inDoubt && isLargeAmount(field->text()))
            unstored.insert(field->objectName(), Unstored{field->text(), std::nullopt});
    }
    // With nothing left over, the row in the store is not touched.
    if (!unstored.isEmpty())
        keepUnstored(unstored);
}

void PermissionsPage::keepUnstored(const QHash<QString, Unstored> &unstored)
{
    // One row, written whole or not at all.
    Json kept = Json::object();
    // The keys are the object names given in build(), so a further limit field has to be listed
    // here as well or its entry is dropped. A scan that left 62210001 in the discount field
    // becomes {"perm.discountFree": {"text": "62210001", "why": "scan"}}.
    for (const QString &key : {QStringLiteral("perm.discountFree"), QStringLiteral("perm.cashOutFree")}) {
        if (const auto left = unstored.constFind(key); left != unstored.cend())
            kept[key.toStdString()] = Json{{"text", left->text}, {"why", doubtName(left->why)}};
    }
    try {
        // A failure goes to the log alone: this runs as the page disappears, when there is no page
        // left to show a message on.
        m_scope.database().setValue(unstoredKey(), QString::fromStdString(kept.dump()));
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Permissions: cannot keep the limits left unstored:" << failure.what();
    }
}

// Reads the kept row and deletes it, so a limit is named once. An error at any point is logged and
// whatever was read until then is returned; if the delete is what fails, the limits are still
// named now and the row is met again at the next showing.
QHash<QString, PermissionsPage::Unstored> PermissionsPage::takeUnstored()
{
    QHash<QString, Unstored> unstored;
    try {
        AppDatabase &database = m_scope.database();
        const std::optional<QString> kept = database.getValue(unstoredKey());
        if (!kept)
            return unstored;
        // A row that is not a JSON object yields no entries but is still deleted below, so it does
        // not stay behind to be parsed at each showing.
        if (const std::optional<Json> limits = parseJson(*kept); limits && limits->is_object()) {
            for (const auto &[key, limit] : limits->items()) {
                const Json *text = presentMember(limit, "text");
                const Json *why = presentMember(limit, "why");
                // An entry without a text has nothing to name and is passed over. A missing or
                // unreadable reason does not drop it: the empty string stands in for it and reads
                // as fastKeys.
                if (text && text->is_string())
                    unstored.insert(QString::fromStdString(key),
                                    Unstored{text->get<QString>(),
                                             doubtNamed(why && why->is_string() ? why->get<QString>() : QString())});
            }
        }
        database.remove<KeyValue>(Query().eq(QStringLiteral("key"), unstoredKey()));
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Permissions: cannot read the limits left unstored:" << failure.what();
    }
    return unstored;
}

void PermissionsPage::saveLimit(QLineEdit *field)
{
    // A limit is stored as the person ends their edit of it, when the field is neither held nor in doubt; until
    // then the limit stored before stays stored and the note under the field names it.
    if (amountState(field) != AmountState::sure)
        return;
    PoliciesNotifier &notifier = m_scope.policies();
    const Policies &stored = notifier.state();
    const double typed = typedLimit(field->text());
    // The limit of the other field comes from the store, not from its text, so ending the edit of
    // one field does not carry along what is half typed in the other.
    const double discount = field == m_discountFree ? typed : stored.discountFreeUpTo;
    const double cashOut = field == m_cashOutFree ? typed : stored.cashOutFreeUpTo;
    // Leaving a field unchanged writes nothing. The missing first argument leaves the rules as
    // they are.
    if (discount != stored.discountFreeUpTo || cashOut != stored.cashOutFreeUpTo)
        store(stored.copyWith(std::nullopt, discount, cashOut));
}

// Words the remark for a limit that was refused earlier. By now showEvent() has put the stored
// limit back into the field, so these sentences ask to type the value again, where the notes set
// in build() ask to clear the field or press Enter.
QString PermissionsPage::unstoredSentence(const Unstored &left, double stored) const
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString limit = stored != 0 ? numberText(limitText(stored)) : l10n.text(u"empty"_qs, u"فارغ"_qs);
    const QString typed = numberText(left.text);
    if (!left.why)
        return l10n
            .text(u"%1 was not confirmed, so it was not stored: the stored limit is %2. Type it again to store it."_qs,
                  u"لم يُؤكَّد %1، فلم يُحفظ: الحد المحفوظ %2. اكتبه مرة أخرى لحفظه."_qs)
            .arg(typed, limit);
    switch (*left.why) {
    case Doubt::scan:
        return l10n
            .text(
                u"A scan reached this field, so %1 was not stored: the stored limit is %2. Type it again to store it."_qs,
                u"وصل مسح إلى هذا الحقل، فلم يُحفظ %1: الحد المحفوظ %2. اكتبه مرة أخرى لحفظه."_qs)
            .arg(typed, limit);
    case Doubt::pastedCode:
        return l10n
            .text(u"Eight characters in a row were pasted, so %1 was not stored: the stored limit is %2. Type it again "
                  u"to store it."_qs,
                  u"لُصقت ثمانية محارف متتالية، فلم يُحفظ %1: الحد المحفوظ %2. اكتبه مرة أخرى لحفظه."_qs)
            .arg(typed, limit);
    // These three share the sentence below: the field no longer holds the keys, so confirming them
    // with Enter is no longer an answer and the difference does not matter here.
    case Doubt::fastKeys:
    case Doubt::fastEnter:
    case Doubt::enterTooSoon:
        break;
    }
    return l10n
        .text(u"Those keys came as fast as a scanner's, so %1 was not stored: the stored limit is %2. Type it again to "
              u"store it."_qs,
              u"وصلت هذه المفاتيح بسرعة الماسح، فلم يُحفظ %1: الحد المحفوظ %2. اكتبه مرة أخرى لحفظه."_qs)
        .arg(typed, limit);
}

} // namespace zarvo
