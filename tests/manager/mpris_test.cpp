// The MPRIS2 service on a private session bus started for the test: a second
// connection drives playback and reads the properties as a desktop would.

#include "manager/mprisservice.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QUrl>
#include <cstdio>
#include <memory>

#include "core/database/musicdatabase.h"
#include "playlist/playlisttestutil.h"
#include "support/scopedenv.h"

namespace {

using playlisttest::TPlayListFixture;

// A dbus-daemon of its own; the address of its bus.
class TPrivateBus {
public:
  // Forks a dbus-daemon whose --print-address=1 output goes into a pipe, because the child moves
  // the pipe's write end onto its stdout. If pipe() fails, nothing is forked, pid_ stays -1 and
  // the address stays empty. If exec fails, the child exits with 127, the pipe reaches end of file
  // and the address also stays empty. Start() then reports the empty address as "dbus-daemon did
  // not start".
  TPrivateBus() {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char buffer[512];
    std::string line;
    ssize_t n;
    // Reads in chunks until a newline has arrived or the pipe reaches end of file; several reads
    // can be needed when the daemon writes the line in parts.
    while (line.find('\n') == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) > 0)
      line.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    // Only the text before the first newline is the bus address. Without any newline, find gives
    // npos and substr keeps the whole text that was read.
    address_ = QString::fromStdString(line.substr(0, line.find('\n')));
  }
  // Runs only in the parent with a forked child (pid_ > 0). It stops the daemon and waits for it
  // so no zombie process is left behind.
  ~TPrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const QString& Address() const { return address_; }

private:
  // Stays -1 when pipe() fails, so the destructor then sends no signal.
  pid_t pid_ = -1;
  QString address_;
};

// Receives PropertiesChanged of the player interface.
class TSignalLog : public QObject {
  Q_OBJECT
public:
  // One changed-properties map per received signal, in arrival order; the list of invalidated
  // names is dropped.
  QList<QVariantMap> changes;
public slots:
  // Signals for other interfaces, such as the root org.mpris.MediaPlayer2, are filtered out here.
  void Changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
    if (interface == QLatin1String("org.mpris.MediaPlayer2.Player")) changes.append(changed);
  }
};

// Members are built in declaration order: f_ comes first so its directory exists for runtimeDir_,
// and the daemon in bus_ starts after the remote control is wired. Destruction runs in reverse, so
// the daemon is killed only after service_ and client_ are gone.
class MprisTest : public ::testing::Test {
protected:
  // Points XDG_RUNTIME_DIR at the fixture's own directory before anything else is built.
  MprisTest()
      : runtimeDir_("XDG_RUNTIME_DIR", f_.dir.Path().string()),
        db_(std::make_unique<TMusicDatabase>(nullptr, f_.runtime, f_.messages)) {
    // Gives both files tags in the database; the Metadata checks later expect exactly these
    // titles, artist and album.
    f_.AddFiles({"a.mp3", "b.mp3"});
    for (const char* name : {"a.mp3", "b.mp3"}) {
      TID3Tag tag;
      tag.FileName = f_.File(name);
      tag.Title = std::string("Lied ") + name;
      tag.Artist = "Sängerin";
      tag.Album = "Platte";
      db_->AddSong(tag.FileName, tag, true);
    }
    // The MPRIS service is built on this remote control, which in turn reaches the database, the
    // playlist and the player.
    rc_ = std::make_unique<TRemoteControl>(nullptr, f_.runtime, f_.messages, "mpris-test");
    rc_->SetMusicDatabase(db_.get());
    rc_->SetPlayList(f_.list.get());
    rc_->SetPlaySound(f_.ps.get());
  }
  // The service goes first, while its connection still exists. Both named connections are then
  // dropped; Qt hands back an existing connection for a name that is reused, so without this the
  // next test would not get fresh connections.
  ~MprisTest() override {
    service_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("melvox-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("melvox-client"));
  }

  // Every test that talks over the bus must call this first. The service registers on its own
  // connection before the client connects to the same private bus.
  void Start() {
    ASSERT_FALSE(bus_.Address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection serviceBus = QDBusConnection::connectToBus(bus_.Address(), QStringLiteral("melvox-service"));
    ASSERT_TRUE(serviceBus.isConnected());
    // The raise and quit callbacks only count calls, which the first test checks.
    service_ = std::make_unique<TMprisService>(*rc_, [this] { ++raised_; }, [this] { ++quits_; }, serviceBus);
    ASSERT_TRUE(service_->Registered());
    client_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(bus_.Address(), QStringLiteral("melvox-client")));
    ASSERT_TRUE(client_->isConnected());
  }

  // A call from the client, with the service answering on this thread meanwhile.
  QDBusMessage Call(const QString& interface, const QString& method, const QVariantList& args = {}) {
    // The call is asynchronous and the loop pumps events in 5 ms slices so that the service, which
    // lives on this thread, can answer. The 10 s guard outlasts the 5 s D-Bus timeout, so a silent
    // service ends with an error reply.
    QDBusMessage m = QDBusMessage::createMethodCall(TMprisService::kServiceName, TMprisService::kObjectPath,
                                                    interface, method);
    m.setArguments(args);
    QDBusPendingCall pending = client_->asyncCall(m, 5000);
    QElapsedTimer timer;
    timer.start();
    while (!pending.isFinished() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pending.reply();
  }
  QDBusMessage Player(const QString& method, const QVariantList& args = {}) {
    return Call(QStringLiteral("org.mpris.MediaPlayer2.Player"), method, args);
  }
  // Properties.Get answers with a variant wrapped in a QDBusVariant, which is unwrapped here. An
  // error reply gives an invalid QVariant, so the callers' toString() returns empty and toBool()
  // returns false.
  QVariant Get(const QString& property, const QString& interface = QStringLiteral("org.mpris.MediaPlayer2.Player")) {
    const QDBusMessage reply =
        Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, property});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
  }
  // The value must go out wrapped as a D-Bus variant to match the Set signature. Any non-error
  // reply counts as success, even when the service ignores the value.
  bool Set(const QString& property, const QVariant& value) {
    const QDBusMessage reply = Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                                    {QStringLiteral("org.mpris.MediaPlayer2.Player"), property,
                                     QVariant::fromValue(QDBusVariant(value))});
    return reply.type() == QDBusMessage::ReplyMessage;
  }
  // A map of string to variant arrives as a QDBusArgument, so it has to be demarshalled before its
  // keys can be read.
  QVariantMap Metadata() { return qdbus_cast<QVariantMap>(Get(QStringLiteral("Metadata")).value<QDBusArgument>()); }

  TPlayListFixture f_;
  TScopedEnv runtimeDir_;
  std::unique_ptr<TMusicDatabase> db_;
  std::unique_ptr<TRemoteControl> rc_;
  TPrivateBus bus_;
  std::unique_ptr<TMprisService> service_;
  std::unique_ptr<QDBusConnection> client_;
  int raised_ = 0, quits_ = 0;
};

TEST_F(MprisTest, IdentityAndPlaybackThroughTheBus) {
  Start();
  EXPECT_EQ(Get(QStringLiteral("Identity"), QStringLiteral("org.mpris.MediaPlayer2")).toString(), "Melvox");
  EXPECT_EQ(Get(QStringLiteral("DesktopEntry"), QStringLiteral("org.mpris.MediaPlayer2")).toString(), "melvox");
  EXPECT_EQ(Get(QStringLiteral("PlaybackStatus")).toString(), "Stopped");
  EXPECT_TRUE(Get(QStringLiteral("CanGoNext")).toBool());

  // Play with nothing loaded starts the playlist.
  Player(QStringLiteral("Play"));
  // Play with nothing loaded starts at the first playlist entry, a.mp3.
  EXPECT_EQ(f_.Played(), (std::vector<std::string>{"a.mp3"}));
  EXPECT_EQ(Get(QStringLiteral("PlaybackStatus")).toString(), "Playing");
  QVariantMap meta = Metadata();
  EXPECT_EQ(meta.value("xesam:title").toString(), QString::fromUtf8("Lied a.mp3"));
  EXPECT_EQ(meta.value("xesam:artist").toStringList(), QStringList{QString::fromUtf8("Sängerin")});
  EXPECT_EQ(meta.value("xesam:album").toString(), "Platte");
  // MPRIS times are in microseconds: the expected 60000 ms length becomes 60000000.
  EXPECT_EQ(meta.value("mpris:length").toLongLong(), 60000LL * 1000);
  EXPECT_TRUE(meta.contains("mpris:trackid"));

  f_.runtime.Advance(2000);
  // Two seconds of test time, 2000 ms, show up as 2000000 µs.
  EXPECT_EQ(Get(QStringLiteral("Position")).toLongLong(), 2000LL * 1000);
  // Seek is relative: an offset of 3000000 µs (3000 ms) added to 2000 ms gives 5000 ms.
  Player(QStringLiteral("Seek"), {QVariant::fromValue(qlonglong(3000000))});
  EXPECT_EQ(f_.ps->Position(), 5000u);
  const QDBusObjectPath track = meta.value("mpris:trackid").value<QDBusObjectPath>();
  // SetPosition is absolute and needs the current track id: 30000000 µs becomes 30000 ms.
  Player(QStringLiteral("SetPosition"), {QVariant::fromValue(track), QVariant::fromValue(qlonglong(30000000))});
  EXPECT_EQ(f_.ps->Position(), 30000u);
  // A position for another track is ignored.
  Player(QStringLiteral("SetPosition"),
         {QVariant::fromValue(QDBusObjectPath("/org/melvox/track/9")), QVariant::fromValue(qlonglong(1000000))});
  EXPECT_EQ(f_.ps->Position(), 30000u);

  Player(QStringLiteral("Pause"));
  EXPECT_EQ(Get(QStringLiteral("PlaybackStatus")).toString(), "Paused");
  Player(QStringLiteral("Pause"));  // pausing twice does not resume
  EXPECT_EQ(f_.ps->Status(), TPSStatus::psPaused);
  // From the paused state, PlayPause resumes playback.
  Player(QStringLiteral("PlayPause"));
  EXPECT_EQ(f_.ps->Status(), TPSStatus::psPlaying);
  Player(QStringLiteral("Next"));
  EXPECT_EQ(f_.Played().back(), "b.mp3");
  EXPECT_EQ(Metadata().value("xesam:title").toString(), QString::fromUtf8("Lied b.mp3"));
  Player(QStringLiteral("Previous"));
  EXPECT_EQ(f_.Played().back(), "a.mp3");
  Player(QStringLiteral("Stop"));
  EXPECT_EQ(Get(QStringLiteral("PlaybackStatus")).toString(), "Stopped");

  // These two methods belong to the root interface and must reach the callbacks exactly once each.
  Call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"));
  Call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
  EXPECT_EQ(raised_, 1);
  EXPECT_EQ(quits_, 1);
}

TEST_F(MprisTest, LoopShuffleAndOpenUri) {
  Start();
  EXPECT_EQ(Get(QStringLiteral("LoopStatus")).toString(), "None");
  // "Playlist" maps to the playlist's repeat-all flag.
  EXPECT_TRUE(Set(QStringLiteral("LoopStatus"), QStringLiteral("Playlist")));
  EXPECT_TRUE(f_.list->RepeatAll());
  // The Set reply is still a success even though "Track" changes nothing.
  EXPECT_TRUE(Set(QStringLiteral("LoopStatus"), QStringLiteral("Track")));  // not a playlist mode: unchanged
  EXPECT_TRUE(f_.list->RepeatAll());
  EXPECT_TRUE(Set(QStringLiteral("Shuffle"), true));
  EXPECT_EQ(f_.list->PlayOrder(), TPlayOrder::poRandom);
  EXPECT_TRUE(Get(QStringLiteral("Shuffle")).toBool());
  Player(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(QString::fromStdString(f_.File("b.mp3"))).toString()});
  EXPECT_EQ(f_.ps->FileName(), f_.File("b.mp3"));
  // A URL that is not a local file leaves the loaded file as it was.
  Player(QStringLiteral("OpenUri"), {QStringLiteral("http://example.invalid/x.mp3")});
  EXPECT_EQ(f_.ps->FileName(), f_.File("b.mp3"));
}

TEST_F(MprisTest, PropertiesChangedWhenTheSongChanges) {
  Start();
  TSignalLog log;
  // The signal is subscribed on the client connection, which is how a desktop would watch the
  // player.
  ASSERT_TRUE(client_->connect(TMprisService::kServiceName, TMprisService::kObjectPath,
                               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                               &log, SLOT(Changed(QString, QVariantMap, QStringList))));
  // The song changes by the playlist, not through the bus.
  f_.list->PlayEntry(1, false, false, false, true);
  QElapsedTimer timer;
  timer.start();
  while (log.changes.isEmpty() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(log.changes.isEmpty());
  bool sawPlaying = false, sawTitle = false;
  // The status and the new metadata may come in one signal or in several, so every logged map is
  // scanned.
  for (const QVariantMap& change : log.changes) {
    if (change.value("PlaybackStatus").toString() == "Playing") sawPlaying = true;
    if (change.contains("Metadata")) {
      const QVariantMap meta = qdbus_cast<QVariantMap>(change.value("Metadata").value<QDBusArgument>());
      if (meta.value("xesam:title").toString() == QString::fromUtf8("Lied b.mp3")) sawTitle = true;
    }
  }
  EXPECT_TRUE(sawPlaying);
  EXPECT_TRUE(sawTitle);
}

TEST_F(MprisTest, NoBusNoService) {
  // Nothing listens at this path, so the connection never becomes connected.
  QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                       QStringLiteral("melvox-none"));
  // Empty callbacks are accepted here; on a dead connection the service reports itself as not
  // registered.
  TMprisService service(*rc_, {}, {}, none);
  EXPECT_FALSE(service.Registered());
  QDBusConnection::disconnectFromBus(QStringLiteral("melvox-none"));
}

}  // namespace

#include "mpris_test.moc"
