// What screen readers see of the toolkit's widgets.
#pragma once

#include <QString>

namespace sunmere::toolkit {

// Screen readers see the application by its name (not its identifier), a link as a link and a
// wrapped label as static text. Installed once with the application.
void installAccessibility(const QString& applicationName);

}  // namespace sunmere::toolkit
