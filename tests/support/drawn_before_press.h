#pragma once

#include "support/run_task.h"

#include "ui/widgets/press_guard.h"

#include <QPointer>
#include <QWidget>

namespace zarvo::test {

// A person presses on a screen once they see it: turns the event loop until every screen holding `control` has
// been drawn (at once when no press guard runs, or the control went).
inline bool waitUntilDrawn(const QWidget *control)
{
    const QPointer<PressGuard> guard = PressGuard::running();
    const QPointer<const QWidget> alive(control);
    return waitUntil([&] { return !guard || !alive || guard->inViewSince(alive).has_value(); });
}

} // namespace zarvo::test
