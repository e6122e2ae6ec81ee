#pragma once

namespace zarvo {

// Turning the mouse wheel over a combo box, spin box or slider changes its value only while it has the keyboard
// focus; otherwise the turn goes to what holds it (a scroll area scrolls), so that scrolling a form never changes
// a setting that nobody chose. Such controls take the focus by click or Tab, never by a wheel turn. Installed once
// for the whole application, before the first window shows; a second call does nothing.
void installWheelGuard();

} // namespace zarvo
