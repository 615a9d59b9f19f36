#pragma once

#include "promptservice.h"

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace qv {

//! Shows prompts as Qt message boxes over the active window. A box with a
//! help topic has a Help button that opens the topic and keeps the box open.
class DialogPromptService final : public PromptService
{
protected:
    PromptAnswer answer(const PromptRequest &request) override;
    void doBeep() override;
};

} // namespace qv
