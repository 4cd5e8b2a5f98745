// melvox-cli msg: diagnosis of the window-message bus.
//   list                         the windows of this user: handle, pid, class, caption
//   send [OPTIONEN] NUMMER [WPARAM [LPARAM]]
//   copydata [OPTIONEN] DWDATA TEXT
// Options: --class KLASSE (required), --caption TITEL, --post (no result),
// --timeout MS, --utf8 (copydata text unconverted instead of the 8-bit code page).

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/winmsg/winmsg.h"
#include "toolsapi/text.h"

namespace {

constexpr const char* kUsage =
    "Aufruf: melvox-cli msg list\n"
    "        melvox-cli msg send --class KLASSE [--caption TITEL] [--post] [--timeout MS]\n"
    "                            NUMMER [WPARAM [LPARAM]]\n"
    "        melvox-cli msg copydata --class KLASSE [--caption TITEL] [--timeout MS] [--utf8]\n"
    "                            DWDATA TEXT\n";

// Every usage error returns 2. An empty why prints only the usage text.
int Usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}

bool ParseInt(const std::string& text, std::int64_t& value) {
  try {
    std::size_t used = 0;
    // Base 0 lets a number be written as decimal, as hex with 0x, or as octal with a leading 0, so
    // "0x10" and "020" both give 16. The whole text must be consumed, so "12abc" fails, and
    // non-numeric or out-of-range text throws and gives false.
    value = std::stoll(text, &used, 0);
    return used == text.size();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int RunMsgCommand(const TArgs& args) {
  if (args.empty()) return Usage("");
  const std::string verb = args[0];
  if (verb == "list") {
    // list takes no further arguments and prints each window as one tab-separated line.
    if (args.size() != 1) return Usage("\"list\" erwartet keine weiteren Angaben");
    for (const TWindowInfo& w : EnumWindows())
      std::printf("%lld\t%d\t%s\t%s\n", static_cast<long long>(w.handle), w.pid, w.className.c_str(),
                  w.caption.c_str());
    return 0;
  }
  if (verb != "send" && verb != "copydata") return Usage("Unbekannte Aktion für \"msg\": " + verb);

  std::string className;
  std::optional<std::string> caption;
  bool post = false, utf8 = false;
  std::int64_t timeout = kDefaultSendTimeoutMs;
  std::vector<std::string> rest;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value is recognised only when one follows. "--class" as the last word
    // falls through to the unknown-option case below.
    const bool hasValue = i + 1 < args.size();
    if (a == "--class" && hasValue) className = args[++i];
    else if (a == "--caption" && hasValue) caption = args[++i];
    else if (a == "--timeout" && hasValue) {
      // The timeout must be 0 to 600000 ms; without the option it stays kDefaultSendTimeoutMs.
      if (!ParseInt(args[++i], timeout) || timeout < 0 || timeout > 600000)
        return Usage("Ungültige Wartezeit: " + args[i]);
    } else if (a == "--post") post = true;
    else if (a == "--utf8") utf8 = true;
    else if (a.size() > 2 && a.compare(0, 2, "--") == 0) return Usage("Unbekannte Option für \"msg\": " + a);
    else rest.push_back(a);
  }
  // --class is required for both send and copydata, while --caption stays optional.
  if (className.empty()) return Usage("--class fehlt");

  TWinMessage m;
  if (verb == "send") {
    if (rest.empty() || rest.size() > 3) return Usage("");
    std::int64_t number = 0;
    // The message number must fit an unsigned 32-bit value, whereas wParam and lParam take any
    // value ParseInt accepts.
    if (!ParseInt(rest[0], number) || number < 0 || number > 0xFFFFFFFFLL)
      return Usage("Ungültige Nachrichtennummer: " + rest[0]);
    m.msg = static_cast<std::uint32_t>(number);
    if (rest.size() > 1 && !ParseInt(rest[1], m.wParam)) return Usage("Ungültiger wParam: " + rest[1]);
    if (rest.size() > 2 && !ParseInt(rest[2], m.lParam)) return Usage("Ungültiger lParam: " + rest[2]);
  } else {
    if (rest.size() != 2) return Usage("");
    std::int64_t dwData = 0;
    if (!ParseInt(rest[0], dwData)) return Usage("Ungültiges dwData: " + rest[0]);
    m.msg = WM_COPYDATA;
    m.dwData = static_cast<std::uint64_t>(dwData);
    // Without --utf8 the text is first converted from UTF-8 to the legacy 8-bit code page.
    m.data = utf8 ? rest[1] : Utf8ToCodePage(rest[1], LegacyCodePage());
    // The terminating zero is part of the data and counts toward kMaxCopyData. This is why the
    // message names one byte less as the text limit.
    m.data.push_back('\0');
    if (m.data.size() > kMaxCopyData) {
      std::fprintf(stderr, "Text zu lang (höchstens %zu Bytes)\n", kMaxCopyData - 1);
      return 1;
    }
  }

  // The window is looked up only after all arguments are valid, so a usage error never sends
  // anything.
  const THWnd hwnd = FindWindow(className, caption);
  if (!hwnd) {
    std::fprintf(stderr, "Kein Fenster der Klasse \"%s\"%s gefunden\n", className.c_str(),
                 caption ? (" mit dem Titel \"" + *caption + "\"").c_str() : "");
    return 1;
  }
  const auto ms = static_cast<std::uint32_t>(timeout);
  // --post does not wait for a result and prints only "gesendet"; a failed post returns 1.
  if (post) {
    if (!PostMessage(hwnd, m, ms)) {
      std::fprintf(stderr, "Nachricht konnte nicht gesendet werden\n");
      return 1;
    }
    std::printf("gesendet\n");
    return 0;
  }
  std::int64_t result = 0;
  // A result is printed only when the window answered within the timeout; otherwise the command
  // returns 1.
  if (!SendMessageTimeout(hwnd, m, ms, &result)) {
    std::fprintf(stderr, "Keine Antwort vom Fenster (Zeitlimit %u ms oder Fenster nicht erreichbar)\n", ms);
    return 1;
  }
  std::printf("Ergebnis: %lld\n", static_cast<long long>(result));
  return 0;
}
