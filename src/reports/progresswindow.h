#pragma once

#include "engine/enginelog.h"

#include <QDialog>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QAction;
class QPrinter;
class QTextEdit;
QT_END_NAMESPACE

namespace qv {

class FormPlacement;
class Registry;

//! The log window: a LogModel shown as read-only rich text (no word wrap,
//! tabs kept) with "&File" > "&Save To", "&Print" and "E&xit". The model is
//! the one record of the lines; the text area shows it (rendered when the
//! window is shown, and after each change while it is visible).
class TprogressF : public QDialog, public EngineLog
{
    Q_OBJECT
public:
    //! The title, save-file name, position name and help topic come from
    //! \a settings; the position is remembered below \a baseKey (the user's registry key).
    TprogressF(const EngineLogSettings &settings, Registry &registry, const QString &baseKey,
               QWidget *parent = nullptr);
    ~TprogressF() override;

    void addLine(const QString &text, const QColor &colour, bool bold, int size, int linesBefore, int linesAfter,
                 bool reset, bool replace, int kind = Plain) override;
    //! Shows the window; modal waits until it is closed.
    void show(bool modal) override;
    void hide() override;
    bool save(const QString &path) override;
    QString text() const override;

    const LogModel &model() const { return m_model; }
    //! The text area, showing the model's current lines.
    QTextEdit *textArea();

    //! "&Save To": asks for a file (overwrite question, read-only files
    //! refused) and writes the log to it. Returns the path written, empty
    //! when nothing was written.
    QString saveTo();
    //! "&Print" through the print dialog.
    void print();
    //! Prints the log on \a printer with an empty document title.
    void printOn(QPrinter &printer);

    QAction *saveAction() const { return m_saveAction; }
    QAction *printAction() const { return m_printAction; }
    QAction *exitAction() const { return m_exitAction; }

protected:
    void done(int result) override;

private:
    void render();
    void scheduleRender();

    LogModel m_model;
    std::unique_ptr<FormPlacement> m_placement;
    QTextEdit *m_text;
    QAction *m_saveAction;
    QAction *m_printAction;
    QAction *m_exitAction;
    bool m_dirty = true;
    bool m_renderPending = false;
};

//! Makes the engine's logs log windows from now on: each is a TprogressF
//! whose position is kept below the key \a baseKey returns when it is made.
void installProgressWindows(Registry &registry, std::function<QString()> baseKey);

} // namespace qv
