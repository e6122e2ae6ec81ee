/*
 * Checks the sentences that errorText gives a user for a failure, in English and in Arabic. It
 * picks them by the failure's exact type and then by its code or kind; whatever has no sentence of
 * its own gets a general prefix followed by a code or message. The tests go from sales and
 * back-office codes, through that fallback and the refused sign-in, to caught exceptions of any
 * type, file errors and store errors. The two localizations are constants shared by all tests.
 */
#include "base/files.h"
#include "data/data_error.h"
#include "data/store_exception.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "sell/sell_exception.h"
#include "sync/api_exception.h"
#include "sync/auth_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zarvo {
namespace {

const AppLocalizationsEn kEn;
const AppLocalizationsAr kAr;

// The opening of the general sentence. A text that starts with it shows that no sentence of its
// own was found, which is how the tests below tell the two cases apart.
const QString kPrefixEn = u"Something went wrong: "_qs;
const QString kPrefixAr = u"حدث خطأ: "_qs;

// Every sales code that has sentences of its own.
const SellCode kSellCodesWithSentences[] = {
    SellCode::NotPaid,        SellCode::ChangeNeedsCash, SellCode::CustomerRequired, SellCode::NoCreditMethod,
    SellCode::DiscountsOff,   SellCode::SplitAll,        SellCode::NothingToSplit,   SellCode::SplitTooMuch,
    SellCode::OpenOrders,     SellCode::EmptyOrder,      SellCode::MethodNotAllowed, SellCode::AmountRequired,
    SellCode::NegativeAmount, SellCode::ReasonRequired,  SellCode::SessionNotOpen,   SellCode::SessionNotFound,
    SellCode::BadDiscount,    SellCode::RefundTooMuch,   SellCode::NothingToRefund,  SellCode::NotRefundable,
    SellCode::RefundLocked,   SellCode::SameTable,       SellCode::TableNotFound,    SellCode::SessionAlreadyOpen,
    SellCode::SplitPaid,
};

// Back-office failures carry their code as text, not as an enum, so a misspelt entry here would
// compile and then fail the test by falling back to the general sentence.
const char *const kApiCodesWithSentences[] = {"conflict",        "invalid_credentials", "invalid_token", "unreachable",
                                              "timeout",         "bad_certificate",     "not_pos_user",  "not_vantrel",
                                              "answer_too_large"};

TEST(ErrorText, EveryKnownCodeHasAnEnglishAndAnArabicSentence)
{
    // Pins the length of the list, so that an entry lost from it is noticed; a code missing from
    // the list would otherwise just go unchecked.
    EXPECT_EQ(std::size(kSellCodesWithSentences), 25u);
    for (SellCode code : kSellCodesWithSentences) {
        // Each code gets a detail, whether its sentence uses one or not; "X" is Latin, so it
        // cannot upset the check for Arabic letters.
        const SellException failure(code, u"X"_qs);
        const QString english = errorText(kEn, failure);
        const QString arabic = errorText(kAr, failure);
        EXPECT_FALSE(english.startsWith(kPrefixEn)) << failure.what();
        EXPECT_FALSE(arabic.startsWith(kPrefixAr)) << failure.what();
        EXPECT_NE(english, arabic) << failure.what();
        // U+0627 is alef, one of the most frequent Arabic letters. Looking for this single letter
        // is enough to notice an Arabic sentence put in the English table.
        EXPECT_FALSE(english.contains(QChar(0x0627))) << "Arabic letters in the English sentence: " << failure.what();
    }
    for (const char *code : kApiCodesWithSentences) {
        const ApiException failure(QString::fromLatin1(code), u"the message"_qs, 400);
        const QString english = errorText(kEn, failure);
        const QString arabic = errorText(kAr, failure);
        EXPECT_FALSE(english.startsWith(kPrefixEn)) << code;
        EXPECT_FALSE(arabic.startsWith(kPrefixAr)) << code;
        // With a sentence of its own, a code hides the server's message; only codes without one
        // show it.
        EXPECT_FALSE(english.contains(u"the message"_qs)) << code;
        EXPECT_NE(english, arabic) << code;
    }
}

// The detail changes some sentences and not others: CustomerRequired names the method when given
// "Account" and has a shorter sentence without it, while the "-5.00" of NegativeAmount is not
// shown at all.
TEST(ErrorText, SentencesWordForWord)
{
    // The failure is held by value as a SellException, so it keeps the exact type that errorText
    // looks for.
    struct Case {
        SellException failure;
        const char *english;
        const char *arabic;
    };
    const Case cases[] = {
        {SellException(SellCode::CustomerRequired, u"Account"_qs),
         "A customer is required for the Account payment method.", "طريقة الدفع Account تتطلب تحديد عميل."},
        {SellException(SellCode::CustomerRequired), "Choose a customer first.", "اختر العميل أولًا."},
        {SellException(SellCode::OpenOrders, u"Z1-00042"_qs), "Pay or empty the open order Z1-00042 first.",
         "ادفع أو أفرغ الطلب المفتوح Z1-00042 أولًا."},
        {SellException(SellCode::NoCreditMethod),
         "This POS has no Customer Account payment method. Add one to the POS payment methods in the back office.",
         "لا توجد طريقة دفع \"حساب العميل\" في نقطة البيع هذه. أضفها إلى طرق الدفع من لوحة الإدارة."},
        {SellException(SellCode::SplitTooMuch), "Choose the items to move to the new bill.",
         "اختر الأصناف التي تنتقل إلى الفاتورة الجديدة."},
        {SellException(SellCode::SplitPaid),
         "This bill already holds payments, and a split would leave them on the wrong bill. Remove the payments on "
         "the payment screen first, then split the bill.",
         "على هذه الفاتورة دفعات مسجلة، والتقسيم يتركها على الفاتورة الخطأ. احذف الدفعات من شاشة الدفع أولًا، ثم "
         "قسّم الفاتورة."},
        {SellException(SellCode::NegativeAmount, u"-5.00"_qs), "Enter an amount.", "أدخل مبلغًا."},
        {SellException(SellCode::BadDiscount), "Discount must be between 0 and 100%.",
         "يجب أن يكون الخصم بين 0 و100٪."},
        {SellException(SellCode::SessionAlreadyOpen), "A session is already open on this till.",
         "توجد جلسة مفتوحة بالفعل على نقطة البيع هذه."},
    };
    for (const Case &c : cases) {
        // The expected texts are plain UTF-8 literals, so they must be decoded with fromUtf8
        // before the comparison, the Arabic above all.
        EXPECT_EQ(errorText(kEn, c.failure), QString::fromUtf8(c.english)) << c.failure.what();
        EXPECT_EQ(errorText(kAr, c.failure), QString::fromUtf8(c.arabic)) << c.failure.what();
    }
    // The code picks the sentence: neither the status 404 nor the message "Not found" appears in
    // it. The next failure has no status and still finds its sentence.
    const ApiException notVantrel(u"not_vantrel"_qs, u"Not found"_qs, 404);
    EXPECT_EQ(errorText(kEn, notVantrel), u"This server isn't set up for Zarvo POS yet."_qs);
    EXPECT_EQ(errorText(kAr, notVantrel), u"هذا الخادم غير مهيأ لزارفو بعد."_qs);
    const ApiException unreachable(u"unreachable"_qs, u"Connection refused"_qs);
    EXPECT_EQ(errorText(kEn, unreachable), u"Can't reach the server. Check the URL and your network."_qs);
}

TEST(ErrorText, UnknownCodesAndOtherFailuresTakeTheGeneralSentence)
{
    // A sales code without a sentence shows the code, never the message.
    const SellException sellOther(SellCode::BadArgs, u"secret detail"_qs);
    // The fallback shows the code in its text form, bad_args, and drops the detail, which may hold
    // something not meant for the screen.
    EXPECT_EQ(errorText(kEn, sellOther), kPrefixEn + u"bad_args"_qs);
    EXPECT_EQ(errorText(kAr, sellOther), kPrefixAr + u"bad_args"_qs);

    // A back-office code without a sentence shows the server's message.
    const ApiException apiOther(u"odoo_error"_qs, u"Record does not exist"_qs, 500);
    EXPECT_EQ(errorText(kEn, apiOther), kPrefixEn + u"Record does not exist"_qs);
    EXPECT_EQ(errorText(kAr, apiOther), kPrefixAr + u"Record does not exist"_qs);
    // Codes compare exactly.
    EXPECT_EQ(errorText(kEn, ApiException(u"Timeout"_qs, u"late"_qs)), kPrefixEn + u"late"_qs);

    // An ordinary exception has no code, so its own message follows the prefix untranslated, in
    // Arabic too.
    const std::runtime_error other("disk on fire");
    EXPECT_EQ(errorText(kEn, other), kPrefixEn + u"disk on fire"_qs);
    EXPECT_EQ(errorText(kAr, other), kPrefixAr + u"disk on fire"_qs);
    const FormatException format(u"Member \"id\" is missing"_qs);
    EXPECT_EQ(errorText(kEn, format), kPrefixEn + u"Member \"id\" is missing"_qs);
}

// A failure type derived from a known one is not that type: it takes the general sentence.
class RefinedSellException : public SellException {
public:
    using SellException::SellException;
};

TEST(ErrorText, OnlyTheExactTypesHaveSentences)
{
    // NotPaid has a sentence when thrown as a plain SellException, so the derived type alone sends
    // this one to the general sentence. A new subclass therefore needs handling of its own.
    const RefinedSellException refined(SellCode::NotPaid);
    EXPECT_EQ(errorText(kEn, refined), kPrefixEn + QString::fromUtf8(refined.what()));
}

TEST(ErrorText, ASignInRefusedWhileAnotherServersRecordsWaitNamesThemAndTheWayOut)
{
    const QString code = AuthService::recordsWaitingCode();
    // The sentence takes its figures from the JSON details, count and server, not from the
    // message. The failure has no HTTP status, hence the nullopt.
    const ApiException three(code, u"3 records made for https://a.example wait"_qs, std::nullopt,
                             Json{{"count", 3}, {"server", "https://a.example"}});
    EXPECT_EQ(errorText(kEn, three), u"Not yet uploaded to https://a.example: 3 records. Sign in to that server again "
                                     "to upload them, or have a manager confirm signing in here; they will then never "
                                     "be uploaded."_qs);
    const QString arabic = errorText(kAr, three);
    EXPECT_TRUE(arabic.startsWith(u"لم تُرفع بعد إلى https://a.example: 3 سجلات. "_qs)) << arabic.toStdString();

    // A count of 1 needs the singular in both languages; Arabic then writes "one record" in words,
    // without a digit.
    const ApiException one(code, u"m"_qs, std::nullopt, Json{{"count", 1}, {"server", "https://a.example"}});
    EXPECT_TRUE(errorText(kEn, one).contains(u": 1 record. "_qs));
    EXPECT_TRUE(errorText(kAr, one).contains(u": سجل واحد. "_qs));

    // Without the figures, the server's message stands.
    const ApiException bare(code, u"12 records wait"_qs);
    EXPECT_EQ(errorText(kEn, bare), kPrefixEn + u"12 records wait"_qs);
    // Details of the wrong type count as missing: "many" is no number, so the server's message is
    // shown and nothing is thrown.
    const ApiException odd(code, u"odd"_qs, std::nullopt, Json{{"count", "many"}});
    EXPECT_EQ(errorText(kEn, odd), kPrefixEn + u"odd"_qs);
}

TEST(ErrorText, CaughtFailuresOfAnyType)
{
    EXPECT_EQ(errorText(kEn, std::make_exception_ptr(SellException(SellCode::EmptyOrder))), u"The order is empty."_qs);
    // An int can be thrown but has no message to show, so the text after the prefix is a
    // translated "unknown error".
    EXPECT_EQ(errorText(kEn, std::make_exception_ptr(42)), kPrefixEn + u"unknown error"_qs);
    EXPECT_EQ(errorText(kAr, std::make_exception_ptr(42)), kPrefixAr + u"خطأ غير معروف"_qs);
}

// A file that did not fit on the disk reads as a full disk; any other file failure by its own text.
TEST(ErrorText, AFileOnAFullDiskIsSaidAsAFullDisk)
{
    // The flag passed as true marks the disk as full and picks the sentence; the path and the
    // system's message are then left out. The error further down has no flag and keeps its text.
    const FileError full("Cannot write /reports/X.pdf: No space left on device", true);
    EXPECT_EQ(errorText(kEn, full),
              u"The computer's disk is full, so the till cannot save. Free some space and try again."_qs);
    EXPECT_EQ(errorText(kAr, std::make_exception_ptr(full)),
              u"قرص الجهاز ممتلئ، فلا تستطيع نقطة البيع الحفظ. أفرغ بعض المساحة وحاول مرة أخرى."_qs);
    EXPECT_EQ(errorText(kEn, FileError("Cannot write /reports/X.pdf: Permission denied")),
              kPrefixEn + u"Cannot write /reports/X.pdf: Permission denied"_qs);
}

// The sentence tells the user what to do, so SQLite's message is left out wherever the kind
// already says enough.
TEST(ErrorText, StoreFailuresAreSaidByTheirKind)
{
    struct Case {
        StoreFailure kind;
        const char *english;
        const char *arabic;
    };
    const Case cases[] = {
        {StoreFailure::Busy, "Another program is using the till's data. Wait a moment and try again.",
         "برنامج آخر يستخدم بيانات نقطة البيع. انتظر قليلًا وحاول مرة أخرى."},
        {StoreFailure::Full, "The computer's disk is full, so the till cannot save. Free some space and try again.",
         "قرص الجهاز ممتلئ، فلا تستطيع نقطة البيع الحفظ. أفرغ بعض المساحة وحاول مرة أخرى."},
        {StoreFailure::ReadOnly,
         "The till is not allowed to save its data on this computer. Ask your administrator to check the data "
         "folder.",
         "نقطة البيع غير مسموح لها بحفظ بياناتها على هذا الجهاز. اطلب من المسؤول فحص مجلد البيانات."},
        {StoreFailure::Damaged, "The till's data file is damaged. Call support before you go on.",
         "ملف بيانات نقطة البيع تالف. اتصل بالدعم الفني قبل المتابعة."},
        {StoreFailure::Constraint, "This was not saved because it clashes with data the till already has.",
         "لم يُحفظ هذا لأنه يتعارض مع بيانات موجودة في نقطة البيع."},
        // The kind that says nothing by itself keeps SQLite's message for support.
        {StoreFailure::Other, "The till could not read or save its data: disk I/O error",
         "تعذّر على نقطة البيع قراءة بياناتها أو حفظها: disk I/O error"},
    };
    for (const Case &c : cases) {
        // Each kind gets the same message and number, so differences between the sentences come
        // from the kind alone.
        const StoreException failure(c.kind, u"disk I/O error"_qs, 10);
        EXPECT_EQ(errorText(kEn, failure), QString::fromUtf8(c.english))
            << StoreException::kindName(c.kind).toStdString();
        EXPECT_EQ(errorText(kAr, failure), QString::fromUtf8(c.arabic))
            << StoreException::kindName(c.kind).toStdString();
        // A failure caught as an exception_ptr must read the same as one passed directly.
        EXPECT_EQ(errorText(kEn, std::make_exception_ptr(failure)), QString::fromUtf8(c.english));
    }
    // A record the store refused before writing is a store failure too, said by its kind.
    const DataError refused(u"The record is incomplete"_qs);
    // The two messages differ on purpose. Equal sentences show that the kind decides; under
    // StoreFailure::Other the message would be part of the sentence.
    EXPECT_EQ(errorText(kEn, refused), errorText(kEn, StoreException(refused.kind(), u"x"_qs)));
    EXPECT_FALSE(errorText(kEn, refused).startsWith(kPrefixEn));
}

} // namespace
} // namespace zarvo
