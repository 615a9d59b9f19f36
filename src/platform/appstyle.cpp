/*
 * Wraps the platform style so that a few standard pixmaps come from the desktop icon theme,
 * falling back to resource SVGs named after the theme entry, while every other pixmap keeps the
 * base style's picture. styleHint removes icons from dialog button boxes and takes the password
 * mask from TextBoxes, and install() makes one instance the application style.
 */
#include "appstyle.h"

#include "textboxes.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

namespace qv {

AppStyle::AppStyle() = default;

QString AppStyle::themeName(StandardPixmap standardIcon)
{
    // Only these pixmaps get a theme name; the empty answer of every other one sends
    // standardIcon() back to the base style.
    switch (standardIcon) {
    case SP_MessageBoxInformation:
        return QStringLiteral("dialog-information");
    case SP_MessageBoxWarning:
        return QStringLiteral("dialog-warning");
    case SP_MessageBoxCritical:
        return QStringLiteral("dialog-error");
    case SP_MessageBoxQuestion:
        return QStringLiteral("dialog-question");
    case SP_DirHomeIcon:
        return QStringLiteral("user-home");
    case SP_FileDialogDetailedView:
        return QStringLiteral("view-list-details");
    case SP_FileDialogContentsView:
        return QStringLiteral("view-list-icons");
    case SP_DriveHDIcon:
        return QStringLiteral("drive-harddisk");
    default:
        return QString();
    }
}

QIcon AppStyle::fallbackIcon(const QString &themeName)
{
    const QString path = QStringLiteral(":/quorvel/icons/%1.svg").arg(themeName);
    // An empty name is refused before the file check, since it would otherwise build a path with
    // no file name.
    return !themeName.isEmpty() && QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon AppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    const QString name = themeName(standardIcon);
    if (name.isEmpty())
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    // fromTheme uses the fallback only when the theme lacks the name, so a name with neither gives
    // a null icon.
    return QIcon::fromTheme(name, fallbackIcon(name));
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0;
    case SH_LineEdit_PasswordCharacter:
        return TextBoxes::passwordCharacter().unicode();
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

void AppStyle::install()
{
    QApplication::setStyle(new AppStyle);
}

} // namespace qv
