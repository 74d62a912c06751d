#pragma once
// The app's shared colours. The brand mint takes its dark variant on a dark window, judged from the
// palette the window is drawn with.

#include <QColor>
#include <QPalette>

#include "AppModels/library/LibraryTexts.h"

namespace clipmoor::kit {

bool isDark(const QPalette& palette);
QColor brand(const QPalette& palette);
QColor brandViolet();
QColor recording();
QColor warning();
// Warning text: the warning orange on a dark window; on a light one a darker orange, since the
// bright one reads at only 2:1 there.
QColor warningText(const QPalette& palette);
QColor tone(TakeBadge::Tone tone, const QPalette& palette);
// The secondary and tertiary text colours (the window text faded).
QColor secondaryText(const QPalette& palette);
QColor tertiaryText(const QPalette& palette);

}  // namespace clipmoor::kit
