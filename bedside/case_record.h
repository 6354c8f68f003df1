// The case record: what a run was given and when, one line per entry, so that the run can be
// replayed, audited and its data file written again. The first line describes the run; each
// further line is an event at its millisecond from Start. Lines are JSON objects (JSON Lines);
// docs/case-record.md describes them. Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace velmora {

// Raised whenever a line changes meaning; a reader refuses a record of a later version and reads
// every earlier one.
inline constexpr int kCaseRecordVersion = 3;
// The file name's ending: the data file case.csv has its record in case.velmora.
inline constexpr const char* kCaseRecordSuffix = ".velmora";

struct CaseHeader {
  std::string program;  // "propvelmora"
  std::string programVersion;
  std::string drug;   // as velmora-sim takes it: "propofol"
  std::string model;  // as velmora-sim takes it: "schnider"
  EleveldPropofolOptions eleveldPropofol;
  // Eleveld runs beside `model`, as --model all; a velmora-sim run of one model has it false.
  bool allModels = true;
  std::string rateUnit, doseUnit;
  // The syringe's, in doseUnit per ml ("mg/ml"); none when it was not set.
  std::optional<double> syringeConcentration;
  PatientRecord patient;
  std::string timeZone;               // the IANA name: "Europe/Berlin"
  std::string date;                   // the local date at Start, "2027-01-02"
  std::int64_t wallStartMs = 0;       // Start, ms since 1970 UTC
  std::int64_t monotonicStartMs = 0;  // Start on the program's monotonic clock
  // What the data file holds that the model does not compute: its path, its header lines as
  // written (without line ends) and the locale's time format its rows' times were written in.
  // All empty when no data file was chosen.
  std::string dataFile;
  std::vector<std::string> dataHeader;
  std::string timeFormat;  // strftime's, as the locale's LC_TIME gave it
  std::string timeLocale;  // the LC_TIME locale's name, for the AM and PM strings
};

enum class CaseEventKind {
  Start,
  Rate,   // value in rateUnit, acting from its time
  Bolus,  // value in doseUnit (mg or mcg), or per kg from velmora-sim; acting at its time
  Row,    // a data-file row written for the tick ending at its time
  Abort,
  Syringe,  // value in ml: a syringe put in at its time
  End,      // the end of a velmora-sim run: its --duration
  Mark,     // text: "Induction", or what the user typed
  // A rate or bolus moved, changed or added later, at the time it was made: `line` names the
  // entry it corrects (its line in the file, the header being 1), 0 for one added; it acts at
  // `atMs` with `value`.
  Correction,
  Undo,  // takes back the last correction not yet taken back
};

struct CaseEvent {
  std::int64_t ms = 0;  // from Start
  CaseEventKind kind = CaseEventKind::Start;
  double value = 0;  // Rate, Bolus and Syringe only
  std::string unit;  // Rate, Bolus and Syringe only
  // A rate or bolus typed in another unit ("ml/h", "ml"): the number typed and its unit; empty
  // when it was typed in `unit`. Initialised here, so that an event written as its first four
  // fields needs no more.
  double typedValue = 0;
  std::string typedUnit = {};
  std::string text = {};  // Mark only
  // Correction only: the entry corrected, what it is (Rate or Bolus) and when it acts.
  std::size_t line = 0;
  CaseEventKind corrects = CaseEventKind::Rate;
  std::int64_t atMs = 0;
};

// The lines, without line ends.
std::string HeaderLine(const CaseHeader& header);
std::string EventLine(const CaseEvent& event);
// "start", "rate", "bolus", "row", "abort", "syringe", "end", "mark", "correction", "undo": the
// event's name in its line and in replays.
const char* EventName(CaseEventKind kind);

struct CaseRecord {
  CaseHeader header;
  std::vector<CaseEvent> events;  // as written
};

// A record read, or the first line that refused it (counted from 1) and why.
struct CaseRecordReading {
  std::optional<CaseRecord> record;
  std::size_t errorLine = 0;
  std::string error;
};

// Lines may end in LF or CR LF. A last line without its line end is an entry cut short by the
// end of the program that wrote it, and is left out; any other line that does not read is
// refused, and so is a record of a version later than this program's.
CaseRecordReading ReadCaseRecord(std::istream& in);

// The line in the file of the event at `index` in a record's events.
inline std::size_t LineOfEvent(std::size_t index) {
  return index + 2;
}

// An event as the run was given it once its corrections are applied, and where it came from.
struct CorrectedEvent {
  CaseEvent event;     // a corrected entry at its corrected time and value; never a correction
  std::size_t source;  // the index of the entry, or of the correction that added it
  bool corrected = false;
};

// The events that act, in time order (of one time, in the order written): each entry as its
// last correction still in force left it, added ones among them; corrections and undos left out.
std::vector<CorrectedEvent> CorrectedEvents(const std::vector<CaseEvent>& events);
// The same, the events alone.
std::vector<CaseEvent> EventsAsCorrected(const std::vector<CaseEvent>& events);

}  // namespace velmora
