/*
 * Picks a file path either through a replaceable handler kept in a function-local static or
 * through a QFileDialog set up from the request. setHandler stores the handler that choose checks
 * first, so while a non-empty one is set no dialog opens.
 */
#include "filechooser.h"

#include <QFileDialog>

namespace qv {

namespace {
FileChooser::Handler &handler()
{
    static FileChooser::Handler h;
    return h;
}
} // namespace

QString FileChooser::choose(QWidget *parent, const FileChooserRequest &request)
{
    if (handler())
        return handler()(request);
    QFileDialog dialog(parent, request.title, request.file);
    dialog.setNameFilters(request.filters);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (request.kind == FileChooserRequest::Kind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    // Cancelling, and an accepted dialog with no selection, both give an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void FileChooser::setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace qv
