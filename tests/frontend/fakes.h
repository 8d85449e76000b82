// What the window's tests put in place of the user and of the formatter's
// launch: one fake of the dialogs, which answers as told and records what
// the window said (the folder it would open among it), and one launcher
// that records each start and hands it on to a real launcher, if given one.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

#include "frontend/dialogs.h"
#include "frontend/launcher.h"

namespace frontend_test {

struct Message {
  QString title;
  QString text;
};

class FakeDialogs final : public frontend::Dialogs {
 public:
  QList<QStringList> picks;  // answers of the open dialog, in turn; {} = cancel
  QString folder_answer;     // of the folder dialog; empty = cancel
  bool answer = true;        // of every question
  int pick_calls = 0;
  QList<Message> messages;       // plain boxes
  QList<Message> batch_reports;  // end-of-batch failure reports
  QString report_folder;
  QList<QString> questions;
  bool folder_opens = true;  // whether a launcher takes OpenFolder's folder
  QStringList opened;        // folders asked to open
  QStringList told;          // folders whose path was told instead

  // The texts of the plain boxes, in order.
  [[nodiscard]] QStringList Texts() const {
    QStringList texts;
    for (const Message& m : messages) texts << m.text;
    return texts;
  }

  QStringList PickFiles(QWidget*) override {
    ++pick_calls;
    return picks.isEmpty() ? QStringList() : picks.takeFirst();
  }
  QString PickFolder(QWidget*, const QString&) override { return folder_answer; }
  void ShowMessage(const QString& title, const QString& text) override {
    messages.push_back({title, text});
  }
  void ShowBatchFailures(const QString& title, const QString& text, const QString& folder) override {
    batch_reports.push_back({title, text});
    report_folder = folder;
  }
  bool Ask(const QString&, const QString& text) override {
    questions << text;
    return answer;
  }
  bool OpenFolder(const QString& folder) override {
    opened << folder;
    return folder_opens;
  }
  void ShowFolderPath(const QString& title, const QString& text, const QString& folder) override {
    told << folder;
    messages.push_back({title, text});
  }
};

class RecordingLauncher final : public frontend::Launcher {
 public:
  explicit RecordingLauncher(frontend::Launcher* real = nullptr) : real_(real) {}
  QList<frontend::RunRequest> started;
  int stops = 0;

  frontend::StartFailure Start(const frontend::RunRequest& request,
                               frontend::RunHandlers handlers) override {
    started << request;
    return real_ != nullptr ? real_->Start(request, std::move(handlers)) : frontend::StartFailure{};
  }
  [[nodiscard]] int RunsInProgress() const override {
    return real_ != nullptr ? real_->RunsInProgress() : 0;
  }
  void StopAll() override {
    ++stops;
    if (real_ != nullptr) real_->StopAll();
  }

 private:
  frontend::Launcher* real_;
};

}  // namespace frontend_test
