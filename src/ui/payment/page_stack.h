#pragma once

#include <functional>

class QWidget;

namespace zarvo {

// Route changes of the payment flow on the navigator (`Navigator`) that shows the page. A page outside a navigator
// is left as it is.

// Puts `next` in the place of `page` (a push that replaces): `next` shows on top and `page` leaves the stack.
// Without a navigator `next` is deleted.
void replacePage(QWidget *page, QWidget *next);
// Closes every page above the navigator's first one, so the till home shows.
void popToFirstPage(QWidget *page);
// Runs `action` on the next turn of the event loop once `page` is in front of its navigator again, that is once the
// pages a flow pushed above it have all left (at once when none is left); never when `page` goes first.
void whenInFrontAgain(QWidget *page, std::function<void()> action);

} // namespace zarvo
