/*
 * Builds the player's menu once and turns its clicks into player calls: Menu creates the item on
 * the first call and wires OnClick to MenuClick. MenuClick reads the crossover mode at each click
 * to decide whether a song step cross-fades and whether a stop fades.
 */
#include "core/database/musicdatabase.h"
#include "core/playback/playsound.h"

TMenuExItem& TPlaySound::Menu() {
  // Later calls return the same item, so the entries and the OnClick handler are set up only once.
  if (menu_ != nullptr) return *menu_;
  menu_ = std::make_unique<TMenuExItem>("Player");
  TMenuExItem& m = *menu_;
  m.Add("Play", pcPlay, 116, 69);   // F5
  m.Add("Pause", pcPause, 117, 70);  // F6
  m.Add("Stop", pcStop, 118, 71);    // F7
  m.AddSeparator();
  m.Add("Vorheriges", pcPrevious, 120, 72);  // F9
  m.Add("Nächstes", pcNext, 121, 73);        // F10
  m.AddSeparator();
  m.Add("10 Sek zurück", pcBack10, kShortCutAlt | 0x25, 74);  // Alt+Left
  m.Add("10 Sek vor", pcForward10, kShortCutAlt | 0x27, 75);  // Alt+Right
  m.AddSeparator();
  m.Add("Aktuelles Lied markieren", pcMarkCurrent, 0, 76);
  m.OnClick = [this](TMenuExItem& item) { MenuClick(item); };
  return m;
}

void TPlaySound::MenuClick(TMenuExItem& item) {
  const TCrossover mode = CrossoverMode();
  // A step to the previous or next song cross-fades in coAllChanges and coAlways; a stop fades
  // only in coAlways.
  const bool crossStep = mode == TCrossover::coAllChanges || mode == TCrossover::coAlways;
  switch (item.Command()) {
    case pcPlay: Play(); break;
    case pcPause: Pause(); break;
    case pcStop: Stop(mode == TCrossover::coAlways); break;
    case pcPrevious:
      // A real step (checkOnly false) that may ask for a medium and may fall back.
      if (playList_.link != nullptr) playList_.link->PlayPrevious(crossStep, false, true, true);
      break;
    case pcNext:
      if (playList_.link != nullptr) playList_.link->PlayNext(crossStep, false, true, true);
      break;
    case pcBack10: {
      // Near the start the jump goes to the start, not around to the far end.
      const std::uint32_t pos = GetPosition();
      SetPosition(pos > kSkipMs ? pos - kSkipMs : 0);
      break;
    }
    case pcForward10: SetPosition(GetPosition() + kSkipMs); break;
    case pcMarkCurrent:
      if (musicDatabase_ != nullptr && playList_.link != nullptr) {
        // A negative index means the current playlist entry is not in the database, so nothing is
        // selected.
        const int index = musicDatabase_->IndexOfFile(playList_.link->CurrentEntry());
        if (index >= 0) musicDatabase_->SelectSong(index);
      }
      break;
    default: break;
  }
}
