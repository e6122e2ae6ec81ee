#pragma once

#include "home/home_fixture.h"

#include "support/artefacts.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace zarvo::test {

// A window size, and a language with the theme the till is looked at in.
struct LookCase {
    int width;
    int height;
    const char *language;
    bool dark;
};

inline std::string lookName(const ::testing::TestParamInfo<LookCase> &info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" + info.param.language +
           (info.param.dark ? "_dark" : "_light");
}

// The till home at one case's window size, language and theme, the manager signed in; each step's picture is kept
// under the test artefacts, in the folder the test names.
class WindowLook : public HomeFixture, public ::testing::WithParamInterface<LookCase> {
protected:
    explicit WindowLook(QString folder) : m_folder(std::move(folder)) {}

    void SetUp() override
    {
        setLanguage(QString::fromLatin1(GetParam().language));
        setDarkTheme(GetParam().dark);
        hostScreen().resize(GetParam().width, GetParam().height);
        signIn(kManager);
    }
    void TearDown() override
    {
        setLanguage(QStringLiteral("en"));
        setDarkTheme(false);
        HomeFixture::TearDown();
    }

    // The case as a picture's name ends: "1024x768_ar_dark".
    QString label() const { return QString::fromStdString(lookName({GetParam(), 0})); }
    void keep(QWidget *window, const QString &step)
    {
        keepArtefact(window->grab().toImage(), m_folder, step + u'_' + label());
    }
    void waitFor(const QString &key)
    {
        ASSERT_TRUE(waitUntil([&] { return shown(key); }, std::chrono::seconds(10))) << key.toStdString();
        settle();
    }

private:
    QString m_folder;
};

} // namespace zarvo::test
