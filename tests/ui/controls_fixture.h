#pragma once

#include "l10n/app_localizations.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace zarvo::test {

// Controls drawn on their own, in English and left to right in the Sunshine theme unless a test says otherwise;
// each test leaves them so.
class ControlsFixture : public testing::Test {
protected:
    void SetUp() override
    {
        setAssetDir(QStringLiteral(ZARVO_TEST_DATA_DIR "/assets"));
        restore();
    }
    void TearDown() override { restore(); }

private:
    static void restore()
    {
        AppLocalizations::installOn(*qApp, u"en"_qs);
        QApplication::setLayoutDirection(Qt::LeftToRight);
        applyAppTheme(AppThemeChoice::sunshine);
    }
};

} // namespace zarvo::test
