#pragma once

#include <QDialog>

#include <array>

QT_BEGIN_NAMESPACE
class QLineEdit;
QT_END_NAMESPACE

namespace qv {

class Registry;
class SessionContext;

//! "Report Header Values": the nine header texts and the company name.
class ThdrValsF : public QDialog
{
    Q_OBJECT
public:
    ThdrValsF(SessionContext &session, Registry &registry, QWidget *parent = nullptr);

    void okClick();
    QLineEdit *header(int i) const { return m_boxes[size_t(i)]; } //!< 0-8 headers, 9 the company name

private:
    SessionContext &m_session;
    Registry &m_registry;
    std::array<QLineEdit *, 10> m_boxes{};
};

} // namespace qv
