#pragma once
// The desktop's media controls: an MPRIS2 service "org.mpris.MediaPlayer2.melvox"
// on the session bus at /org/mpris/MediaPlayer2. Every command goes through
// the remote control's operations, so the window messages and the desktop can
// never disagree. PropertiesChanged is sent when the player starts, stops,
// pauses, resumes or changes its song, and when a property is set here.
// Without a session bus the service is not offered (one line in the log).

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/remote/remotecontrol.h"

class TMprisRoot;
class TMprisPlayer;

class TMprisService final : public QObject {
  Q_OBJECT
public:
  // `raise` shows the main window; `quit` closes it.
  TMprisService(TRemoteControl& remote, std::function<void()> raise, std::function<void()> quit,
                QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  ~TMprisService() override;

  // True when the service name is registered on the session bus.
  bool Registered() const { return registered_; }
  static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.melvox";
  static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

  // ---- What the adaptors read and call
  QString PlaybackStatus() const;
  QVariantMap Metadata() const;
  qlonglong PositionUs() const;
  QString LoopStatus() const;
  void SetLoopStatus(const QString& value);
  bool Shuffle() const;
  void SetShuffle(bool value);
  bool CanGoNext() const;
  bool CanPlay() const;
  bool HasPlayer() const;

  void Play();
  void Pause();
  void PlayPause();
  void Stop();
  void Next();
  void Previous();
  void Seek(qlonglong offsetUs);
  void SetPosition(const QString& trackId, qlonglong positionUs);
  void OpenUri(const QString& uri);
  void Raise();
  void Quit();

  // Sends PropertiesChanged for what differs from the last report.
  void ReportChanges();

private:
  void Emit(const QString& interface, const QVariantMap& changed);
  QString TrackId() const;
  // A file URL of the song's cover picture (written beside the other runtime
  // files), or empty when its tag carries none.
  QString ArtUrl(const std::string& file) const;

  TRemoteControl& remote_;
  QDBusConnection bus_;
  std::function<void()> raise_, quit_;
  TMprisRoot* root_ = nullptr;
  TMprisPlayer* player_ = nullptr;
  bool registered_ = false;
  QString lastStatus_;
  QVariantMap lastMetadata_;
  QString lastLoop_;
  bool lastShuffle_ = false;
  std::uint64_t startedToken_ = 0, stoppedToken_ = 0, pausedToken_ = 0, resumedToken_ = 0;
  TPlaySound* watched_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  mutable std::string artKey_;
  mutable QString artUrl_;
  mutable QString artFile_;
};
