// The shared look of read-only and password text boxes.
#include "platform/textboxes.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

using namespace qv;

TEST(TextBoxes, AReadOnlyBoxLooksDisabledShowsItsStartAndScrolls)
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    edit->resize(120, edit->sizeHint().height());
    const QString text = QStringLiteral("Sales by region ") + QString(239, QLatin1Char('x')); // 255 characters
    edit->setText(text);
    TextBoxes::showReadOnly(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == edit; }));

    EXPECT_TRUE(edit->isEnabled());  // it takes the focus and scrolls ...
    EXPECT_TRUE(edit->isReadOnly()); // ... but keeps its text
    EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Text), edit->palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Base), edit->palette().color(QPalette::Disabled, QPalette::Base));
    EXPECT_EQ(edit->cursorPosition(), 0); // the start is what shows
    EXPECT_FALSE(TextBoxes::textFits(edit));
    EXPECT_EQ(edit->toolTip(), text);

    QTest::keyClick(edit, Qt::Key_End);
    EXPECT_EQ(edit->cursorPosition(), 255);
    QTest::keyClicks(edit, QStringLiteral("typed"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), text); // edits refused

    // A text that fits needs no tool tip; a new text shows its start again.
    edit->setText(QStringLiteral("Ann"));
    EXPECT_TRUE(TextBoxes::textFits(edit));
    EXPECT_TRUE(edit->toolTip().isEmpty());
    edit->setText(text);
    EXPECT_EQ(edit->cursorPosition(), 0);
    EXPECT_EQ(edit->toolTip(), text);
    // Wide enough for the whole text, the tool tip goes.
    edit->resize(edit->fontMetrics().horizontalAdvance(text) + 40, edit->height());
    EXPECT_TRUE(edit->toolTip().isEmpty());
}

TEST(TextBoxes, PasswordBoxesMaskWithAStar)
{
    QLineEdit edit;
    TextBoxes::makePasswordBox(&edit);
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &edit), int('*'));
    EXPECT_EQ(edit.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &edit),
              int(TextBoxes::passwordCharacter().unicode()));
    edit.setText(QStringLiteral("abc"));
    EXPECT_EQ(edit.displayText(), QStringLiteral("***"));
}
