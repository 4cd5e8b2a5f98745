// melvox-cli: the command-line front end over the Melvox core.

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "cli/commands.h"
#include "platform/audiooutput.h"

namespace {

// One table row per subcommand: the name matched against the first argument, the handler that
// receives the remaining arguments, and the usage text.
struct TCommand {
  const char* name;
  int (*run)(const TArgs&);
  const char* usage;
};

// The first usage line of each row omits "melvox-cli " because PrintUsage adds it, while
// continuation lines carry their own prefix. The order of the rows is the order of the help
// output.
constexpr TCommand kCommands[] = {
    {"tags", RunTagsCommand,
     "tags [--folder-option] [--number-option] [--full-scan] [--json] DATEI...\n"
     "  melvox-cli tags --set NAME=WERT ... [--drop-old-frames] [--at-end] DATEI...\n"
     "  melvox-cli tags --remove-v1 DATEI... | --values DATEI"},
    {"db", RunDbCommand,
     "db [--db DATEI] info|list|search TEXT|filter TEXT|overview ART\n"
     "  melvox-cli db [--db DATEI] [--yes|--no] [--answer=target|source|cancel] [--details] [--open-report]\n"
     "      add DATEI...|add-folder ORDNER [--no-subdirs]|update [--check-tags]|remove KEY...\n"
     "      |remove-from-disk KEY...|ban KEY...|set-tag KEY NAME=WERT...|settings [NAME=WERT...]\n"
     "      |check-length [--with-player] KEY...|--all\n"
     "      |convert --to wav|mp3|wma [--bitrate N] [--rate HZ] [--channels N] KEY...|--all"},
    {"decode", RunDecodeCommand, "decode [--half-rate] [--eq WERTE] DATEI AUSGABE.wav"},
    {"play", RunPlayCommand,
     "play [--device N] [--wav AUSGABE.wav] [--start MS] [--end MS] DATEI\n"
     "  melvox-cli play --playlist LISTE [--order down|up|random] [--repeat] [--scan SEKUNDEN]"},
    {"playlist", RunPlayListCommand, "playlist [--db DATEI] LISTE show|add NAME...|convert AUSGABE"},
    {"search-internet", RunSearchInternetCommand, "search-internet TEXT [--server URL]"},
    {"msg", RunMsgCommand,
     "msg list | send --class KLASSE [--caption TITEL] [--post] [--timeout MS] NUMMER [WPARAM [LPARAM]]\n"
     "  melvox-cli msg copydata --class KLASSE [--caption TITEL] [--timeout MS] [--utf8] DWDATA TEXT"},
    {"encode-mp3", RunEncodeMp3Command,
     "encode-mp3 [--bitrate KBIT] [--rate HZ] [--channels N] EINGABE.wav AUSGABE.mp3"},
    {"remote", RunRemoteCommand,
     "remote play|stop|pause|next|previous|status|version|close\n"
     "  melvox-cli remote seek|forward|back|scantime MS | order N | repeat 0|1 | scan 0|1 | open DATEI"},
};

void PrintUsage() {
  std::fprintf(stderr, "Aufruf: melvox-cli BEFEHL [OPTIONEN]\n\nBefehle:\n");
  for (const auto& c : kCommands) std::fprintf(stderr, "  melvox-cli %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
  // Calling without a command prints the usage and returns 2; --help or -h prints it and returns
  // 0.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage();
    return argc < 2 ? 2 : 0;
  }
  // Installed before any command runs, so text handed to the audio fallback sink is printed to
  // stderr as one line for every command.
  SetAudioFallbackSink([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
  const std::string name = argv[1];
  // The command name is not passed on; each handler sees only the words that follow it.
  TArgs args(argv + 2, argv + argc);
  for (const auto& c : kCommands) {
    if (name == c.name) {
      // Any std::exception escaping a handler is printed as "Fehler: ..." and returns exit code 1.
      try {
        return c.run(args);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "Fehler: %s\n", e.what());
        return 1;
      }
    }
  }
  // A name matching no row is a usage error with code 2, and the first matching row always wins.
  std::fprintf(stderr, "Unbekannter Befehl: %s\n", name.c_str());
  PrintUsage();
  return 2;
}
