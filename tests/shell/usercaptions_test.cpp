// The caption strip at the top of the user's windows: the window's title in the user's look.
#include "platform/gradientcaption.h"
#include "platform/registry.h"
#include "prefs/databasealiasesdialog.h"
#include "prefs/reportconstantsdialog.h"
#include "prefs/reportheadersdialog.h"
#include "prefs/setpreferences.h"
#include "shell/aboutbox.h"
#include "shell/userinfo.h"
#include "shellfixture.h"

#include <gtest/gtest.h>

#include <QBoxLayout>

#include <functional>
#include <memory>

using namespace qv;

namespace {

// Adds a registry stored in the test's scratch folder, which four of the six windows take.
class UserCaptionsTest : public test::ShellFixture
{
protected:
    Registry registry{test::scratchDir() + QStringLiteral("/registry.txt")};
};

} // namespace

TEST_F(UserCaptionsTest, EachWindowShowsItsTitleInTheUsersLookAtTheTop)
{
    // Colours are given with red in the low byte, so 0x0000ff must come out as QColor(255, 0, 0)
    // and 0xff0000 as QColor(0, 0, 255), as checked below.
    session.preferences.gradientActive = false;
    session.preferences.backgroundColor = 0x0000ff; // red is the low byte
    session.preferences.activeText = 0x00ff00;
    session.preferences.inactiveText = 0xff0000;
    session.rights.manageReports = true;
    session.rights.manageUsers = true;

    using Make = std::function<std::unique_ptr<QDialog>()>;
    // Each entry pairs the title a window must show with a factory, so every window is built
    // inside its own loop pass and destroyed at the end of it.
    const struct
    {
        const char *title;
        Make make;
    } windows[] = {
        {"About Quorvel", [&] { return std::make_unique<TAboutBox>(session, data); }},
        {"Who Am I?", [&] { return std::make_unique<TuserInfoF>(session); }},
        {"Set Preferences", [&] { return std::make_unique<TusrPrefsF>(session, registry); }},
        {"Report Constants", [&] { return std::make_unique<TrValuesF>(session, registry); }},
        {"Report Header Values", [&] { return std::make_unique<ThdrValsF>(session, registry); }},
        {"Database Alias Management", [&] { return std::make_unique<TdbPwordF>(session, registry); }},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.title);
        const std::unique_ptr<QDialog> window = w.make();
        EXPECT_EQ(window->windowTitle(), QString::fromLatin1(w.title));
        const QList<GradientCaption *> captions = window->findChildren<GradientCaption *>();
        // Exactly one caption per window; a second caption fails here before any colour is read.
        ASSERT_EQ(captions.size(), 1);
        const GradientCaption *caption = captions.front();
        EXPECT_EQ(caption->text(), QString::fromLatin1(w.title));
        EXPECT_FALSE(caption->isGradientActive());
        EXPECT_EQ(caption->startColour(), QColor(255, 0, 0));
        EXPECT_EQ(caption->activeTextColour(), QColor(0, 255, 0));
        EXPECT_EQ(caption->inactiveTextColour(), QColor(0, 0, 255));
        // The caption must be the first item of the window's top-level box layout, which is what
        // places it at the top.
        const auto *layout = qobject_cast<QBoxLayout *>(window->layout());
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->itemAt(0)->widget(), caption);
    }
}
