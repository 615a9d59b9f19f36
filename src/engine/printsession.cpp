/*
 * Keeps the single process-wide print engine session. Open and close return at once when the
 * engine is already in the wanted state, and a failed call throws a TcrwException named after that
 * call with code 0.
 */
#include "printsession.h"

#include "engine/crwexception.h"

namespace qv {

PrintSession &PrintSession::instance()
{
    static PrintSession session;
    return session;
}

void PrintSession::PEOpenEngine()
{
    if (m_engine.isOpen())
        return;
    TcrwException call(QStringLiteral("PEOpenEngine"));
    const bool opened = m_engine.openEngine();
    call.code = opened ? 1 : 0;
    if (!opened)
        throw call;
}

void PrintSession::PECloseEngine()
{
    if (!m_engine.isOpen())
        return;
    TcrwException call(QStringLiteral("PECloseEngine"));
    const bool closed = m_engine.closeEngine();
    call.code = closed ? 1 : 0;
    if (!closed)
        throw call;
}

QString PrintSession::PEGetVersion(pe::Component which)
{
    const std::optional<pe::Version> v = m_engine.versionOf(which);
    return v ? v->text() : QStringLiteral("??.??");
}

QString PrintSession::versionsText()
{
    return QStringLiteral("Engine %1,  DLL %2")
        .arg(PEGetVersion(pe::Component::Engine), PEGetVersion(pe::Component::Library));
}

} // namespace qv
