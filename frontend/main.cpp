// Pagidesk: the window program that formats a batch of books with Paginor.
// Started with the reader switch it is instead the detached reader that runs
// one formatter for a console window (run_reader.h). A launch while a window
// of the session is open hands its files to that window and ends
// (single_instance.h).
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStyleFactory>

#include "frontend/about_window.h"
#include "frontend/console_window.h"
#include "frontend/dialogs.h"
#include "frontend/launcher.h"
#include "frontend/main_window.h"
#include "frontend/run_reader.h"
#include "frontend/single_instance.h"
#include "frontend/translations.h"

int main(int argc, char** argv) {
  if (frontend::IsReaderCall(argc, argv)) return frontend::RunReader(argc, argv);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(frontend::kApplicationTitle));
  QApplication::setOrganizationName(QString::fromLatin1(frontend::kApplicationTitle));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The program's texts are Russian: so are Qt's own dialogs and buttons.
  frontend::LoadQtTranslations(app);
  // Console windows may stay open after the main window has closed; the
  // program ends with the last of them.
  QApplication::setQuitOnLastWindowClosed(false);

  // Files on the command line ("Open with", the desktop entry's %F) join the
  // list: this window's, or the one already open.
  const QStringList files = frontend::FilesFromArguments(QCoreApplication::arguments(), QDir::currentPath());
  frontend::InstanceServer instance(frontend::SessionSocketPath());
  if (instance.ClaimOrHandOff(files) == frontend::InstanceServer::Claim::kHandedOff) return 0;

  // Under the user's XDG config folder: ~/.config/Pagidesk/Pagidesk.ini.
  QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromLatin1(frontend::kApplicationTitle),
                     QString::fromLatin1(frontend::kApplicationTitle));
  frontend::QtDialogs dialogs;
  frontend::ProcessLauncher launcher(QCoreApplication::applicationDirPath(),
                                     QCoreApplication::applicationFilePath());
  frontend::TfmMain fmMain(&dialogs, &launcher);
  frontend::TfmAbout fmAbout(&fmMain);
  fmMain.SetAboutWindow(&fmAbout);
  fmMain.SetSettingsStore(&settings);
  fmMain.AddFiles(files);
  QObject::connect(&instance, &frontend::InstanceServer::FilesArrived, &fmMain,
                   &frontend::TfmMain::TakeFilesFromLaunch);
  // A closed window takes no more files, though consoles keep the program:
  // the next launch opens a window of its own.
  QObject::connect(&fmMain, &frontend::TfmMain::Closed, &instance, &frontend::InstanceServer::Close);
  QObject::connect(&fmMain, &frontend::TfmMain::Closed, &app, [&launcher] {
    if (launcher.Consoles().isEmpty()) QApplication::quit();
  });
  // At logout (SIGTERM), when the terminal goes (SIGHUP) or on its Ctrl-C
  // (SIGINT): keep the list and quit through the event loop, so that the
  // runs' private folders go.
  frontend::QuitOnSessionEnd(&app, [&fmMain] { fmMain.SaveSettings(); });
  QObject::connect(&launcher, &frontend::ProcessLauncher::ConsolesClosed, &app, [&fmMain] {
    if (!fmMain.isVisible()) QApplication::quit();
  });
  fmMain.show();
  return app.exec();
}
