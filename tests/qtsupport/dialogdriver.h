#pragma once
// Answers the next modal dialog from inside its own event loop: waits until a
// modal widget is up, records its texts and clicks the button with the given
// text (or runs a custom action on it).

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <functional>

struct TSeenDialog {
  QString title;
  QStringList labels;
  QStringList buttons;
};

inline void AnswerNextDialog(std::function<void(QWidget*)> act, TSeenDialog* seen = nullptr, int triesLeft = 200) {
  QTimer::singleShot(10, [act = std::move(act), seen, triesLeft]() mutable {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr) {
      if (triesLeft > 0) AnswerNextDialog(std::move(act), seen, triesLeft - 1);
      return;
    }
    if (seen != nullptr) {
      seen->title = w->windowTitle();
      for (QLabel* l : w->findChildren<QLabel*>())
        if (!l->text().isEmpty()) seen->labels << l->text();
      for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty()) seen->buttons << b->text();
    }
    act(w);
  });
}

inline std::function<void(QWidget*)> ClickButton(const QString& text) {
  return [text](QWidget* w) {
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
      if (b->text() == text) {
        b->click();
        return;
      }
    }
    w->close();
  };
}
