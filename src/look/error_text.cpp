/*
 * Turns a caught failure into one sentence in the user's language. errorText() picks a helper by
 * the failure's type, and the first check that matches wins; the helpers then choose by kind, by
 * code or by the data the failure carries. Whatever has no sentence of its own ends in
 * somethingWentWrong(), so the user sees some text in every case. Failures that wrap another, and
 * the kitchen notes, call errorText() again for the inner cause and put its sentence after their
 * own.
 */
#include "look/error_text.h"

#include "base/files.h"
#include "data/store_exception.h"
#include "l10n/app_localizations.h"
#include "printing/print_service.h"
#include "sell/sell_exception.h"
#include "sync/api_exception.h"
#include "sync/auth_service.h"
#include "sync/odoo_api.h"

#include <QHash>

#include <limits>
#include <optional>
#include <typeinfo>
#include <utility>

namespace zarvo {

namespace {

using Sentence = std::pair<QString, QString>; // English, Arabic

// The detail is appended untranslated, so an unlisted code or a raw message stays readable for
// support even when the prefix is Arabic.
QString somethingWentWrong(const AppLocalizations &l10n, const QString &detail)
{
    return l10n.text(QStringLiteral("Something went wrong: "), QStringLiteral("حدث خطأ: ")) + detail;
}

// Works in two stages: kinds whose sentence has the exception's message inside it are built in the
// switch, and the rest are fixed sentences looked up by the code's text. A new code with a fixed
// sentence needs only a table entry.
QString sellText(const AppLocalizations &l10n, const SellException &failure)
{
    const QString &message = failure.message();
    // The codes whose sentence names the exception's message.
    switch (failure.kind()) {
    case SellCode::CustomerRequired:
        // With an empty message the longer sentence would have a gap where the payment method's
        // name belongs, so a sentence without a name is used.
        if (message.isEmpty())
            return l10n.text(QStringLiteral("Choose a customer first."), QStringLiteral("اختر العميل أولًا."));
        return l10n.text(QStringLiteral("A customer is required for the ") + message +
                             QStringLiteral(" payment method."),
                         QStringLiteral("طريقة الدفع ") + message + QStringLiteral(" تتطلب تحديد عميل."));
    case SellCode::OpenOrders:
        return l10n.text(QStringLiteral("Pay or empty the open order ") + message + QStringLiteral(" first."),
                         QStringLiteral("ادفع أو أفرغ الطلب المفتوح ") + message + QStringLiteral(" أولًا."));
    // Not an error: the other kinds go on to the table below.
    default:
        break;
    }

    // Built at the first call that gets this far and kept for the rest of the run. Both languages
    // are stored and the choice is made at each lookup, so the table stays right when the language
    // changes. Two codes may share a sentence, as nothing_to_split and split_too_much do; they
    // need separate entries because the lookup is by exact text.
    static const QHash<QString, Sentence> sentences = {
        {QStringLiteral("not_paid"),
         {QStringLiteral("The order is not fully paid yet."), QStringLiteral("لم يُدفع الطلب بالكامل بعد.")}},
        {QStringLiteral("change_needs_cash"),
         {QStringLiteral("Only cash can be paid over the total (change)."),
          QStringLiteral("الدفع بأكثر من الإجمالي (الباقي) نقدًا فقط.")}},
        {QStringLiteral("no_credit_method"),
         {QStringLiteral("This POS has no Customer Account payment method. Add one to the POS payment methods in "
                         "the back office."),
          QStringLiteral("لا توجد طريقة دفع \"حساب العميل\" في نقطة البيع هذه. أضفها إلى طرق الدفع من لوحة "
                         "الإدارة.")}},
        {QStringLiteral("discounts_off"),
         {QStringLiteral("Discounts are turned off for this POS."),
          QStringLiteral("التخفيض موقوف في نقطة البيع هذه.")}},
        {QStringLiteral("split_all"),
         {QStringLiteral("Leave at least one item on this bill."),
          QStringLiteral("اترك صنفًا واحدًا على الأقل في هذه الفاتورة.")}},
        {QStringLiteral("split_paid"),
         {QStringLiteral("This bill already holds payments, and a split would leave them on the wrong bill. Remove "
                         "the payments on the payment screen first, then split the bill."),
          QStringLiteral("على هذه الفاتورة دفعات مسجلة، والتقسيم يتركها على الفاتورة الخطأ. احذف الدفعات من شاشة "
                         "الدفع أولًا، ثم قسّم الفاتورة.")}},
        {QStringLiteral("nothing_to_split"),
         {QStringLiteral("Choose the items to move to the new bill."),
          QStringLiteral("اختر الأصناف التي تنتقل إلى الفاتورة الجديدة.")}},
        {QStringLiteral("split_too_much"),
         {QStringLiteral("Choose the items to move to the new bill."),
          QStringLiteral("اختر الأصناف التي تنتقل إلى الفاتورة الجديدة.")}},
        {QStringLiteral("empty_order"), {QStringLiteral("The order is empty."), QStringLiteral("الطلب فارغ.")}},
        {QStringLiteral("method_not_allowed"),
         {QStringLiteral("This payment method is not allowed for this Point of Sale."),
          QStringLiteral("طريقة الدفع هذه غير مسموحة لنقطة البيع هذه.")}},
        {QStringLiteral("amount_required"), {QStringLiteral("Enter an amount."), QStringLiteral("أدخل مبلغًا.")}},
        {QStringLiteral("negative_amount"), {QStringLiteral("Enter an amount."), QStringLiteral("أدخل مبلغًا.")}},
        {QStringLiteral("reason_required"), {QStringLiteral("A reason is required."), QStringLiteral("السبب مطلوب.")}},
        {QStringLiteral("session_not_open"),
         {QStringLiteral("The session is not open."), QStringLiteral("الجلسة غير مفتوحة.")}},
        {QStringLiteral("session_not_found"),
         {QStringLiteral("The session is not open."), QStringLiteral("الجلسة غير مفتوحة.")}},
        {QStringLiteral("session_already_open"),
         {QStringLiteral("A session is already open on this till."),
          QStringLiteral("توجد جلسة مفتوحة بالفعل على نقطة البيع هذه.")}},
        {QStringLiteral("bad_discount"),
         {QStringLiteral("Discount must be between 0 and 100%."), QStringLiteral("يجب أن يكون الخصم بين 0 و100٪.")}},
        {QStringLiteral("refund_too_much"),
         {QStringLiteral("That is more than can be refunded."), QStringLiteral("هذا أكثر من الكمية القابلة للإرجاع.")}},
        {QStringLiteral("nothing_to_refund"),
         {QStringLiteral("Choose at least one item to refund."), QStringLiteral("اختر صنفًا واحدًا على الأقل للإرجاع.")}},
        {QStringLiteral("not_refundable"),
         {QStringLiteral("This order cannot be refunded."), QStringLiteral("لا يمكن إرجاع هذا الطلب.")}},
        {QStringLiteral("refund_locked"),
         {QStringLiteral("This order cannot be refunded."), QStringLiteral("لا يمكن إرجاع هذا الطلب.")}},
        {QStringLiteral("same_table"),
         {QStringLiteral("Pick a different table."), QStringLiteral("اختر طاولة مختلفة.")}},
        {QStringLiteral("table_not_found"),
         {QStringLiteral("That table is not on this floor plan."), QStringLiteral("هذه الطاولة ليست في مخطط الصالة.")}},
    };
    const QString code = failure.code();
    // An iterator tells an unlisted code from a listed one, where value() would return a pair of
    // empty texts and the user would see a blank message.
    const auto found = sentences.constFind(code);
    if (found == sentences.constEnd())
        return somethingWentWrong(l10n, code);
    return l10n.text(found->first, found->second);
}

// A sign-in to another server refused while records made for the previous one wait for upload. The failure's
// data names how many and which server; without them the server's own message is shown.
std::optional<QString> recordsWaitingText(const AppLocalizations &l10n, const ApiException &failure)
{
    const std::optional<Json> &data = failure.data();
    // The order of these tests matters: contains() finds a key only in an object, and reading a
    // missing key through [] on a constant object is undefined. The count must be a JSON integer;
    // 3.0 or "3" gives no sentence, and apiText() then shows the failure's message.
    if (!data || !data->is_object() || !data->contains("count") || !(*data)["count"].is_number_integer())
        return std::nullopt;
    const Json::number_integer_t count = (*data)["count"].get<Json::number_integer_t>();
    // Checked before the cast to int further down: 3000000000 is above the largest 32-bit int,
    // 2147483647, and would turn into a different number. A negative count is refused too, while
    // zero passes.
    if (count < 0 || count > std::numeric_limits<int>::max())
        return std::nullopt;
    const auto server = data->find("server");
    // Only the count is indispensable. When the server's name is absent or is not a text, a
    // general phrase takes its place and the sentence still holds.
    const QString serverName = server != data->end() && server->is_string()
                                   ? QString::fromStdString(server->get<std::string>())
                                   : l10n.text(QStringLiteral("the previous server"), QStringLiteral("الخادم السابق"));
    const QString records = l10n.records(static_cast<int>(count));
    // The parts are joined with + and not filled in with arg(), so a percent sign in the server's
    // name is plain text and cannot be mistaken for a placeholder.
    return l10n.text(QStringLiteral("Not yet uploaded to ") + serverName + QStringLiteral(": ") + records +
                         QStringLiteral(". Sign in to that server again to upload them, or have a manager confirm "
                                        "signing in here; they will then never be uploaded."),
                     QStringLiteral("لم تُرفع بعد إلى ") + serverName + QStringLiteral(": ") + records +
                         QStringLiteral(". سجّل الدخول إلى ذلك الخادم مرة أخرى لرفعها، أو اطلب من المدير تأكيد "
                                        "تسجيل الدخول هنا؛ ولن تُرفع بعدها أبدًا."));
}

// The records-waiting code is handled ahead of the table because its sentence is built from the
// failure's data; the other codes have fixed sentences.
QString apiText(const AppLocalizations &l10n, const ApiException &failure)
{
    if (failure.code() == AuthService::recordsWaitingCode()) {
        if (std::optional<QString> text = recordsWaitingText(l10n, failure))
            return *text;
        // Reached when the data holds no usable count. A sentence that could not say how many
        // records are at stake is not attempted.
        return somethingWentWrong(l10n, failure.message());
    }

    // Like the table in sellText(), it is built once and holds both languages. The key of the
    // too-large entry comes from OdooApi, so that code's text is not repeated here and cannot
    // drift from it.
    static const QHash<QString, Sentence> sentences = {
        {QStringLiteral("conflict"),
         {QStringLiteral("This was changed on the server meanwhile. The latest version is loaded; please redo your "
                         "change."),
          QStringLiteral("تغيّر هذا على الخادم في هذه الأثناء. حُمّلت أحدث نسخة؛ أعد تعديلك من فضلك.")}},
        {QStringLiteral("invalid_credentials"),
         {QStringLiteral("Wrong username or password."), QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة.")}},
        {QStringLiteral("invalid_token"),
         {QStringLiteral("This device was signed out. Please sign in again."),
          QStringLiteral("تم تسجيل خروج هذا الجهاز. يرجى تسجيل الدخول مرة أخرى.")}},
        {QStringLiteral("unreachable"),
         {QStringLiteral("Can't reach the server. Check the URL and your network."),
          QStringLiteral("تعذّر الوصول إلى الخادم. تحقق من العنوان والشبكة.")}},
        {QStringLiteral("timeout"),
         {QStringLiteral("The server took too long to answer."), QStringLiteral("استغرق الخادم وقتًا طويلًا للرد.")}},
        {QStringLiteral("bad_certificate"),
         {QStringLiteral("The server's TLS certificate is not trusted."),
          QStringLiteral("شهادة TLS الخاصة بالخادم غير موثوقة.")}},
        {QStringLiteral("not_pos_user"),
         {QStringLiteral("This user is not allowed to use the Point of Sale."),
          QStringLiteral("هذا المستخدم غير مصرّح له باستخدام نقطة البيع.")}},
        {QStringLiteral("not_vantrel"),
         {QStringLiteral("This server isn't set up for Zarvo POS yet."),
          QStringLiteral("هذا الخادم غير مهيأ لزارفو بعد.")}},
        {OdooApi::tooLargeCode(),
         {QStringLiteral("The server sent more data than the till can take (over 64 MB). Ask your administrator to "
                         "check the server."),
          QStringLiteral("أرسل الخادم بيانات أكثر مما تستطيع نقطة البيع استقباله (أكثر من 64 ميغابايت). اطلب من "
                         "المسؤول فحص الخادم.")}},
    };
    const auto found = sentences.constFind(failure.code());
    // The fallback differs from sellText(): here the user sees the failure's message, there the
    // bare code.
    if (found == sentences.constEnd())
        return somethingWentWrong(l10n, failure.message());
    return l10n.text(found->first, found->second);
}

// Shared by the store's full-disk kind and by files that did not fit, so that the same condition
// reads the same wherever it arises.
QString diskFullText(const AppLocalizations &l10n)
{
    return l10n.text(QStringLiteral("The computer's disk is full, so the till cannot save. Free some space and "
                                    "try again."),
                     QStringLiteral("قرص الجهاز ممتلئ، فلا تستطيع نقطة البيع الحفظ. أفرغ بعض المساحة وحاول مرة "
                                    "أخرى."));
}

// The store's failures by kind, in words that tell the cashier what to do. SQLite's own message is kept for the
// kind that says nothing by itself, so that support can tell what happened.
QString storeText(const AppLocalizations &l10n, const StoreException &failure)
{
    // There is no default branch, so a compiler can warn when a new StoreFailure value is not
    // handled here. Until it is, such a value leaves the switch and gets the general sentence at
    // the end.
    switch (failure.kind()) {
    case StoreFailure::Busy:
        return l10n.text(QStringLiteral("Another program is using the till's data. Wait a moment and try again."),
                         QStringLiteral("برنامج آخر يستخدم بيانات نقطة البيع. انتظر قليلًا وحاول مرة أخرى."));
    case StoreFailure::Full:
        // A full store has two readings. When the failure names a folder, that folder is what
        // needs space and the sentence says so; otherwise the whole disk is named. The folder is
        // filled in after the language is chosen, so each translation can place %1 where its
        // grammar needs it.
        if (!failure.fullFolder().isEmpty())
            return l10n
                .text(QStringLiteral("The temporary folder %1 is full, so the till cannot prepare the data. "
                                     "Free some space there and try again."),
                      QStringLiteral("المجلد المؤقت %1 ممتلئ، فلا تستطيع نقطة البيع تجهيز البيانات. أفرغ "
                                     "بعض المساحة فيه وحاول مرة أخرى."))
                .arg(failure.fullFolder());
        return diskFullText(l10n);
    case StoreFailure::ReadOnly:
        return l10n.text(QStringLiteral("The till is not allowed to save its data on this computer. Ask your "
                                        "administrator to check the data folder."),
                         QStringLiteral("نقطة البيع غير مسموح لها بحفظ بياناتها على هذا الجهاز. اطلب من المسؤول "
                                        "فحص مجلد البيانات."));
    case StoreFailure::Damaged:
        return l10n.text(QStringLiteral("The till's data file is damaged. Call support before you go on."),
                         QStringLiteral("ملف بيانات نقطة البيع تالف. اتصل بالدعم الفني قبل المتابعة."));
    case StoreFailure::Constraint:
        return l10n.text(QStringLiteral("This was not saved because it clashes with data the till already has."),
                         QStringLiteral("لم يُحفظ هذا لأنه يتعارض مع بيانات موجودة في نقطة البيع."));
    // Leaves the switch for the sentence below, which carries the failure's own message.
    case StoreFailure::Other:
        break;
    }
    return l10n.text(QStringLiteral("The till could not read or save its data: "),
                     QStringLiteral("تعذّر على نقطة البيع قراءة بياناتها أو حفظها: ")) +
           failure.message();
}

} // namespace

// Matches from the most specific treatment to the least. The reference must be bound to the
// original exception object, because typeid and dynamic_cast look at its real type; a copy made as
// std::exception would fall through to the last line.
QString errorText(const AppLocalizations &l10n, const std::exception &failure)
{
    // Only the exact types have sentences; anything derived from them is "any other failure".
    if (typeid(failure) == typeid(SellException))
        return sellText(l10n, static_cast<const SellException &>(failure));
    // An object of a class derived from ApiException does not match here. It goes on through the
    // checks below and, if none fits, is shown by its what() text.
    if (typeid(failure) == typeid(ApiException))
        return apiText(l10n, static_cast<const ApiException &>(failure));
    // The cause is put through errorText() itself, so it gets its full sentence. A store that is
    // busy, for example, gives "Nothing was sent to the kitchen: Another program is using the
    // till's data. Wait a moment and try again."
    if (const auto *kitchen = dynamic_cast<const KitchenNotSentException *>(&failure))
        return l10n.text(QStringLiteral("Nothing was sent to the kitchen: "),
                         QStringLiteral("لم يُرسل شيء إلى المطبخ: ")) +
               errorText(l10n, kitchen->cause());
    // Every store failure (a record the store refused included) is said by its kind.
    if (const auto *store = dynamic_cast<const StoreException *>(&failure))
        return storeText(l10n, *store);
    // A report or a file that did not fit on the disk reads as a full disk does for the store.
    if (const auto *file = dynamic_cast<const FileError *>(&failure); file && file->diskFull())
        return diskFullText(l10n);
    // Also takes a FileError that is not about a full disk. The bytes of what() are read as UTF-8.
    return somethingWentWrong(l10n, QString::fromUtf8(failure.what()));
}

// An exception_ptr cannot be inspected directly, so the failure is thrown again and caught here to
// get at the object. Nothing leaves this function by that throw: both handlers end inside it.
QString errorText(const AppLocalizations &l10n, const std::exception_ptr &failure)
{
    try {
        // Rethrowing a null pointer is undefined behaviour. A null one skips the throw and is
        // reported as an unknown error.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception &known) {
        // Caught by reference, which keeps the real type for the checks in the other overload.
        return errorText(l10n, known);
    } catch (...) {
    }
    // Reached in two ways: with a null pointer, and with a thrown value that is not a
    // std::exception, which the empty handler above swallows.
    return somethingWentWrong(l10n, l10n.text(QStringLiteral("unknown error"), QStringLiteral("خطأ غير معروف")));
}

// The two notes are independent, so a report can produce neither, one or both. With Tea and Cake
// unrouted and nothing unconfirmed, the result is the single note "No kitchen printer takes Tea,
// Cake, so it was not sent (Admin panel › Printers)."
QString kitchenNotesText(const AppLocalizations &l10n, const PrintReport &report)
{
    QStringList notes;
    if (!report.unrouted.isEmpty())
        notes << l10n.text(QStringLiteral("No kitchen printer takes %1, so it was not sent (Admin panel › Printers)."),
                           QStringLiteral("لا تأخذ أي طابعة مطبخ %1، فلم يُرسل (لوحة الإدارة › الطابعات)."))
                     .arg(report.unrouted.join(QStringLiteral(", ")));
    // arg() applies to the translated template alone, and the cause is added afterwards. The
    // cause's text may therefore contain a percent sign without being taken for a placeholder.
    if (!report.unconfirmed.isEmpty())
        notes << l10n.text(QStringLiteral("%1 may not have reached the kitchen, and the till could not note that: "),
                           QStringLiteral("ربما لم يصل %1 إلى المطبخ، وتعذّر على نقطة البيع تسجيل ذلك: "))
                         .arg(report.unconfirmed.join(QStringLiteral(", "))) +
                     errorText(l10n, report.unconfirmedCause);
    // Joining an empty list gives an empty string, which is how a caller sees that there is
    // nothing to add.
    return notes.join(QLatin1Char(' '));
}

} // namespace zarvo
