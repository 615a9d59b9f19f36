#pragma once

#include <QString>
#include <QStringList>

#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace qv {

//! What a file chooser is asked for.
struct FileChooserRequest
{
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString title;
    QString file;             //!< the name (or path) it opens with
    QStringList filters;      //!< "Reports (*.rpt)", "All files (*.*)"
    QString defaultSuffix;    //!< added to a name typed without one
};

//! The file open and save dialogs of the windows. An open dialog accepts only
//! an existing file; a save dialog only a name in an existing folder and
//! never asks about overwriting itself (the caller asks through the prompt
//! service). Tests replace the dialogs by a handler that answers at once.
class FileChooser
{
public:
    using Handler = std::function<QString(const FileChooserRequest &)>;

    //! The chosen path, empty when cancelled.
    static QString choose(QWidget *parent, const FileChooserRequest &request);
    //! Replaces the dialogs; an empty handler restores them.
    static void setHandler(Handler handler);
};

} // namespace qv
