/*
 * Answers prompt requests with a modal QMessageBox. The request's icon, buttons and default answer
 * are mapped to message box values, and custom labels replace the standard button texts in answer
 * order. Fields become informative text, and a help context adds a Help button that opens a topic.
 * The clicked standard button is mapped back to an answer, and a box closed without one answers
 * Cancel, No or Ok depending on the buttons offered.
 */
#include "dialogpromptservice.h"

#include "helpsystem.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace qv {

namespace {

QMessageBox::StandardButton toButton(PromptAnswer answer)
{
    switch (answer) {
    case PromptAnswer::Ok: return QMessageBox::Ok;
    case PromptAnswer::Cancel: return QMessageBox::Cancel;
    case PromptAnswer::Yes: return QMessageBox::Yes;
    case PromptAnswer::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButtons toButtons(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok: return QMessageBox::Ok;
    case PromptButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

//! The answers of \a buttons in the order their labels are given.
QList<PromptAnswer> answersOf(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok: return {PromptAnswer::Ok};
    case PromptButtons::OkCancel: return {PromptAnswer::Ok, PromptAnswer::Cancel};
    case PromptButtons::YesNo: return {PromptAnswer::Yes, PromptAnswer::No};
    case PromptButtons::YesNoCancel: return {PromptAnswer::Yes, PromptAnswer::No, PromptAnswer::Cancel};
    }
    return {};
}

QMessageBox::Icon toIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Error: return QMessageBox::Critical;
    case PromptIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

PromptAnswer DialogPromptService::answer(const PromptRequest &request)
{
    QMessageBox box(toIcon(request.icon), request.caption, request.text, toButtons(request.buttons),
                    QApplication::activeWindow());
    box.setDefaultButton(toButton(request.defaultAnswer));
    const QList<PromptAnswer> order = answersOf(request.buttons);
    // Labels pair with answersOf() by index, so YesNoCancel with the labels "Save" and "Discard"
    // renames Yes and No while Cancel keeps its text; extra labels are ignored.
    for (int i = 0; i < request.buttonLabels.size() && i < order.size(); ++i) {
        if (QAbstractButton *button = box.button(toButton(order[i])))
            button->setText(request.buttonLabels[i]);
    }
    if (!request.fields.isEmpty()) {
        QString details;
        // Each field becomes a "label: tab value" line, and trimming drops the last line feed.
        for (const auto &[label, value] : request.fields)
            details += label + QStringLiteral(":\t") + value + QLatin1Char('\n');
        box.setInformativeText(details.trimmed());
    }
    if (request.helpContext > 0) {
        // Help opens the topic and leaves the message up: the help window
        // shows above it (it is the modal window then) and takes input at once.
        QAbstractButton *help = box.addButton(QMessageBox::Help);
        // Cutting every receiver of clicked, including the box's own handling, is what keeps Help
        // from ending exec().
        QObject::disconnect(help, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(help, &QAbstractButton::clicked, &box,
                         [context = request.helpContext] { HelpSystem::instance().showTopic(context); });
    }
    box.exec();
    // A missing or non-standard clicked button yields NoButton, which falls to the default case.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return PromptAnswer::Ok;
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    case QMessageBox::Cancel: return PromptAnswer::Cancel;
    default:
        // Closed with Escape or the window's close button.
        return offers(request.buttons, PromptAnswer::Cancel) ? PromptAnswer::Cancel
               : request.buttons == PromptButtons::YesNo   ? PromptAnswer::No
                                                           : PromptAnswer::Ok;
    }
}

void DialogPromptService::doBeep()
{
    QApplication::beep();
}

} // namespace qv
