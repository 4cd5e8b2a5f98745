/*
 * Publishes the remote control's player and playlist on D-Bus through two adaptors, TMprisRoot and
 * TMprisPlayer. Both are children of the service object, and they forward every property read and
 * method call to TMprisService. The service reads its state from TRemoteControl and acts only
 * through it. After each command, and on the player's start, stop, pause and resume events,
 * ReportChanges compares status, metadata, loop mode and shuffle with the copies last sent. It
 * emits one PropertiesChanged signal holding whatever differs. Cover pictures are cached per file
 * and written to a temporary file, which is removed when the service is destroyed.
 */
#include "manager/mprisservice.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>
#include <cstdio>

#include "core/database/musicdatabase.h"
#include "core/playback/playsound.h"
#include "core/playlist/playlist.h"
#include "metadata/id3v2picture.h"
#include "metadata/readid3tag.h"

namespace {

// This name is used for PropertiesChanged and must match TMprisPlayer's D-Bus interface name.
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

}  // namespace

// org.mpris.MediaPlayer2
class TMprisRoot final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
  // The adaptor is a child of `holder`, so Qt deletes it with the service. registerObject exports
  // it as part of that object.
  TMprisRoot(QObject* holder, TMprisService& service) : QDBusAbstractAdaptor(holder), service_(service) {}
  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  bool HasTrackList() const { return false; }
  QString Identity() const { return QStringLiteral("Melvox"); }
  QString DesktopEntry() const { return QStringLiteral("melvox"); }
  // Only "file" is offered, matching OpenUri, which drops any URL that is not a local file.
  QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
  QStringList SupportedMimeTypes() const {
    return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/x-ms-wma"), QStringLiteral("audio/x-wav"),
            QStringLiteral("audio/wav")};
  }
public slots:
  // Both calls go through the service, which does nothing when the matching callback is empty.
  void Raise() { service_.Raise(); }
  void Quit() { service_.Quit(); }

private:
  TMprisService& service_;
};

// org.mpris.MediaPlayer2.Player
class TMprisPlayer final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
  Q_PROPERTY(double Rate READ Rate WRITE SetRate)
  Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoNext)
  Q_PROPERTY(bool CanPlay READ CanPlay)
  Q_PROPERTY(bool CanPause READ CanControl)
  Q_PROPERTY(bool CanSeek READ CanControl)
  Q_PROPERTY(bool CanControl READ CanControl)
public:
  TMprisPlayer(QObject* holder, TMprisService& service) : QDBusAbstractAdaptor(holder), service_(service) {}
  QString PlaybackStatus() const { return service_.PlaybackStatus(); }
  QString LoopStatus() const { return service_.LoopStatus(); }
  void SetLoopStatus(const QString& value) { service_.SetLoopStatus(value); }
  // The player plays at its own speed only.
  double Rate() const { return 1.0; }
  // Any requested rate is ignored. MinimumRate and MaximumRate also read Rate, so clients see the
  // fixed range 1.0 to 1.0.
  void SetRate(double) {}
  bool Shuffle() const { return service_.Shuffle(); }
  void SetShuffle(bool value) { service_.SetShuffle(value); }
  QVariantMap Metadata() const { return service_.Metadata(); }
  // The player has no volume of its own; the desktop's mixer controls loudness.
  double Volume() const { return 1.0; }
  // Any requested volume is ignored.
  void SetVolume(double) {}
  // The position is reported in microseconds.
  qlonglong Position() const { return service_.PositionUs(); }
  // This also backs CanGoPrevious, so both are true whenever the playlist has at least one entry.
  bool CanGoNext() const { return service_.CanGoNext(); }
  bool CanPlay() const { return service_.CanPlay(); }
  // This also backs CanPause and CanSeek, which are true whenever the remote control has a player.
  bool CanControl() const { return service_.HasPlayer(); }
public slots:
  void Next() { service_.Next(); }
  void Previous() { service_.Previous(); }
  void Pause() { service_.Pause(); }
  void PlayPause() { service_.PlayPause(); }
  void Stop() { service_.Stop(); }
  void Play() { service_.Play(); }
  // `Offset` is relative and in microseconds.
  void Seek(qlonglong Offset) { service_.Seek(Offset); }
  void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    service_.SetPosition(TrackId.path(), Position);
  }
  void OpenUri(const QString& Uri) { service_.OpenUri(Uri); }
signals:
  // The service emits this after Seek and SetPosition.
  void Seeked(qlonglong Position);

private:
  TMprisService& service_;
};

TMprisService::TMprisService(TRemoteControl& remote, std::function<void()> raise, std::function<void()> quit,
                             QDBusConnection bus, QObject* parent)
    : QObject(parent), remote_(remote), bus_(std::move(bus)), raise_(std::move(raise)), quit_(std::move(quit)) {
  // Without a connection no adaptors are created and registered_ stays false, so ReportChanges and
  // Emit do nothing for this object's life.
  if (!bus_.isConnected()) {
    std::fprintf(stderr, "Melvox: keine Sitzungs-D-Bus-Verbindung, die Mediensteuerung des Desktops ist nicht verfügbar\n");
    return;
  }
  // The adaptors must exist before registerObject, which exports the adaptors present at that
  // moment.
  root_ = new TMprisRoot(this, *this);
  player_ = new TMprisPlayer(this, *this);
  if (!bus_.registerObject(kObjectPath, this) || !bus_.registerService(kServiceName)) {
    std::fprintf(stderr, "Melvox: der Dienst %s kann nicht angemeldet werden (%s)\n", kServiceName,
                 bus_.lastError().message().toLocal8Bit().constData());
    // If either registration fails, the object path is released as well and registered_ stays
    // false.
    bus_.unregisterObject(kObjectPath);
    return;
  }
  registered_ = true;
  // Only the player linked at this moment is watched, and a player linked later raises no reports.
  watched_ = remote_.PlaySound();
  if (watched_ != nullptr) {
    // Each handler captures `this` but first checks a weak reference to alive_. alive_ is
    // destroyed with the service, so a handler left on an unlinked player does nothing after the
    // service is gone.
    std::weak_ptr<bool> alive = alive_;
    auto report = [this, alive](TComponent*) {
      if (!alive.expired()) ReportChanges();
    };
    startedToken_ = watched_->OnPlayingStarted.Add(report);
    stoppedToken_ = watched_->OnPlayingStopped.Add(report);
    pausedToken_ = watched_->OnPlayingPaused.Add(report);
    resumedToken_ = watched_->OnPlayingResumed.Add(report);
  }
  // This baseline means the first report sends only what changed since registration.
  lastStatus_ = PlaybackStatus();
  lastMetadata_ = Metadata();
  lastLoop_ = LoopStatus();
  lastShuffle_ = Shuffle();
}

TMprisService::~TMprisService() {
  *alive_ = false;
  // The player outlives this service only while it is still linked.
  if (watched_ != nullptr && remote_.PlaySound() == watched_) {
    watched_->OnPlayingStarted.Remove(startedToken_);
    watched_->OnPlayingStopped.Remove(stoppedToken_);
    watched_->OnPlayingPaused.Remove(pausedToken_);
    watched_->OnPlayingResumed.Remove(resumedToken_);
  }
  if (!artFile_.isEmpty()) QFile::remove(artFile_);
  if (registered_) {
    bus_.unregisterService(kServiceName);
    bus_.unregisterObject(kObjectPath);
  }
}

bool TMprisService::HasPlayer() const { return remote_.PlaySound() != nullptr; }

// Opening and seeking count as "Playing". Closed, any other status and the absence of a player all
// count as "Stopped".
QString TMprisService::PlaybackStatus() const {
  TPlaySound* player = remote_.PlaySound();
  if (player == nullptr) return QStringLiteral("Stopped");
  switch (player->Status()) {
    case TPSStatus::psPlaying:
    case TPSStatus::psSeeking:
    case TPSStatus::psOpening: return QStringLiteral("Playing");
    case TPSStatus::psPaused: return QStringLiteral("Paused");
    default: return QStringLiteral("Stopped");
  }
}

// The path carries the current entry's IndexOfEntry value, with a negative index turned into 0.
// SetPosition compares against this path to drop requests meant for another song.
QString TMprisService::TrackId() const {
  TPlayList* list = remote_.PlayList();
  if (list == nullptr || list->CurrentEntry().empty()) return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
  const int index = list->IndexOfEntry(list->CurrentEntry());
  return QStringLiteral("/org/melvox/track/%1").arg(index < 0 ? 0 : index);
}

// Returns an empty map when there is no current entry. The URL prefers the player's open file over
// the playlist key. The length is converted from milliseconds to microseconds, e.g. 215000 gives
// 215000000, and is only included when the player is not closed. Artist and comment are lists, as
// xesam defines them.
QVariantMap TMprisService::Metadata() const {
  QVariantMap map;
  TPlaySound* player = remote_.PlaySound();
  TPlayList* list = remote_.PlayList();
  if (list == nullptr || list->CurrentEntry().empty()) return map;
  const std::string key = list->CurrentEntry();
  map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId())));
  const std::string file = player != nullptr && !player->FileName().empty() ? player->FileName() : key;
  map.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(QString::fromUtf8(file)).toString());
  if (player != nullptr && player->Status() != TPSStatus::psClosed)
    map.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(player->Length()) * 1000);
  if (const std::optional<TID3Tag> song = remote_.CurrentSong()) {
    map.insert(QStringLiteral("xesam:title"), QString::fromUtf8(song->Title));
    map.insert(QStringLiteral("xesam:artist"), QStringList{QString::fromUtf8(song->Artist)});
    map.insert(QStringLiteral("xesam:album"), QString::fromUtf8(song->Album));
    if (!song->Comment.empty()) map.insert(QStringLiteral("xesam:comment"), QStringList{QString::fromUtf8(song->Comment)});
  }
  if (const QString art = ArtUrl(file); !art.isEmpty()) map.insert(QStringLiteral("mpris:artUrl"), art);
  return map;
}

QString TMprisService::ArtUrl(const std::string& file) const {
  // The file is recorded before it is read, so a file with no picture or a failed read returns the
  // cached empty URL instead of being read again on every call.
  if (file == artKey_) return artUrl_;
  artKey_ = file;
  artUrl_.clear();
  TID3v2Picture picture;
  TReadID3TagOptions options;
  options.Picture = &picture;
  TID3Tag tag;
  try {
    ReadID3Tag(file, tag, options);
  } catch (const std::exception&) {
    return artUrl_;
  }
  if (picture.Data.empty()) return artUrl_;
  // One picture file at a time, named after its bytes so that a desktop never
  // shows an old picture it has cached under the same name.
  const QString ext = QString::fromStdString(picture.MimeType).contains(QLatin1String("png")) ? ".png" : ".jpg";
  const auto hash = qHash(QByteArray(reinterpret_cast<const char*>(picture.Data.data()),
                                     static_cast<qsizetype>(picture.Data.size())));
  // The name combines the process ID and the hash in hex, with ".png" when the MIME type mentions
  // png and ".jpg" otherwise.
  const QString path = QDir::tempPath() + QStringLiteral("/melvox-cover-%1-%2%3")
                                              .arg(QCoreApplication::applicationPid())
                                              .arg(hash, 0, 16)
                                              .arg(ext);
  // QSaveFile only puts the file at `path` on commit, so a failed write leaves no partial picture
  // under that name.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return artUrl_;
  out.write(reinterpret_cast<const char*>(picture.Data.data()), static_cast<qint64>(picture.Data.size()));
  if (!out.commit()) return artUrl_;
  // The previous picture is deleted only after the new one is committed, and only when its path
  // differs.
  if (!artFile_.isEmpty() && artFile_ != path) QFile::remove(artFile_);
  artFile_ = path;
  artUrl_ = QUrl::fromLocalFile(path).toString();
  return artUrl_;
}

// Converts milliseconds to microseconds, and returns 0 without a player.
qlonglong TMprisService::PositionUs() const {
  TPlaySound* player = remote_.PlaySound();
  return player != nullptr ? static_cast<qlonglong>(player->Position()) * 1000 : 0;
}

QString TMprisService::LoopStatus() const {
  TPlayList* list = remote_.PlayList();
  // Only "Playlist" and "None" are reported, never "Track".
  return list != nullptr && list->RepeatAll() ? QStringLiteral("Playlist") : QStringLiteral("None");
}

void TMprisService::SetLoopStatus(const QString& value) {
  TPlayList* list = remote_.PlayList();
  if (list == nullptr) return;
  // Repeating one song is not a mode of the playlist: "Track" leaves it as it is.
  if (value == QLatin1String("Playlist")) list->SetRepeatAll(true);
  else if (value == QLatin1String("None")) list->SetRepeatAll(false);
  // ReportChanges sends LoopStatus only if the value actually changed.
  ReportChanges();
}

bool TMprisService::Shuffle() const {
  TPlayList* list = remote_.PlayList();
  return list != nullptr && list->PlayOrder() == TPlayOrder::poRandom;
}

void TMprisService::SetShuffle(bool value) {
  TPlayList* list = remote_.PlayList();
  // Returns early when nothing would change, so turning shuffle off while already off keeps any
  // other non-random order. Turning it off from random always sets poDownwards.
  if (list == nullptr || value == Shuffle()) return;
  list->SetPlayOrder(value ? TPlayOrder::poRandom : TPlayOrder::poDownwards);
  ReportChanges();
}

bool TMprisService::CanGoNext() const {
  TPlayList* list = remote_.PlayList();
  return list != nullptr && list->Count() > 0;
}

// Play is possible when a file is open or the playlist has entries.
bool TMprisService::CanPlay() const {
  TPlaySound* player = remote_.PlaySound();
  return player != nullptr && (!player->FileName().empty() || CanGoNext());
}

// A paused player resumes through PauseToggle. A closed player with no file starts the next song
// from the playlist. Any other status except playing calls Play, and a playing player is left
// alone.
void TMprisService::Play() {
  TPlaySound* player = remote_.PlaySound();
  if (player == nullptr) return;
  const TPSStatus status = player->Status();
  if (status == TPSStatus::psPaused) remote_.PauseToggle();
  else if (status == TPSStatus::psClosed && player->FileName().empty()) remote_.Next();
  else if (status != TPSStatus::psPlaying) remote_.Play();
  ReportChanges();
}

void TMprisService::Pause() {
  TPlaySound* player = remote_.PlaySound();
  // Only a playing player is toggled, so a second Pause cannot resume playback.
  if (player != nullptr && player->Status() == TPSStatus::psPlaying) remote_.PauseToggle();
  ReportChanges();
}

void TMprisService::PlayPause() {
  TPlaySound* player = remote_.PlaySound();
  if (player == nullptr) return;
  // In the other branch Play reports first, so the following ReportChanges finds no difference and
  // sends nothing.
  if (player->Status() == TPSStatus::psPlaying) remote_.PauseToggle();
  else Play();
  ReportChanges();
}

void TMprisService::Stop() {
  remote_.Stop();
  ReportChanges();
}

void TMprisService::Next() {
  remote_.Next();
  ReportChanges();
}

void TMprisService::Previous() {
  remote_.Previous();
  ReportChanges();
}

void TMprisService::Seek(qlonglong offsetUs) {
  TPlaySound* player = remote_.PlaySound();
  if (player == nullptr || player->Status() == TPSStatus::psClosed) return;
  // With the position at 200000 ms, a length of 210000 ms and an offset of 15000000 µs, the target
  // is 215000000 µs. That is not below 210000000, so the next song starts.
  const qlonglong target = static_cast<qlonglong>(player->Position()) * 1000 + offsetUs;
  // A seek past the end moves on to the next song, as media players do.
  if (target >= static_cast<qlonglong>(player->Length()) * 1000) {
    remote_.Next();
    ReportChanges();
    return;
  }
  // Division truncates toward zero, so an offset of -1500 µs moves by -1 ms.
  remote_.MovePositionMs(offsetUs / 1000);
  if (player_ != nullptr) emit player_->Seeked(PositionUs());
}

void TMprisService::SetPosition(const QString& trackId, qlonglong positionUs) {
  TPlaySound* player = remote_.PlaySound();
  if (player == nullptr || trackId != TrackId()) return;  // a stale request for another song
  // Positions outside 0 to the length in microseconds are ignored; for a 180000 ms song the limit
  // is 180000000.
  if (positionUs < 0 || positionUs > static_cast<qlonglong>(player->Length()) * 1000) return;
  remote_.SetPositionMs(static_cast<std::uint32_t>(positionUs / 1000));
  if (player_ != nullptr) emit player_->Seeked(PositionUs());
}

void TMprisService::OpenUri(const QString& uri) {
  const QUrl url(uri);
  // Only file URLs are opened, after conversion to a local path.
  if (!url.isLocalFile()) return;
  remote_.OpenFile(url.toLocalFile().toStdString());
  ReportChanges();
}

void TMprisService::Raise() {
  if (raise_) raise_();
}

void TMprisService::Quit() {
  if (quit_) quit_();
}

void TMprisService::Emit(const QString& interface, const QVariantMap& changed) {
  if (!registered_ || changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("PropertiesChanged"));
  // The arguments are the interface name, the changed values and an empty list of invalidated
  // properties.
  signal << interface << changed << QStringList();
  bus_.send(signal);
}

void TMprisService::ReportChanges() {
  if (!registered_) return;
  QVariantMap changed;
  const QString status = PlaybackStatus();
  // Each assignment inside insert also updates the last-sent copy.
  if (status != lastStatus_) changed.insert(QStringLiteral("PlaybackStatus"), lastStatus_ = status);
  const QVariantMap metadata = Metadata();
  if (metadata != lastMetadata_) {
    lastMetadata_ = metadata;
    changed.insert(QStringLiteral("Metadata"), metadata);
    // The can-go and can-play values are resent with new metadata, since they may change along
    // with the song or player.
    changed.insert(QStringLiteral("CanGoNext"), CanGoNext());
    changed.insert(QStringLiteral("CanGoPrevious"), CanGoNext());
    changed.insert(QStringLiteral("CanPlay"), CanPlay());
  }
  const QString loop = LoopStatus();
  if (loop != lastLoop_) changed.insert(QStringLiteral("LoopStatus"), lastLoop_ = loop);
  const bool shuffle = Shuffle();
  if (shuffle != lastShuffle_) changed.insert(QStringLiteral("Shuffle"), lastShuffle_ = shuffle);
  // Position is never included here; clients learn of jumps through Seeked.
  Emit(QString::fromLatin1(kPlayerInterface), changed);
}

#include "mprisservice.moc"
