#pragma once
// The names of the CDs (CDNames): listing them with their serial numbers and
// song counts, and giving them new names.

#include <cstdint>
#include <string>
#include <vector>

class TMusicDatabase;

struct TCDNameRow {
  std::string Name;
  std::uint32_t Serial = 0;
  int Songs = 0;
};

// Every CD of CDNames in its order, with the number of songs on it.
std::vector<TCDNameRow> CDNameRows(const TMusicDatabase& db);
// The serial as 8 hexadecimal digits ("Serien-Nr").
std::string SerialText(std::uint32_t serial);
// Reads 1 to 8 hexadecimal digits; false for anything else.
bool ParseSerialText(const std::string& text, std::uint32_t& serial);
// Replaces the lines of CDNames by the rows' names under their serials. An empty
// name keeps the CD's 8 digits.
void ApplyCDNames(TMusicDatabase& db, const std::vector<TCDNameRow>& rows);
// Renames the CD of `keyOrSerial` (a CD key, or the serial's digits); false
// when it names no CD.
bool RenameCD(TMusicDatabase& db, const std::string& keyOrSerial, const std::string& name);
// The command "Namen der CDs anpassen...": the window through OnEditCDNames.
bool EditCDNames(TMusicDatabase& db);
