/*
 * Shows an engine log as a read-only rich-text dialog: the LogModel holds the lines and the
 * QTextEdit only shows the model's HTML. addLine changes the model and marks the text stale; while
 * the window is visible, scheduleRender queues one zero-delay rendering for a whole burst of
 * lines. show, textArea and printOn render first, so none of them works from stale text. saveTo
 * picks a path through FileChooser and checks the folder, read-only state and overwrite through
 * the prompt service before the model writes. installProgressWindows registers a factory so the
 * engine's logs become these windows.
 */
#include "progresswindow.h"

#include "filechooser.h"

#include "platform/formplacement.h"
#include "platform/helpviewer.h"
#include "platform/promptservice.h"

#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

// Without a position name in the settings the placement section is "generalLog"; that section also
// becomes the window's object name.
TprogressF::TprogressF(const EngineLogSettings &settings, Registry &registry, const QString &baseKey,
                       QWidget *parent)
    : QDialog(parent, Qt::Window)
    , m_model(settings)
    , m_placement(std::make_unique<FormPlacement>(
          registry, settings.positionName.isEmpty() ? QStringLiteral("generalLog") : settings.positionName, baseKey))
    , m_text(new QTextEdit(this))
{
    setWindowTitle(settings.title);
    setObjectName(m_placement->section());
    HelpViewer::setHelpContext(this, settings.helpTopic);
    resize(560, 420);

    m_text->setReadOnly(true);
    m_text->setAcceptRichText(true);
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    m_text->setWordWrapMode(QTextOption::NoWrap);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setTabChangesFocus(false);
    // A tab stop is eight space widths in the text area's current font.
    m_text->setTabStopDistance(8 * m_text->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    setFocusProxy(m_text);

    auto *menuBar = new QMenuBar(this);
    QMenu *file = menuBar->addMenu(QStringLiteral("&File"));
    m_saveAction = file->addAction(QStringLiteral("&Save To"), this, [this] { saveTo(); });
    m_printAction = file->addAction(QStringLiteral("&Print"), this, [this] { print(); });
    file->addSeparator();
    m_exitAction = file->addAction(QStringLiteral("E&xit"), this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(menuBar);
    layout->addWidget(m_text);

    // Restoring last lets a saved geometry override the 560 by 420 default set above.
    m_placement->restore(*this);
}

TprogressF::~TprogressF() = default;

void TprogressF::addLine(const QString &text, const QColor &colour, bool bold, int size, int linesBefore,
                         int linesAfter, bool reset, bool replace, int kind)
{
    m_model.addLine(text, colour, bold, size, linesBefore, linesAfter, reset, replace, kind);
    // A hidden window is only marked stale; show renders it later.
    m_dirty = true;
    if (isVisible())
        scheduleRender();
}

void TprogressF::scheduleRender()
{
    // Many lines come at once while a report initializes: one rendering for them all.
    if (m_renderPending)
        return;
    m_renderPending = true;
    // The zero-delay timer fires once control is back in the event loop, so every line added
    // before then shares one render. Clearing the flag before rendering lets a later addLine queue
    // a new one.
    QTimer::singleShot(0, this, [this] {
        m_renderPending = false;
        render();
    });
}

void TprogressF::render()
{
    // Nothing changed since the last render, so the HTML is not rebuilt.
    if (!m_dirty)
        return;
    m_dirty = false;
    m_text->setHtml(m_model.html());
    // After the HTML is replaced, the view scrolls to the end so the newest line is visible.
    m_text->moveCursor(QTextCursor::End);
    m_text->ensureCursorVisible();
}

QTextEdit *TprogressF::textArea()
{
    render();
    return m_text;
}

void TprogressF::show(bool modal)
{
    render();
    // The model is told before exec because a modal exec does not return until the window closes.
    m_model.show(modal);
    if (modal) {
        exec();
    } else {
        QDialog::show();
        raise();
        activateWindow();
    }
    m_text->setFocus();
}

void TprogressF::hide()
{
    m_model.hide();
    QDialog::hide();
}

bool TprogressF::save(const QString &path)
{
    return m_model.save(path);
}

QString TprogressF::text() const
{
    return m_model.text();
}

QString TprogressF::saveTo()
{
    FileChooserRequest request;
    request.kind = FileChooserRequest::Kind::Save;
    request.title = QStringLiteral("Save To...");
    request.file = m_model.settings().saveFileName;
    request.filters = {QStringLiteral("Log Files (*.log)")};
    request.defaultSuffix = QStringLiteral("log");
    const QString path = FileChooser::choose(this, request);
    if (path.isEmpty())
        return {};
    const QString caption = QStringLiteral("Save To...");
    PromptService &prompts = PromptService::instance();
    const QFileInfo info(path);
    // A path in a folder that does not exist is refused before any overwrite question.
    if (!info.absoluteDir().exists()) {
        prompts.error(QStringLiteral("The folder '%1' does not exist.").arg(QDir::toNativeSeparators(info.absolutePath())),
                      caption);
        return {};
    }
    if (info.exists()) {
        // The owner's write permission is the read-only mark (even for a user who may write anyway).
        if (!info.isFile() || !info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner)) {
            prompts.error(QStringLiteral("'%1' is read-only and cannot be replaced.").arg(QDir::toNativeSeparators(path)),
                          caption);
            return {};
        }
        // Only an explicit Yes replaces an existing file; the default answer is No.
        if (prompts.yesNo(QStringLiteral("'%1' already exists.\nDo you want to replace it?")
                              .arg(QDir::toNativeSeparators(path)),
                          caption, 0, PromptAnswer::No)
            != PromptAnswer::Yes)
            return {};
    }
    // Each refusal or failure shows its error and returns an empty string.
    if (!m_model.save(path)) {
        prompts.error(QStringLiteral("'%1' could not be written.").arg(QDir::toNativeSeparators(path)), caption);
        return {};
    }
    return path;
}

void TprogressF::print()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        printOn(printer);
}

void TprogressF::printOn(QPrinter &printer)
{
    // Rendering first makes the printout include lines added since the last render.
    render();
    printer.setDocName(QString());
    m_text->document()->print(&printer);
}

// Exit's reject, like any accept or reject of the dialog, ends here, so the placement is saved and
// the model hears of the hiding on each of those paths.
void TprogressF::done(int result)
{
    m_placement->save(*this);
    m_model.hide();
    QDialog::done(result);
}

void installProgressWindows(Registry &registry, std::function<QString()> baseKey)
{
    // The registry is captured by reference and must outlive every log made later. baseKey is
    // called at each creation, so a changed key applies to new windows, and an empty function
    // gives an empty key.
    EngineLog::setFactory([&registry, baseKey = std::move(baseKey)](const EngineLogSettings &settings) {
        return std::unique_ptr<EngineLog>(std::make_unique<TprogressF>(settings, registry, baseKey ? baseKey() : QString()));
    });
}

} // namespace qv
