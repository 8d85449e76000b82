// Pagidesk: the window program that formats a batch of books with Paginor.
// Started with the reader switch it is instead the detached reader that runs
// one formatter for a console window (run_reader.h).
#include <QApplication>
#include <QDir>
#include <QStyleFactory>

#include "frontend/about_window.h"
#include "frontend/dialogs.h"
#include "frontend/launcher.h"
#include "frontend/main_window.h"
#include "frontend/run_reader.h"

int main(int argc, char** argv) {
  if (frontend::IsReaderCall(argc, argv)) return frontend::RunReader(argc, argv);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(frontend::kApplicationTitle));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Console windows may stay open; closing the main window still ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  frontend::QtDialogs dialogs;
  frontend::ProcessLauncher launcher(QCoreApplication::applicationDirPath(),
                                     QCoreApplication::applicationFilePath());
  frontend::TfmMain fmMain(&dialogs, &launcher);
  frontend::TfmAbout fmAbout(&fmMain);
  fmMain.SetAboutWindow(&fmAbout);
  QObject::connect(&fmMain, &frontend::TfmMain::Closed, &app, &QApplication::quit);
  // Files on the command line ("Open with", the desktop entry's %F) join the list.
  fmMain.AddFiles(frontend::FilesFromArguments(QCoreApplication::arguments(), QDir::currentPath()));
  fmMain.show();
  return app.exec();
}
