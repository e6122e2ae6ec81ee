#pragma once

class QWidget;

namespace zarvo {

// The till's screens sit in a page stack (a QStackedWidget of the main window): the first page is the till home,
// every other page was pushed above it. These helpers act on the stack that holds `page`; a page outside a stack
// is left alone (a test or a caller that shows it on its own handles the next page itself).

// Puts `next` in the place of `page`, shows it and deletes `page` later. Without a stack, `next` is shown in
// `page`'s parent window in its place.
void replacePage(QWidget *page, QWidget *next);
// Removes and deletes every page above the first one, so the first page shows.
void popToFirstPage(QWidget *page);

} // namespace zarvo
