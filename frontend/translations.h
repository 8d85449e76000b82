// Qt's own Russian texts for the standard dialogs and buttons (the file and
// folder dialogs, "OK", "Cancel"), whatever the system's locale: every other
// text of the program is Russian.
#pragma once

class QCoreApplication;

namespace frontend {

// Installs Qt's Russian translations from Qt's translations folder; false
// when they are not installed (the program then runs with English dialogs).
bool LoadQtTranslations(QCoreApplication& app);

}  // namespace frontend
