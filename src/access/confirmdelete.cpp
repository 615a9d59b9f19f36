#include "confirmdelete.h"

#include "platform/promptservice.h"

namespace qv {

bool TconfirmDelete::confirm(const QString &type, const QString &item)
{
    PromptRequest request;
    request.icon = PromptIcon::Question;
    request.buttons = PromptButtons::YesNo;
    request.caption = QStringLiteral("Delete Confirmation");
    request.text = QStringLiteral("Delete this item?");
    request.helpContext = 13200;
    request.defaultAnswer = PromptAnswer::No;
    request.fields = {{QStringLiteral("Type"), type}, {QStringLiteral("Item"), item}};
    return PromptService::instance().ask(request) == PromptAnswer::Yes;
}

} // namespace qv
