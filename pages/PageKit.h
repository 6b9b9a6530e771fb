#pragma once
// The pieces the pages are built from: texts, frames and option buttons laid
// out as dialog templates lay them out, the room a wider font needs, and the
// browse buttons' file dialog.
#include "ui/Prompts.h"

#include <Qt>

#include <string>

class CPropertyPage;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

// A static text: plain (no markup), top-aligned.
QLabel* MakeStatic(QWidget* page, const char* text, Qt::Alignment alignment = Qt::AlignLeft, bool wordWrap = true);

// A frame whose top line runs half a text line below the top of its
// rectangle. Untitled, an option button or check box placed on that line
// stands in for its title.
QGroupBox* MakeFrame(QWidget* page, const char* title = nullptr);

// An option button that hides the frame line behind its text, as a frame's
// title would.
QRadioButton* MakeOption(QWidget* page, const char* text);

// The templates' widths were measured for a narrower font than the one a
// page may get. A control that needs more room takes it on its free side,
// up to limitDialogUnits (a left edge for a right-aligned text, a right edge
// otherwise), and keeps the edge its text is aligned to. It never shrinks.
void WidenToFit(const CPropertyPage& page, QWidget* control, int limitDialogUnits);

// Gives control the name that assistive tools read out: the text of the
// label beside it, without its closing colon. The label is its buddy.
void NameAfterLabel(QWidget* control, QLabel* label);

// Keeps the edit's whole text as its tool tip, for paths longer than the
// edit shows.
void ShowWholeTextAsToolTip(QLineEdit* edit);

// The browse buttons: asks for a backup archive (Open or Save As, "*.zip").
// When the user chose one, Back and Next are offered, field takes the path
// and the page's controls show it; false when the user cancelled.
bool BrowseForArchive(CPropertyPage& page, QWidget* owner, FileDialogKind kind, std::string& field,
                      const std::string& extraFilter = {});
