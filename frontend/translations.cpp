/*
 * Loads Qt's Russian catalogue into a translator parented to the application, and installs it only
 * if loading succeeds.
 */
#include "frontend/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace frontend {

bool LoadQtTranslations(QCoreApplication& app) {
  // "qt_ru" pulls in qtbase_ru and the other modules' files.
  auto* translator = new QTranslator(&app);
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  if (!translator->load(russian, QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // Already a child of the application, the empty translator would otherwise stay allocated
    // until the application is destroyed.
    delete translator;
    return false;
  }
  // Installing does not transfer ownership; the parent set above keeps the translator alive.
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace frontend
