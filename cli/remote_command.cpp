// melvox-cli remote: drives the running manager through its remote-control
// window. Text answers arrive at a reply window of this process, served on a
// thread of its own while the main thread waits for the manager's result.

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "core/remote/remotecontrol.h"
#include "platform/loopruntime.h"
#include "platform/winmsg/winmsg.h"
#include "toolsapi/text.h"

namespace {

constexpr const char* kUsage =
    "Aufruf: melvox-cli remote BEFEHL\n"
    "  play | stop | pause | next | previous | status | version | close\n"
    "  seek MS | forward MS | back MS | scantime MS\n"
    "  order 0|1|2|3 (abwärts, aufwärts, zufällig, nach dem Lied anhalten)\n"
    "  repeat 0|1 | scan 0|1 | open DATEI\n";

// Prints the reason (if any) and the usage text to stderr, and returns exit code 2 like the other
// commands' argument errors.
int Usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}

// Accepts only 1 to 12 decimal digits, so signs, spaces and negative numbers are refused. At most
// 999999999999 fits easily in int64, so stoll cannot throw.
bool ParseCount(const std::string& text, std::int64_t& value) {
  if (text.empty() || text.size() > 12) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::stoll(text);
  return true;
}

// Turns the manager's numeric status into German text. A negative status never reaches this
// function, because Status prints "kein Player" for it; other unknown numbers give "unbekannt".
const char* StatusName(std::int64_t status) {
  switch (status) {
    case 0: return "geschlossen";
    case 1: return "pausiert";
    case 2: return "spielt";
    case 3: return "gestoppt";
    case 4: return "öffnet";
    case 5: return "springt";
    default: return "unbekannt";
  }
}

// Whole minutes and seconds only: 125340 ms → s = 125 → "2:05". A negative value prints "-".
std::string Clock(std::int64_t ms) {
  if (ms < 0) return "-";
  const std::int64_t s = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  return text;
}

// A window of this process that collects the manager's WM_COPYDATA answers by tag.
class TReplyWindow {
public:
  // Members are initialized in declaration order and thread_ comes last, so the runtime, mutex and
  // condition variable exist before Run starts. The constructor blocks until Run sets started_, so
  // Handle() and Error() are settled once it returns.
  TReplyWindow() : thread_([this] { Run(); }) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return started_; });
  }
  // Quit ends the reply thread's loop and join waits for the thread. If window creation failed,
  // Run has already returned and join does not wait.
  ~TReplyWindow() {
    runtime_.Quit();
    thread_.join();
  }
  THWnd Handle() const { return handle_; }
  // Removes and returns the answer stored under tag, so each answer can be taken only once.
  // Returns nullopt when nothing arrived for that tag.
  std::optional<std::string> Take(std::uint64_t tag) {
    std::lock_guard lock(mutex_);
    auto it = texts_.find(tag);
    if (it == texts_.end()) return std::nullopt;
    std::string text = it->second;
    texts_.erase(it);
    return text;
  }
  const std::string& Error() const { return error_; }

private:
  void Run() {
    std::unique_ptr<TWinMsgWindow> window;
    try {
      window = std::make_unique<TWinMsgWindow>(runtime_, "MelvoxCliRemoteReply", "melvox-cli remote");
      // Each WM_COPYDATA answer is stored under its dwData, which is the request's tag, and cut at
      // the first NUL. A second answer with the same tag replaces the first. Other messages return
      // 0.
      window->OnMessage = [this](const TWinMessage& m) -> std::int64_t {
        if (m.msg != WM_COPYDATA) return 0;
        std::lock_guard lock(mutex_);
        texts_[m.dwData] = m.data.substr(0, m.data.find('\0'));
        return 1;
      };
      handle_ = window->Handle();
    } catch (const std::exception& e) {
      error_ = e.what();
    }
    {
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    ready_.notify_all();
    if (window) runtime_.Run();
  }

  TLoopRuntime runtime_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  THWnd handle_ = 0;
  std::string error_;
  std::map<std::uint64_t, std::string> texts_;
  std::thread thread_;
};

class TRemote {
public:
  explicit TRemote(THWnd target) : target_(target) {}
  // Returns the manager's result, or prints "Melvox antwortet nicht." and returns nullopt when no
  // answer comes within kDefaultSendTimeoutMs.
  std::optional<std::int64_t> Send(std::uint32_t msg, std::int64_t w = 0, std::int64_t l = 0) {
    std::int64_t result = 0;
    if (!SendMessageTimeout(target_, TWinMessage{msg, w, l, 0, {}}, kDefaultSendTimeoutMs, &result)) {
      std::fprintf(stderr, "Melvox antwortet nicht.\n");
      return std::nullopt;
    }
    return result;
  }
  // Sends the reply window's handle in w and a fresh tag in l. The answer is taken immediately
  // after Send returns, so it counts only if the reply thread has already stored it; otherwise the
  // result is nullopt.
  std::optional<std::string> Text(TReplyWindow& reply, std::uint32_t msg) {
    // Tags start at 1 and rise with each request, so a late answer to an earlier query is not
    // taken for a later one.
    const std::uint64_t tag = ++tag_;
    if (!Send(msg, reply.Handle(), static_cast<std::int64_t>(tag))) return std::nullopt;
    std::optional<std::string> text = reply.Take(tag);
    if (text) *text = DecodeStored8Bit(*text);
    return text;
  }

private:
  THWnd target_;
  std::uint64_t tag_ = 0;
};

// The reply window is created before any query because the text queries need its handle. A failed
// numeric query returns 1; a missing text answer prints as an empty value.
int Status(TRemote& remote) {
  TReplyWindow reply;
  if (reply.Handle() == 0) {
    std::fprintf(stderr, "Das Antwort-Fenster kann nicht angelegt werden: %s\n", reply.Error().c_str());
    return 1;
  }
  const auto status = remote.Send(rmGetStatus);
  const auto position = remote.Send(rmGetPosition);
  const auto length = remote.Send(rmGetLength);
  if (!status || !position || !length) return 1;
  std::printf("Status: %s\n", *status < 0 ? "kein Player" : StatusName(*status));
  std::printf("Position: %s (%lld ms)\n", Clock(*position).c_str(), static_cast<long long>(*position));
  std::printf("Länge: %s (%lld ms)\n", Clock(*length).c_str(), static_cast<long long>(*length));
  const char* labels[] = {"Titel", "Artist", "Album"};
  const std::uint32_t queries[] = {rmGetTitle, rmGetArtist, rmGetAlbum};
  for (int i = 0; i < 3; ++i) {
    const auto text = remote.Text(reply, queries[i]);
    std::printf("%s: %s\n", labels[i], text ? text->c_str() : "");
  }
  const auto file = remote.Text(reply, rmGetFileName);
  std::printf("Datei: %s\n", file ? file->c_str() : "");
  return 0;
}

}  // namespace

int RunRemoteCommand(const TArgs& args) {
  if (args.empty()) return Usage("");
  const std::string& verb = args[0];
  struct TSimple {
    const char* name;
    std::uint32_t msg;
  };
  // Verbs that map straight to a message: kSimple verbs take no value, kValued verbs take one
  // number sent as w.
  static constexpr TSimple kSimple[] = {{"play", rmPlay},     {"stop", rmStop},         {"pause", rmPause},
                                        {"next", rmNext},     {"previous", rmPrevious}, {"close", rmClose}};
  static constexpr TSimple kValued[] = {{"seek", rmSetPosition}, {"forward", rmForward}, {"back", rmBack},
                                        {"order", rmSetPlayOrder}, {"repeat", rmSetRepeatAll},
                                        {"scan", rmSetScan},       {"scantime", rmSetScanTime}};
  const TSimple* simple = nullptr;
  const TSimple* valued = nullptr;
  for (const TSimple& s : kSimple)
    if (verb == s.name) simple = &s;
  for (const TSimple& s : kValued)
    if (verb == s.name) valued = &s;
  const bool known = simple || valued || verb == "status" || verb == "version" || verb == "open";
  if (!known) return Usage("Unbekannter Befehl für \"remote\": " + verb);
  // The count includes the verb itself: 2 for valued verbs and "open", 1 for the rest.
  const std::size_t wanted = (valued || verb == "open") ? 2 : 1;
  if (args.size() != wanted)
    return Usage(wanted == 2 ? "\"" + verb + "\" erwartet genau einen Wert" : "\"" + verb + "\" erwartet keinen Wert");
  std::int64_t value = 0;
  if (valued) {
    if (!ParseCount(args[1], value)) return Usage("Keine gültige Zahl: " + args[1]);
    // ParseCount has already refused negative numbers, so only upper bounds remain: repeat and
    // scan 0–1, order 0–3.
    if ((verb == "repeat" || verb == "scan") && value > 1) return Usage("Erlaubt sind 0 und 1");
    if (verb == "order" && value > 3) return Usage("Erlaubt sind 0 bis 3");
  }

  // The window is looked up only after the arguments are checked, so argument errors are reported
  // even when Melvox is not running.
  const THWnd target = FindWindow(kRemoteControlClass);
  if (target == 0) {
    std::fprintf(stderr, "Melvox läuft nicht (kein Fenster \"%s\" gefunden).\n", kRemoteControlClass);
    return 1;
  }
  TRemote remote(target);
  if (verb == "status") return Status(remote);
  if (verb == "version") {
    const auto version = remote.Send(rmVersion);
    if (!version) return 1;
    // The high byte of the low 16 bits is the major number and the low byte the minor one: 0x0102
    // prints "Schnittstelle 1.2".
    std::printf("Schnittstelle %lld.%lld\n", static_cast<long long>((*version >> 8) & 0xFF),
                static_cast<long long>(*version & 0xFF));
    return 0;
  }
  if (verb == "open") {
    std::int64_t result = 0;
    std::error_code ec;
    // A relative name is made absolute against this process's working directory. If that fails,
    // the name is sent as given.
    const std::string file = std::filesystem::absolute(args[1], ec).string();
    if (!SendCopyData(target, 0, kRemoteOpenFileData, ec ? args[1] : file, &result)) {
      std::fprintf(stderr, "Melvox antwortet nicht.\n");
      return 1;
    }
    return 0;
  }
  // Exit code 0 whenever the manager answered, whatever value it returned.
  const auto result = simple ? remote.Send(simple->msg) : remote.Send(valued->msg, value);
  return result ? 0 : 1;
}
