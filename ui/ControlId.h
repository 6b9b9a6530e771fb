#pragma once
// Every control of a dialog template carries its numeric id, so that code
// and tests find it the way the template names it. The id is kept as the
// property "controlId" and as the object name "id<number>".

class QObject;
class QWidget;

// Ids of zero or below mean "no id" (the template's unnamed statics).
void SetControlId(QWidget* control, int id);

// The control's id, or -1 when it has none.
int GetControlId(const QObject* control);

// The direct child of parent that carries id, or null.
QWidget* FindControl(const QWidget* parent, int id);
