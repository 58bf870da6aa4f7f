// The program folder: where the error log and the trace log live. Tests may
// point it elsewhere.
#pragma once

#include <QString>

namespace platform {

// The folder of the executable, ending with "/".
QString programDir();
// Overrides the program folder; an empty text restores the executable's folder.
void setProgramDir(const QString& dir);

}  // namespace platform
