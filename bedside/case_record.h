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

// Raised whenever a line changes meaning; a reader refuses a record of a later version.
inline constexpr int kCaseRecordVersion = 1;
// The file name's ending: the data file case.csv has its record in case.velmora.
inline constexpr const char* kCaseRecordSuffix = ".velmora";

struct CaseHeader {
  std::string program;  // "propvelmora"
  std::string programVersion;
  std::string drug;   // as velmora-sim takes it: "propofol"
  std::string model;  // as velmora-sim takes it: "schnider"
  EleveldPropofolOptions eleveldPropofol;
  std::string rateUnit, doseUnit;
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
  Bolus,  // value in doseUnit (mg or mcg), acting at its time
  Row,    // a data-file row written for the tick ending at its time
  Abort,
};

struct CaseEvent {
  std::int64_t ms = 0;  // from Start
  CaseEventKind kind = CaseEventKind::Start;
  double value = 0;  // Rate and Bolus only
  std::string unit;  // Rate and Bolus only
};

// The lines, without line ends.
std::string HeaderLine(const CaseHeader& header);
std::string EventLine(const CaseEvent& event);
// "start", "rate", "bolus", "row", "abort": the event's name in its line and in replays.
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

}  // namespace velmora
