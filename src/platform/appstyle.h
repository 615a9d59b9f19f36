#pragma once

#include <QProxyStyle>

namespace qv {

//! The program's one look over the platform's style: every icon the program
//! shows comes from the desktop's icon theme, or from a small set of our own
//! where the theme has none (never from the toolkit's built-in pictures, which
//! differ from the theme); dialog button rows carry text only, whether a
//! button is a standard one or has a caption of its own; password boxes mask
//! with "*".
class AppStyle : public QProxyStyle
{
public:
    AppStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

    //! The icon theme's name for \a standardIcon where the program shows it; empty otherwise.
    static QString themeName(StandardPixmap standardIcon);
    //! Our own icon of that theme name (a null icon when we have none).
    static QIcon fallbackIcon(const QString &themeName);

    //! Makes it the application's style (the application owns it).
    static void install();
};

} // namespace qv
