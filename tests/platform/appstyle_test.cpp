// The program's one look: icons from the theme or our own set, text-only button rows, "*" in password boxes.
#include "platform/appstyle.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

using namespace qv;

TEST(AppStyle, EveryIconTheProgramShowsHasAThemeNameAndAFallbackOfOurOwn)
{
    AppStyle style;
    // The pictures of the message boxes, the logon window and the main window's button bar.
    for (QStyle::StandardPixmap pixmap :
         {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
          QStyle::SP_MessageBoxQuestion, QStyle::SP_DirHomeIcon, QStyle::SP_FileDialogDetailedView,
          QStyle::SP_FileDialogContentsView, QStyle::SP_DriveHDIcon}) {
        const QString name = AppStyle::themeName(pixmap);
        ASSERT_FALSE(name.isEmpty()) << int(pixmap);
        const QIcon fallback = AppStyle::fallbackIcon(name);
        ASSERT_FALSE(fallback.isNull()) << name.toStdString();
        EXPECT_FALSE(fallback.pixmap(32, 32).isNull()) << name.toStdString(); // the SVG can be drawn
        const QIcon icon = style.standardIcon(pixmap);
        EXPECT_FALSE(icon.isNull()) << name.toStdString();
        if (!QIcon::hasThemeIcon(name)) // no theme icon: ours, not the toolkit's picture
            EXPECT_EQ(icon.pixmap(32, 32).toImage(), fallback.pixmap(32, 32).toImage()) << name.toStdString();
    }
    EXPECT_TRUE(AppStyle::fallbackIcon(QStringLiteral("no-such-icon")).isNull());
}

TEST(AppStyle, ButtonRowsCarryTextOnlyAndPasswordsMaskWithAStar)
{
    AppStyle style;
    QDialogButtonBox buttons;
    buttons.setStyle(&style); // a widget's style does not pass to its children: the box decides the icons
    buttons.setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    buttons.addButton(QStringLiteral("Exit"), QDialogButtonBox::RejectRole);
    ASSERT_EQ(buttons.buttons().size(), 4);
    for (QAbstractButton *button : buttons.buttons())
        EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
    QLineEdit password;
    password.setStyle(&style);
    password.setEchoMode(QLineEdit::Password);
    password.setText(QStringLiteral("abc"));
    EXPECT_EQ(password.displayText(), QStringLiteral("***"));
}
