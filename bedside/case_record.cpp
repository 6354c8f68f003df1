/*
 * Turns a case into JSON lines, a header and then one line an event, reads such lines back, and
 * works out which events count once corrections and undos are applied. Reading sends the first
 * line to the header reader and the later ones to the event reader, then checks each event against
 * those before it. A fault on the way is thrown as a refusal, which the reading loop turns into a
 * line number and a reason. Corrections name their target by line, so event i must stay on line i
 * + 2. The event list is never edited: the corrected view is computed from it afresh at each call.
 */
#include "bedside/case_record.h"

#include <algorithm>
#include <array>
#include <istream>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace velmora {

namespace {

using Json = nlohmann::ordered_json;

// Written into every header and demanded by HeaderOf, so a changed text makes records already
// written unreadable.
constexpr const char* kRecordKind = "velmora-case";

// Serves both directions, EventName for writing and KindNamed for reading. A kind without a row
// here would be written with an empty name and refused when read back. The texts are part of the
// stored format.
constexpr std::array<std::pair<CaseEventKind, const char*>, 10> kEventNames = {{
    {CaseEventKind::Start, "start"},
    {CaseEventKind::Rate, "rate"},
    {CaseEventKind::Bolus, "bolus"},
    {CaseEventKind::Row, "row"},
    {CaseEventKind::Abort, "abort"},
    {CaseEventKind::Syringe, "syringe"},
    {CaseEventKind::End, "end"},
    {CaseEventKind::Mark, "mark"},
    {CaseEventKind::Correction, "correction"},
    {CaseEventKind::Undo, "undo"},
}};

// EventLine writes a value and a unit for these kinds and EventOf demands both, so a kind added
// here makes its earlier lines, written without them, unreadable.
bool HasValue(CaseEventKind kind) {
  return kind == CaseEventKind::Rate || kind == CaseEventKind::Bolus ||
         kind == CaseEventKind::Syringe || kind == CaseEventKind::Correction;
}

// The kinds a correction may change or add.
bool IsEntry(CaseEventKind kind) {
  return kind == CaseEventKind::Rate || kind == CaseEventKind::Bolus;
}

// A correction is left out, as its value is given in the record's unit alone.
bool MayBeTyped(CaseEventKind kind) {
  return kind == CaseEventKind::Rate || kind == CaseEventKind::Bolus;
}

// A line that reads as JSON but says something else than a record may.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Whether `v` holds a T: a number read as an integer only when it is one, and within range.
template <typename T>
bool Holds(const Json& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v.is_boolean();
  } else if constexpr (std::is_integral_v<T>) {
    // The parser stores a number without a minus sign as unsigned, so that case is compared as
    // unsigned before any conversion. For an int, 3000000000 is above 2147483647 and is refused
    // here; get would narrow it without an error.
    if (v.is_number_unsigned()) {
      return v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<T>::max());
    }
    if (!v.is_number_integer()) return false;
    const auto value = v.get<std::int64_t>();
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
  } else if constexpr (std::is_floating_point_v<T>) {
    // Whole numbers count too: a weight written as 70 reads as 70.0.
    return v.is_number();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v.is_string();
  } else {
    // For a list of strings, get throws on a wrong element and Field catches that.
    return true;  // the library checks the rest itself
  }
}

// The field `key` of an object line, refused by its name when missing or of another type.
template <typename T>
T Field(const Json& j, const char* key) {
  // A value that is not an object contains no key, so it is refused here as well.
  if (!j.contains(key)) throw Refused(std::string("\"") + key + "\" is missing");
  try {
    // A failed check and a library exception both fall through to the one refusal below, which
    // names the key.
    if (Holds<T>(j.at(key))) return j.at(key).get<T>();
  } catch (const Json::exception&) {
  }
  throw Refused(std::string("\"") + key + "\" is of the wrong type");
}

Json PatientJson(const PatientRecord& p) {
  return {{"sex", p.isMale ? "male" : "female"},
          {"age_y", p.ageYears},
          {"height_m", p.heightMetres},
          {"weight_kg", p.weightKg}};
}

PatientRecord PatientOf(const Json& j) {
  const std::string sex = Field<std::string>(j, "sex");
  if (sex != "male" && sex != "female") throw Refused("the sex must be male or female");
  return {.ageYears = Field<double>(j, "age_y"),
          .heightMetres = Field<double>(j, "height_m"),
          .weightKg = Field<double>(j, "weight_kg"),
          .isMale = sex == "male"};
}

// The syringe's concentration, in the record's dose unit per ml.
double SyringeOf(const Json& j, const std::string& doseUnit) {
  const double concentration = Field<double>(j, "concentration");
  // Compared as text, with no conversion: a record in mg takes "mg/ml" and refuses "mcg/ml".
  if (Field<std::string>(j, "unit") != doseUnit + "/ml") {
    throw Refused("the syringe's unit must be " + doseUnit + "/ml");
  }
  return concentration;
}

CaseHeader HeaderOf(const Json& j) {
  if (!j.is_object() || !j.contains("record") || j.at("record") != kRecordKind) {
    throw Refused("the first line is not a case record's header");
  }
  const int version = Field<int>(j, "version");
  // Tested before the other fields, so a newer record is refused for its version and not for some
  // field that has changed.
  if (version > kCaseRecordVersion) {
    throw Refused("the record is of version " + std::to_string(version) +
                  ", newer than this program reads (" + std::to_string(kCaseRecordVersion) + ")");
  }
  if (version < 1) throw Refused("the version must be 1 or more");
  CaseHeader h;
  h.program = Field<std::string>(j, "program");
  h.programVersion = Field<std::string>(j, "program_version");
  h.drug = Field<std::string>(j, "drug");
  // at throws a library exception when the key is missing; ReadLine turns it into a refusal.
  const Json& model = j.at("model");
  h.model = Field<std::string>(model, "name");
  h.eleveldPropofol.opioids = Field<bool>(model, "opioids");
  h.eleveldPropofol.venous = Field<bool>(model, "venous");
  // Optional: a header without it keeps the default of CaseHeader.
  if (model.contains("all")) h.allModels = Field<bool>(model, "all");
  h.rateUnit = Field<std::string>(j, "rate_unit");
  h.doseUnit = Field<std::string>(j, "dose_unit");
  // Needs the dose unit read just above, which the syringe's unit is checked against.
  if (j.contains("syringe")) h.syringeConcentration = SyringeOf(j.at("syringe"), h.doseUnit);
  h.patient = PatientOf(j.at("patient"));
  h.timeZone = Field<std::string>(j, "time_zone");
  h.date = Field<std::string>(j, "date");
  h.wallStartMs = Field<std::int64_t>(j, "wall_start_ms");
  h.monotonicStartMs = Field<std::int64_t>(j, "monotonic_start_ms");
  if (j.contains("data_file")) {
    const Json& data = j.at("data_file");
    h.dataFile = Field<std::string>(data, "path");
    h.dataHeader = Field<std::vector<std::string>>(data, "header");
    h.timeFormat = Field<std::string>(data, "time_format");
    h.timeLocale = Field<std::string>(data, "time_locale");
  }
  return h;
}

CaseEventKind KindNamed(const std::string& name) {
  for (const auto& [kind, text] : kEventNames) {
    if (name == text) return kind;
  }
  throw Refused("no event is called \"" + name + "\"");
}

void CorrectionOf(const Json& j, CaseEvent& event) {
  event.corrects = KindNamed(Field<std::string>(j, "of"));
  if (!IsEntry(event.corrects)) throw Refused("a correction is of a rate or a bolus");
  // Without "line" the correction adds an entry; event.line then stays 0, which the code below
  // takes as the sign of an addition.
  if (j.contains("line")) {
    const auto line = Field<std::int64_t>(j, "line");
    if (line < 2) throw Refused("\"line\" must be 2 or more");
    event.line = static_cast<std::size_t>(line);
  }
  event.atMs = Field<std::int64_t>(j, "at_ms");
  if (event.atMs < 0) throw Refused("a correction must not act before Start");
}

// A correction names an earlier entry of its kind, or one an earlier correction added; an undo
// needs a correction still in force.
void CheckAgainstEarlier(const std::vector<CaseEvent>& earlier, const CaseEvent& event) {
  if (event.kind == CaseEventKind::Undo) {
    // Counts what is still open: after a correction and an undo the count is 1 - 1 = 0, and a
    // second undo is refused.
    std::ptrdiff_t inForce = 0;
    for (const CaseEvent& e : earlier) {
      if (e.kind == CaseEventKind::Correction) ++inForce;
      if (e.kind == CaseEventKind::Undo) --inForce;
    }
    if (inForce <= 0) throw Refused("no correction is left to undo");
  }
  if (event.kind != CaseEventKind::Correction || event.line == 0) return;
  if (event.line < 2 || event.line - 2 >= earlier.size()) {
    throw Refused("\"line\" must name an earlier entry");
  }
  const CaseEvent& entry = earlier[event.line - 2];
  // A correction that added an entry stands for that entry, under the kind it added. One that
  // changed an existing entry cannot be named: a further change names the entry's own line again.
  const bool added = entry.kind == CaseEventKind::Correction && entry.line == 0;
  const CaseEventKind kind = added ? entry.corrects : entry.kind;
  if (kind != event.corrects || (!added && !IsEntry(entry.kind))) {
    throw Refused("\"line\" must name an earlier " + std::string(EventName(event.corrects)));
  }
}

CaseEvent EventOf(const Json& j) {
  if (!j.is_object()) throw Refused("an event must be an object");
  CaseEvent event;
  event.ms = Field<std::int64_t>(j, "ms");
  if (event.ms < 0) throw Refused("an event's time must not be before Start");
  event.kind = KindNamed(Field<std::string>(j, "event"));
  if (event.kind == CaseEventKind::Mark) event.text = Field<std::string>(j, "text");
  if (event.kind == CaseEventKind::Correction) CorrectionOf(j, event);
  if (HasValue(event.kind)) {
    event.value = Field<double>(j, "value");
    event.unit = Field<std::string>(j, "unit");
  }
  // The unit's presence decides: once it is there, the typed number is required too.
  if (MayBeTyped(event.kind) && j.contains("typed_unit")) {
    event.typedValue = Field<double>(j, "typed");
    event.typedUnit = Field<std::string>(j, "typed_unit");
  }
  return event;
}

// Reads one line's JSON; any fault is a Refused with the reason.
template <typename Read>
auto ReadLine(const std::string& text, Read read) {
  // Catches what the parser and the library's accessors throw; a Refused from read passes through
  // with its own text.
  try {
    return read(Json::parse(text));
  } catch (const Json::exception& e) {
    throw Refused(e.what());
  }
}

}  // namespace

const char* EventName(CaseEventKind kind) {
  for (const auto& [k, text] : kEventNames) {
    if (k == kind) return text;
  }
  return "";
}

// The dump has no indentation and escapes line breaks inside texts, so the result is a single
// line, as the reader needs. The line end is left to the caller.
std::string HeaderLine(const CaseHeader& h) {
  Json j = {{"record", kRecordKind},
            {"version", kCaseRecordVersion},
            {"program", h.program},
            {"program_version", h.programVersion},
            {"drug", h.drug},
            {"model",
             {{"name", h.model},
              {"opioids", h.eleveldPropofol.opioids},
              {"venous", h.eleveldPropofol.venous},
              {"all", h.allModels}}},
            {"rate_unit", h.rateUnit},
            {"dose_unit", h.doseUnit},
            {"patient", PatientJson(h.patient)},
            {"time_zone", h.timeZone},
            {"date", h.date},
            {"wall_start_ms", h.wallStartMs},
            {"monotonic_start_ms", h.monotonicStartMs}};
  if (h.syringeConcentration) {
    j["syringe"] = {{"concentration", *h.syringeConcentration}, {"unit", h.doseUnit + "/ml"}};
  }
  // An empty path means no data file; the whole group is left out and reads back as empty.
  if (!h.dataFile.empty()) {
    j["data_file"] = {{"path", h.dataFile},
                      {"header", h.dataHeader},
                      {"time_format", h.timeFormat},
                      {"time_locale", h.timeLocale}};
  }
  // A text that is not UTF-8 gets replacement characters: a record line is never refused.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string EventLine(const CaseEvent& event) {
  Json j = {{"ms", event.ms}, {"event", EventName(event.kind)}};
  if (HasValue(event.kind)) {
    j["value"] = event.value;
    j["unit"] = event.unit;
  }
  if (MayBeTyped(event.kind) && !event.typedUnit.empty()) {
    j["typed"] = event.typedValue;
    j["typed_unit"] = event.typedUnit;
  }
  if (event.kind == CaseEventKind::Mark) j["text"] = event.text;
  if (event.kind == CaseEventKind::Correction) {
    j["of"] = EventName(event.corrects);
    // Left out for an addition, since the reader refuses any line below 2.
    if (event.line != 0) j["line"] = event.line;
    j["at_ms"] = event.atMs;
  }
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Gives either the whole record or an error with its line, never the events read up to the fault.
CaseRecordReading ReadCaseRecord(std::istream& in) {
  CaseRecordReading reading;
  CaseRecord record;
  std::string line;
  std::size_t number = 0;
  bool headerRead = false;
  try {
    while (std::getline(in, line)) {
      ++number;
      // getline reaches the end of the stream only when the last line lacks its line end. That
      // line is dropped even if it would parse, and a lone header without a line end is reported
      // as no header.
      if (in.eof()) break;  // no line end: cut short as it was written
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (number == 1) {
        record.header = ReadLine(line, HeaderOf);
        headerRead = true;
      } else {
        // An empty line is no valid JSON and is refused, not skipped, which keeps line numbers and
        // event indices in step.
        CaseEvent event = ReadLine(line, EventOf);
        // Runs before the event is appended, so an event cannot name itself.
        CheckAgainstEarlier(record.events, event);
        record.events.push_back(std::move(event));
      }
    }
  } catch (const Refused& refused) {
    reading.errorLine = number;
    reading.error = refused.what();
    return reading;
  }
  if (!headerRead) {
    reading.errorLine = 1;
    reading.error = "the record has no header";
    return reading;
  }
  reading.record = std::move(record);
  return reading;
}

namespace {

// The corrections in force: each undo takes back the last one not yet taken back.
std::vector<std::size_t> CorrectionsInForce(const std::vector<CaseEvent>& events) {
  // Used as a stack of indices: corrections at 3 and 5 followed by an undo leave only 3.
  std::vector<std::size_t> inForce;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind == CaseEventKind::Correction) inForce.push_back(i);
    // The guard matters for a list that did not pass through ReadCaseRecord, where an undo could
    // come with nothing to take back.
    if (events[i].kind == CaseEventKind::Undo && !inForce.empty()) inForce.pop_back();
  }
  return inForce;
}

}  // namespace

// Starts from the events as recorded and lays the corrections in force over them, oldest first. An
// undone correction is simply not applied, so the value before it shows again.
std::vector<CorrectedEvent> CorrectedEvents(const std::vector<CaseEvent>& events) {
  std::vector<CorrectedEvent> acted;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const CaseEventKind kind = events[i].kind;
    if (kind != CaseEventKind::Correction && kind != CaseEventKind::Undo) {
      acted.push_back({events[i], i});
    }
  }
  for (const std::size_t c : CorrectionsInForce(events)) {
    const CaseEvent& correction = events[c];
    const std::size_t source = correction.line == 0 ? c : correction.line - 2;
    auto entry = std::find_if(acted.begin(), acted.end(),
                              [&](const CorrectedEvent& e) { return e.source == source; });
    if (entry == acted.end()) {
      // The time and value are placeholders, set just below like those of an existing entry.
      CaseEvent added{.ms = 0, .kind = correction.corrects, .value = 0, .unit = correction.unit};
      entry = acted.insert(acted.end(), {added, c});
    }
    // Each correction replaces time, value and unit together, so of several on one entry the last
    // in force wins.
    entry->event.ms = correction.atMs;
    entry->event.value = correction.value;
    entry->event.unit = correction.unit;
    entry->event.typedUnit.clear();  // the correction gives the value in the record's unit
    entry->corrected = true;
  }
  // Must be stable: events at the same millisecond keep the record's order, and an added entry,
  // appended last, comes after the recorded ones of its time.
  std::stable_sort(
      acted.begin(), acted.end(),
      [](const CorrectedEvent& a, const CorrectedEvent& b) { return a.event.ms < b.event.ms; });
  return acted;
}

// The same list without the source index and the corrected flag.
std::vector<CaseEvent> EventsAsCorrected(const std::vector<CaseEvent>& events) {
  std::vector<CaseEvent> acted;
  for (CorrectedEvent& e : CorrectedEvents(events)) acted.push_back(std::move(e.event));
  return acted;
}

}  // namespace velmora
