/*
 * Turns a captured exception into text by rethrowing it and catching it by type; a null pointer
 * gives an empty string.
 */
#include "sync/failure_text.h"

#include "sell/sell_exception.h"
#include "sync/api_exception.h"

namespace zarvo {

QString failureText(const std::exception_ptr &failure)
{
    if (!failure)
        return QString();
    try {
        // Handlers are tried from the top, so the specific types must stay ahead of
        // std::exception.
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.toString();
    } catch (const FormatException &e) {
        return e.toString();
    } catch (const SellException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

} // namespace zarvo
