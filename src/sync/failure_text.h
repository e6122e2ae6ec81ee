#pragma once

#include <QString>

#include <exception>

namespace zarvo {

// The text form of a failure as background loops log it and remote-command acknowledgements carry it: a
// back-office failure as "ApiException(code, status): message", a malformed answer as "FormatException: ...",
// a sales rule as "SellException(code: message)", any other failure by its own text.
QString failureText(const std::exception_ptr &failure);

} // namespace zarvo
