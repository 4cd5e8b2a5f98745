/*
 * Turns the raw bytes of an ID3v2 frame into the German name and value text shown in the property
 * view. FrameReportName looks the identifier up in a fixed table. FrameReportValue picks a small
 * parser for each frame layout and reads the body through a TByteCursor. Terminated text fields
 * are read by two helpers that move the cursor past the terminator, so the fields of one frame are
 * read one after another in order. The body may hold only the first bytes of a frame, so shown
 * sizes come from fullSize and not from the body's length.
 */
#include "metadata/id3v2report.h"

#include <array>

#include "platform/bytecursor.h"
#include "metadata/id3v2frame.h"
#include "metadata/id3v2ownframe.h"
#include "toolsapi/text.h"

namespace {

struct TFrameName {
  std::string_view Id, Name;
};

// Searched one entry at a time by FrameReportName; an identifier not listed here gets the
// unknown-frame text.
constexpr std::array<TFrameName, 81> kFrameNames = {{
    {"AENC", "Audio-Verschlüsselung"}, {"APIC", "Bild"}, {"COMM", "Kommentar"}, {"COMR", "Kaufangebot"},
    {"ENCR", "Verschlüsselungsverfahren"}, {"EQUA", "Equalizer"}, {"ETCO", "Zeitmarken"},
    {"GEOB", "Eingebettetes Objekt"}, {"GRID", "Gruppenkennung"}, {"IPLS", "Beteiligte Personen"},
    {"LINK", "Verweis"}, {"MCDI", "CD-Kennung"}, {"MLLT", "MPEG-Positionstabelle"}, {"OWNE", "Besitzer"},
    {"PRIV", "Private Angaben"}, {"PCNT", "Abspielzähler"}, {"POPM", "Beliebtheit"},
    {"POSS", "Synchronisationsposition"}, {"RBUF", "Empfohlene Puffergröße"}, {"RVAD", "Relative Lautstärke"},
    {"RVRB", "Nachhall"}, {"SYLT", "Synchronisierter Liedtext"}, {"SYTC", "Synchronisierte Tempi"},
    {"TALB", "Album"}, {"TBPM", "Schläge pro Minute"}, {"TCOM", "Komponist"}, {"TCON", "Genre"},
    {"TCOP", "Copyright"}, {"TDAT", "Datum"}, {"TDLY", "Verzögerung"}, {"TDRC", "Aufnahmezeit"},
    {"TDRL", "Veröffentlichungszeit"}, {"TDTG", "Markierungszeit"}, {"TENC", "Kodiert von"},
    {"TEXT", "Texter"}, {"TFLT", "Dateityp"}, {"TIME", "Uhrzeit"}, {"TIT1", "Inhaltsgruppe"},
    {"TIT2", "Titel"}, {"TIT3", "Untertitel"}, {"TKEY", "Tonart"}, {"TLAN", "Sprache"}, {"TLEN", "Länge"},
    {"TMED", "Medientyp"}, {"TOAL", "Originalalbum"}, {"TOFN", "Originaldateiname"}, {"TOLY", "Originaltexter"},
    {"TOPE", "Originalinterpret"}, {"TORY", "Originaljahr"}, {"TOWN", "Lizenznehmer"}, {"TPE1", "Interpret"},
    {"TPE2", "Band/Orchester"}, {"TPE3", "Dirigent"}, {"TPE4", "Bearbeitet von"}, {"TPOS", "CD-Nummer"},
    {"TPUB", "Verlag"}, {"TRCK", "Titelnummer"}, {"TRDA", "Aufnahmedaten"}, {"TRSN", "Radiosender"},
    {"TRSO", "Radiosenderbesitzer"}, {"TSIZ", "Größe"}, {"TSRC", "ISRC"}, {"TSSE", "Kodiereinstellungen"},
    {"TSOA", "Album-Sortierung"}, {"TSOP", "Interpreten-Sortierung"}, {"TSOT", "Titel-Sortierung"},
    {"TXXX", "Benutzertext"}, {"TYER", "Jahr"}, {"UFID", "Eindeutige Kennung"}, {"USER", "Nutzungsbedingungen"},
    {"USLT", "Liedtext"}, {"WCOM", "Kaufinformation"}, {"WCOP", "Copyright-Hinweis"},
    {"WOAF", "Webseite der Datei"}, {"WOAR", "Webseite des Interpreten"}, {"WOAS", "Webseite der Quelle"},
    {"WORS", "Webseite des Radiosenders"}, {"WPAY", "Bezahlung"}, {"WPUB", "Webseite des Verlags"},
    {"WXXX", "Benutzer-URL"},        {"XZUB", "Melvox-Formatdaten"},
}};

// Indexed by the APIC picture type byte; PictureTypeName gives a fallback text for any byte at or
// beyond this table's size.
constexpr std::array<std::string_view, 21> kPictureTypes = {
    "Anderes Bild", "32x32 Icon (PNG)", "Anderes Icon", "Titelseite", "Rückseite", "Beiblatt",
    "Medium (CD, Platte)", "Solist/Hauptinterpret", "Interpret", "Dirigent", "Band/Orchester", "Komponist",
    "Texter", "Aufnahmeort", "Während der Aufnahme", "Während der Aufführung", "Film- oder Videoausschnitt",
    "Ein bunter Fisch", "Illustration", "Logo der Band/des Interpreten", "Firmenzeichen des Herausgebers/Studios",
};

// TMED codes (ID3v2.3 section 4.2.1, TMED) with their refinements.
struct TMediaCode {
  std::string_view Code, Text;
};
// Entries without a slash are base media codes and entries starting with '/' are refinements.
// MediaText looks up a group's base part and each slash-led part on its own, so a refinement only
// matches with its leading slash.
constexpr std::array<TMediaCode, 34> kMediaCodes = {{
    {"DIG", "Andere digitale Quelle"}, {"ANA", "Andere analoge Quelle"}, {"CD", "CD"},
    {"LD", "Laserdisc"}, {"TT", "Schallplatte"}, {"MD", "MiniDisc"}, {"DAT", "DAT"}, {"DCC", "DCC"},
    {"DVD", "DVD"}, {"TV", "Fernsehen"}, {"VID", "Video"}, {"RAD", "Radio"}, {"TEL", "Telefon"},
    {"MC", "Kassette"}, {"REE", "Tonband"}, {"/A", "analog übertragen"}, {"/DD", "DDD"}, {"/AD", "ADD"},
    {"/AA", "AAD"}, {"/33", "33,33 U/min"}, {"/45", "45 U/min"}, {"/71", "71,29 U/min"},
    {"/76", "76,59 U/min"}, {"/78", "78,26 U/min"}, {"/80", "80 U/min"}, {"/4", "4,75 cm/s"},
    {"/9", "9,5 cm/s"}, {"/19", "19 cm/s"}, {"/38", "38 cm/s"}, {"/I", "Typ I (Eisen)"},
    {"/II", "Typ II (Chromdioxid)"}, {"/III", "Typ III (Ferrochrom)"}, {"/IV", "Typ IV (Metall)"},
    {"/WAC", "Wachswalze"},
}};

std::string Bytes(std::uint64_t n) { return std::to_string(n) + " Byte"; }
// `entries` only picks the unit word after the number.
std::string Present(std::uint64_t n, bool entries) {
  return "Vorhanden (" + std::to_string(n) + (entries ? " Einträge)" : " Byte)");
}

// Walks leading parenthesised groups. Each "(BASE/REF...)" becomes the base's text, then each
// refinement's text after a space. Groups are joined with ", ", and any text after the last group
// follows after a space. Example: "(CD/A)live" gives code "CD/A" and rest "live", so "CD" plus
// "analog übertragen" plus "live". A code not in the table is kept as written, slash included.
std::string MediaText(const std::string& value) {
  // "(CD/A)refinement" and "CD" forms.
  std::string out;
  std::string rest = value;
  while (!rest.empty() && rest[0] == '(') {
    const std::size_t close = rest.find(')');
    // An unclosed parenthesis ends decoding; the rest, parenthesis included, is kept unchanged.
    if (close == std::string::npos) break;
    std::string code = rest.substr(1, close - 1);
    rest.erase(0, close + 1);
    std::size_t slash = code.find('/');
    std::string base = code.substr(0, slash);
    for (const auto& m : kMediaCodes)
      if (m.Code == base) base = std::string(m.Text);
    out += out.empty() ? base : ", " + base;
    // `slash` walks each '/' in the code. Each part runs from one slash up to the next and keeps
    // its leading slash, so "/II" is not matched as "/I".
    while (slash != std::string::npos) {
      const std::size_t next = code.find('/', slash + 1);
      std::string part = code.substr(slash, next == std::string::npos ? std::string::npos : next - slash);
      for (const auto& m : kMediaCodes)
        if (m.Code == part) part = std::string(m.Text);
      out += " " + part;
      slash = next;
    }
  }
  // No group was decoded: the whole value is tried as a bare code such as "CD", else returned as
  // it is.
  if (out.empty()) {
    for (const auto& m : kMediaCodes)
      if (m.Code == rest) return std::string(m.Text);
    return rest;
  }
  return rest.empty() ? out : out + " " + rest;
}

// Reads an ISO-8859-1 text from the cursor's position up to its terminator. The cursor then moves
// to where the rest left by UntilTerminator begins, which is the body length minus the rest's
// length.
std::string Latin1Until0(TByteCursor& c, std::span<const std::uint8_t> body) {
  std::span<const std::uint8_t> rest;
  const auto text = UntilTerminator(0, body.subspan(c.Position()), &rest);
  c.Seek(body.size() - rest.size());
  return DecodeID3v2Text(0, text);
}

// Works like Latin1Until0, but the terminator search and the decoding follow the frame's own
// encoding byte.
std::string EncodedUntil0(std::uint8_t encoding, TByteCursor& c, std::span<const std::uint8_t> body) {
  std::span<const std::uint8_t> rest;
  const auto text = UntilTerminator(encoding, body.subspan(c.Position()), &rest);
  c.Seek(body.size() - rest.size());
  return DecodeID3v2Text(encoding, text);
}

}  // namespace

std::string_view PictureTypeName(std::uint8_t type) {
  return type < kPictureTypes.size() ? kPictureTypes[type] : std::string_view("Unbekannter Bildtyp");
}

// The result carries the identifier in parentheses whether or not it is known.
std::string FrameReportName(std::string_view id) {
  for (const auto& f : kFrameNames)
    if (f.Id == id) return std::string(f.Name) + " (" + std::string(id) + ")";
  return "Unbekannter Rahmen (" + std::string(id) + ")";
}

// Checks are made in a fixed order. TMED comes before the general text-frame rule. TXXX and WXXX
// are kept out of the T and W rules because they begin with an encoding and a description. Binary
// layouts are read field by field with the cursor. Anything not matched, PRIV included, is shown
// as its full size in bytes.
std::string FrameReportValue(std::string_view id, std::span<const std::uint8_t> body, std::uint64_t fullSize) {
  TByteCursor c(body);
  if (id == "TMED") return MediaText(TextFrameValue(body));
  if (!id.empty() && id[0] == 'T' && id != "TXXX") return TextFrameValue(body);
  // URL frames have no encoding byte; the whole body up to a terminator is read as ISO-8859-1.
  if (!id.empty() && id[0] == 'W' && id != "WXXX") return DecodeID3v2Text(0, UntilTerminator(0, body));
  if (id == "TXXX" || id == "WXXX") {
    const std::uint8_t enc = c.U8();
    const std::string desc = EncodedUntil0(enc, c, body);
    // In WXXX only the description follows the encoding byte; the URL itself is ISO-8859-1.
    // Example: a TXXX with description "Quelle" and value "CD" shows as "Quelle: CD", and an empty
    // description shows only "CD".
    const std::string value = id == "TXXX" ? EncodedUntil0(enc, c, body) : Latin1Until0(c, body);
    return desc.empty() ? value : desc + ": " + value;
  }
  if (id == "PCNT") {
    // The program's counter: least significant byte first.
    std::uint64_t count = 0;
    // At most eight bytes fit the 64-bit count, and any further bytes are ignored. Example: body
    // 01 02 gives 1 + 2 × 256 = 513.
    for (std::size_t i = 0; i < body.size() && i < 8; ++i) count |= std::uint64_t{body[i]} << (8 * i);
    return std::to_string(count);
  }
  if (id == "XZUB") {
    TID3Tag own;
    // When the own-frame decoder rejects the body, only the frame's full size is shown.
    return DecodeOwnFrame(body, own) ? own.FormatText : Bytes(fullSize);
  }
  if (id == "UFID") return std::to_string(fullSize) + " Byte binäre Daten";
  if (id == "MCDI") return std::to_string(fullSize) + " Byte binäre Daten für CDDB";
  // These three begin with an encoding byte and a three-byte language. USER has no description, so
  // its text follows the language directly. Example: a COMM with language "deu", description "x"
  // and text "gut" gives "[deu] x: gut".
  if (id == "USER" || id == "USLT" || id == "COMM") {
    const std::uint8_t enc = c.U8();
    const auto lang = c.Bytes(3);
    // The language is cut at a zero byte. An all-zero language, as the writer uses for its own
    // comment, shows as "[] ".
    std::string out = "[" + DecodeID3v2Text(0, UntilTerminator(0, lang)) + "] ";
    if (id != "USER") {
      const std::string desc = EncodedUntil0(enc, c, body);
      if (!desc.empty()) out += desc + ": ";
    }
    return out + EncodedUntil0(enc, c, body);
  }
  if (id == "ETCO" || id == "SYTC" || id == "MLLT") return Present(fullSize, false);
  if (id == "SYLT" || id == "RVAD" || id == "EQUA" || id == "RVRB" || id == "AENC") return Present(fullSize, false);
  if (id == "GEOB") {
    const std::uint8_t enc = c.U8();
    const std::string mime = Latin1Until0(c, body);
    const std::string file = EncodedUntil0(enc, c, body);
    return mime + ", " + file + ", " + Bytes(fullSize);
  }
  if (id == "POPM") {
    const std::string mail = Latin1Until0(c, body);
    const unsigned rating = c.U8();
    return mail + ": Bewertung " + std::to_string(rating);
  }
  if (id == "APIC") {
    const std::uint8_t enc = c.U8();
    const std::string mime = Latin1Until0(c, body);
    // The picture type byte follows the MIME text; unknown types get PictureTypeName's fallback
    // name.
    const std::string type(PictureTypeName(c.U8()));
    const std::string desc = EncodedUntil0(enc, c, body);
    return type + ", " + mime + (desc.empty() ? "" : ", " + desc) + ", " + Bytes(fullSize);
  }
  if (id == "RBUF") {
    std::uint32_t size = 0;
    // A 24-bit big-endian size. Example: 00 10 00 gives 4096 Byte.
    for (int i = 0; i < 3; ++i) size = (size << 8) | c.U8();
    return Bytes(size);
  }
  if (id == "LINK") {
    // The linked identifier is clipped to the bytes that remain in the body.
    const auto frameId = c.Bytes(std::min<std::size_t>(4, c.Remaining()));
    return DecodeID3v2Text(0, frameId) + ": " + Latin1Until0(c, body);
  }
  if (id == "POSS") {
    const std::uint8_t unit = c.U8();
    std::uint64_t pos = 0;
    // A big-endian position of up to eight bytes, read until the body ends. Unit 1 is MPEG frames,
    // unit 2 is milliseconds, and any other value is unknown.
    for (int i = 0; i < 8 && c.Remaining() > 0; ++i) pos = (pos << 8) | c.U8();
    const char* units = unit == 1 ? " MPEG Frames" : unit == 2 ? " Millisekunden" : " unbek. Einheiten";
    return std::to_string(pos) + units;
  }
  if (id == "OWNE" || id == "COMR") {
    const std::uint8_t enc = c.U8();
    const std::string price = Latin1Until0(c, body);
    // The date is eight characters, clipped to the bytes that remain.
    const auto date = c.Bytes(std::min<std::size_t>(8, c.Remaining()));
    std::string out = "Preis " + price + ", Datum " + DecodeID3v2Text(0, date);
    if (id == "OWNE") return out + ", Verkäufer " + EncodedUntil0(enc, c, body);
    // Read only to move the cursor on to the kind byte.
    Latin1Until0(c, body);  // contact URL
    const std::uint8_t kind = c.U8();
    static constexpr std::array<std::string_view, 9> kKinds = {
        "Andere",        "Standard-CD-Album", "Komprimierte Audiodatei", "Datei aus dem Internet",
        "Datenstrom aus dem Internet", "Notenblatt", "Notenbuch", "Musik auf anderem Medium",
        "Nicht-musikalische Ware"};
    out += ", Verkäufer " + EncodedUntil0(enc, c, body);
    // A kind byte outside the table is shown as the first entry.
    return out + ", " + std::string(kind < kKinds.size() ? kKinds[kind] : kKinds[0]);
  }
  if (id == "ENCR" || id == "GRID") {
    // The owner text, then the method or group symbol byte shown as a number.
    const std::string owner = Latin1Until0(c, body);
    const unsigned symbol = c.U8();
    return owner + " (" + std::to_string(symbol) + ")";
  }
  return Bytes(fullSize);
}
