/*
 * Stores a control's id twice: as a dynamic property, read by GetControlId, and as an object name,
 * searched by FindControl. Either lookup succeeds only after SetControlId has run.
 */
#include "ui/ControlId.h"

#include <QVariant>
#include <QWidget>

namespace
{
constexpr char kIdProperty[] = "controlId";

QString ObjectNameOf(int id)
{
    return QStringLiteral("id%1").arg(id);
}
} // namespace

void SetControlId(QWidget* control, int id)
{
    if (!control || id <= 0)
        return;
    control->setProperty(kIdProperty, id);
    control->setObjectName(ObjectNameOf(id));
}

int GetControlId(const QObject* control)
{
    if (!control)
        return -1;
    bool ok = false;
    const int id = control->property(kIdProperty).toInt(&ok);
    return ok ? id : -1;
}

QWidget* FindControl(const QWidget* parent, int id)
{
    if (!parent || id <= 0)
        return nullptr;
    // Only direct children are searched, so a control with the same id deeper down is not
    // returned.
    return parent->findChild<QWidget*>(ObjectNameOf(id), Qt::FindDirectChildrenOnly);
}
