#pragma once

#include <QDialog>

namespace qv {

class SessionContext;
class TBaseData;

//! What the About window shows.
struct AboutInfo
{
    QString product;
    QString version;
    QString release;        //!< build date, ", ", build time
    QString engineVersions; //!< "Engine 1.02,  DLL 1.02"
    QString currentUsers;   //!< rows in the session table, whatever their filter
    QString dataPath;

    static AboutInfo gather(TBaseData &data);
};

//! The About window (caption "About Quorvel").
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    TAboutBox(const SessionContext &session, TBaseData &data, QWidget *parent = nullptr);

    const AboutInfo &info() const { return m_info; }

private:
    AboutInfo m_info;
};

} // namespace qv
